#include "mergetask.h"

#include "eklog.h"

#include <QThread>

namespace {

QThread *&mergeThread()
{
    static QThread *thread = nullptr;
    return thread;
}

} // namespace

MergeTask::MergeTask(QObject *target, const char *method, int orgid, const QVariant &list)
    : m_target(target)
    , m_method(method)
    , m_orgid(orgid)
    , m_list(list)
{
}

QThread *MergeTask::thread()
{
    QThread *&thread = mergeThread();
    if (!thread) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("directory merge"));
        thread->start();
    }
    return thread;
}

MergeTask *MergeTask::create(QObject *target, const char *method, int orgid, const QVariant &list)
{
    auto *task = new MergeTask(target, method, orgid, list);
    task->moveToThread(thread());
    return task;
}

void MergeTask::start()
{
    QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
}

void MergeTask::run()
{
    if (!m_target
        || !QMetaObject::invokeMethod(m_target, m_method.constData(), Qt::DirectConnection, Q_ARG(int, m_orgid),
            Q_ARG(QVariant, m_list))) {
        EkLog_Error(QStringLiteral("OrgArchController"),
            QStringLiteral("MergeTask: %1 could not be called").arg(QString::fromLatin1(m_method)));
    }
    emit finished();
}

void MergeTask::stopThread()
{
    QThread *&thread = mergeThread();
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
}

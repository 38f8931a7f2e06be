#include "mergetask.h"

#include "eklog.h"
#include "sqlconnections.h"

#include <QThread>

namespace {

QThread *&mergeThread()
{
    static QThread *thread = nullptr;
    return thread;
}

// Set when the merges end, at the program's end: no merge thread starts again, so none holds a
// database connection past the last close.
bool &mergesEnded()
{
    static bool ended = false;
    return ended;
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
    if (!thread && !mergesEnded()) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("directory merge"));
        thread->start();
    }
    return thread;
}

MergeTask::MergeTask(std::function<void()> work)
    : m_work(std::move(work))
{
}

MergeTask *MergeTask::create(QObject *target, const char *method, int orgid, const QVariant &list)
{
    return onMergeThread(new MergeTask(target, method, orgid, list));
}

MergeTask *MergeTask::create(std::function<void()> work)
{
    return onMergeThread(new MergeTask(std::move(work)));
}

MergeTask *MergeTask::onMergeThread(MergeTask *task)
{
    if (QThread *merges = thread())
        task->moveToThread(merges);
    return task;
}

void MergeTask::checkpoint(const QString &file)
{
    MergeTask *task = create([file] { SqlConnections::checkpoint(file); });
    connect(task, &MergeTask::finished, task, &QObject::deleteLater);
    task->start();
}

void MergeTask::start()
{
    // Asked for after the merges ended: the task stays where it was made and never runs.
    if (mergesEnded() || QObject::thread() != mergeThread())
        return;
    QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
}

void MergeTask::run()
{
    SqlConnections::deferCheckpoints();
    if (m_work) {
        m_work();
    } else if (!m_target
        || !QMetaObject::invokeMethod(m_target, m_method.constData(), Qt::DirectConnection, Q_ARG(int, m_orgid),
            Q_ARG(QVariant, m_list))) {
        EkLog_Error(QStringLiteral("OrgArchController"),
            QStringLiteral("MergeTask: %1 could not be called").arg(QString::fromLatin1(m_method)));
    }
    emit finished();
}

void MergeTask::stopThread()
{
    mergesEnded() = true;
    QThread *&thread = mergeThread();
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
}

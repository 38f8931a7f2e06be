/*
 * Collects changed conversations and keyed work in lists, and posts one queued call to itself that
 * applies them. m_scheduled keeps further requests from posting a second call, and m_held makes
 * the posted call leave everything for an explicit flush(). The lists have no lock, so calls from
 * other threads are posted to the object's own thread first.
 */
#include "receiveburst.h"

#include "messagelistcontroller.h"
#include "messagestore.h"

#include <QCoreApplication>
#include <QThread>

ReceiveBurst::ReceiveBurst(QObject *parent)
    : QObject(parent)
{
    // The first use may come from another thread; queued calls must still arrive on the
    // application's thread.
    moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : thread());
}

bool ReceiveBurst::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

QString ReceiveBurst::employeeName(const QString &ekid)
{
    if (!onOwnThread())
        return MessageStore::employeeName(ekid);
    // Organisation and own ekid are part of the key, so switching either within a pass cannot
    // return the other's name.
    const QString key = MessageStore::orgId() + QLatin1Char('/') + MessageStore::ownEkid() + QLatin1Char('/') + ekid;
    const auto known = m_names.constFind(key);
    if (known != m_names.constEnd())
        return *known;
    const QString name = MessageStore::employeeName(ekid);
    m_names.insert(key, name);
    // A cached name needs a flush too, even when nothing else waits, or it would outlive the pass.
    schedule();
    return name;
}

void ReceiveBurst::conversationChanged(const QString &id, int type)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, id, type] { conversationChanged(id, type); }, Qt::QueuedConnection);
        return;
    }
    const QPair<QString, int> conversation(id, type);
    if (!m_conversations.contains(conversation))
        m_conversations.append(conversation);
    schedule();
}

void ReceiveBurst::atEndOfPass(const QString &key, const std::function<void()> &work)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, key, work] { atEndOfPass(key, work); }, Qt::QueuedConnection);
        return;
    }
    // A repeated key keeps its first place in the order while its work is replaced.
    if (!m_work.contains(key))
        m_workKeys.append(key);
    m_work.insert(key, work);
    schedule();
}

void ReceiveBurst::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Queued behind what is already waiting in the event queue: the messages of this pass.
    QMetaObject::invokeMethod(this, &ReceiveBurst::_flushAtEndOfPass, Qt::QueuedConnection);
}

void ReceiveBurst::_flushAtEndOfPass()
{
    m_scheduled = false;
    if (!m_held)
        flush();
}

void ReceiveBurst::holdUntilFlushed()
{
    m_held = true;
}

void ReceiveBurst::flush()
{
    m_scheduled = false;
    m_held = false;
    m_names.clear();
    // Emptied before anything is called: work that notes new changes fills fresh lists and
    // schedules another pass, instead of altering the lists being walked.
    const QList<QPair<QString, int>> conversations = std::exchange(m_conversations, {});
    const QStringList keys = std::exchange(m_workKeys, {});
    const QHash<QString, std::function<void()>> work = std::exchange(m_work, {});
    MessageListController *lists = MessageListController::getInstance();
    for (const auto &conversation : conversations)
        lists->refreshSpecifiedMessage(conversation.first, conversation.second);
    for (const QString &key : keys)
        work.value(key)();
}

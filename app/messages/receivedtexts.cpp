#include "receivedtexts.h"

#include "messagestore.h"
#include "msgrecordtablemodel.h"
#include "receiveburst.h"
#include "sqltransaction.h"

#include <QElapsedTimer>

using EKSDK_NAMESPACE::EkMessageArgs;

namespace {

qint64 steadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

ReceivedTexts::Clock &turnClock()
{
    static ReceivedTexts::Clock clock = steadyMs;
    return clock;
}

} // namespace

void ReceivedTexts::useClock(Clock clock)
{
    turnClock() = clock ? std::move(clock) : Clock(steadyMs);
}

ReceivedTexts::ReceivedTexts(Stored stored, Added added, QObject *parent)
    : QObject(parent)
    , m_stored(std::move(stored))
    , m_added(std::move(added))
{
}

void ReceivedTexts::add(const EkMessageArgs &args, bool read)
{
    m_pending.append({ args, read, ChatRecordRules::receiverOf(args) });
    ++m_textsAdded;
    _schedule();
}

void ReceivedTexts::_schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Queued behind what is already waiting in the event queue: the messages of this pass.
    QMetaObject::invokeMethod(this, &ReceivedTexts::_storeTurn, Qt::QueuedConnection);
}

void ReceivedTexts::_storeTurn()
{
    m_scheduled = false;
    _store(TurnMs);
    if (!m_pending.isEmpty())
        _schedule();
}

void ReceivedTexts::flush()
{
    _store(-1);
}

void ReceivedTexts::afterWaiting(const std::function<void()> &work)
{
    if (m_pending.isEmpty()) {
        work();
        return;
    }
    m_afterWaiting.append({ m_textsAdded, work });
}

void ReceivedTexts::_runWorkDue()
{
    while (!m_afterWaiting.isEmpty() && m_afterWaiting.first().first <= m_textsTaken)
        m_afterWaiting.takeFirst().second();
}

// The oldest of the waiting texts, stored in one transaction until budgetMs have passed (all of them
// for a negative budget): how many were taken, their ids in ids (empty when the transaction failed).
int ReceivedTexts::_storeOldest(int budgetMs, QVector<int> &ids)
{
    MsgRecordTableModel *records = MessageStore::recordModel();
    if (!records)
        return m_pending.size();
    const Clock &clock = turnClock();
    const qint64 start = clock();
    SqlTransaction transaction(records->databaseFile());
    int count = 0;
    do {
        const Pending &text = m_pending.at(count++);
        ids << ChatRecordRules::storeReceived(text.args, text.read, text.receiver);
    } while (count < m_pending.size() && (budgetMs < 0 || clock() - start < budgetMs));
    if (!transaction.commit())
        ids.clear();
    return count;
}

void ReceivedTexts::_store(int budgetMs)
{
    if (m_pending.isEmpty())
        return;
    QVector<int> ids;
    const int count = _storeOldest(budgetMs, ids);
    const QVector<Pending> texts = m_pending.mid(0, count);
    m_pending.remove(0, count);
    m_textsTaken += quint64(count);
    // Something failed and took the others with it: each goes on its own, as it used to.
    if (ids.size() != texts.size()) {
        ids.clear();
        for (const Pending &text : texts)
            ids << ChatRecordRules::storeReceived(text.args, text.read, text.receiver);
    }
    for (int i = 0; i < texts.size(); ++i)
        m_stored(texts.at(i).args, ids.at(i));
    _announce(texts, ids);
    // The turn ends here; the conversations' rows follow its texts when the last has been stored, and
    // every so often before.
    const qint64 now = turnClock()();
    if (m_pending.isEmpty() || now - m_listsFollowedAt >= ListsEveryMs) {
        m_listsFollowedAt = now;
        ReceiveBurst::getInstance()->flush();
    } else {
        ReceiveBurst::getInstance()->holdUntilFlushed();
    }
    _runWorkDue();
}

void ReceivedTexts::_announce(const QVector<Pending> &texts, const QVector<int> &ids)
{
    QStringList peers;
    QHash<QString, QPair<QVector<int>, QStringList>> added;
    for (int i = 0; i < texts.size(); ++i) {
        if (ids.at(i) <= 0)
            continue;
        const QString peer = ChatRecordRules::ekidText(texts.at(i).args.contact.ekid);
        auto &records = added[peer];
        if (records.first.isEmpty())
            peers << peer;
        records.first << ids.at(i);
        records.second << texts.at(i).args.uuid.toString();
    }
    for (const QString &peer : qAsConst(peers))
        m_added(peer, added.value(peer).first, added.value(peer).second);
}

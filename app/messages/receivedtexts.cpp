#include "receivedtexts.h"

#include "messagestore.h"
#include "msgrecordtablemodel.h"
#include "receiveburst.h"
#include "sqltransaction.h"

using EKSDK_NAMESPACE::EkMessageArgs;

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
    _store(qMin(int(m_pending.size()), TextsPerTurn));
    if (!m_pending.isEmpty())
        _schedule();
}

void ReceivedTexts::flush()
{
    _store(m_pending.size());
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

void ReceivedTexts::_store(int count)
{
    if (count <= 0)
        return;
    const QVector<Pending> texts = m_pending.mid(0, count);
    m_pending.remove(0, count);
    m_textsTaken += quint64(count);
    QVector<int> ids;
    MsgRecordTableModel *records = MessageStore::recordModel();
    if (records) {
        SqlTransaction transaction(records->databaseFile());
        for (const Pending &text : texts)
            ids << ChatRecordRules::storeReceived(text.args, text.read, text.receiver);
        if (!transaction.commit())
            ids.clear();
    }
    // Something failed and took the others with it: each goes on its own, as it used to.
    if (ids.size() != texts.size()) {
        ids.clear();
        for (const Pending &text : texts)
            ids << ChatRecordRules::storeReceived(text.args, text.read, text.receiver);
    }
    for (int i = 0; i < texts.size(); ++i)
        m_stored(texts.at(i).args, ids.at(i));
    _announce(texts, ids);
    // The turn ends here: its conversations' rows and chats follow the texts now.
    ReceiveBurst::getInstance()->flush();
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

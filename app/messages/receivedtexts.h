#pragma once

#include "chatrecordrules.h"
#include "ekmessageargs.h"

#include <QObject>
#include <QVector>

#include <functional>

// Received texts, for the chat controllers of both interfaces: gathered over one pass of the event
// loop and stored at its end, all in one transaction, in the order they came (each a write
// transaction of its own before), for the account and organisation of the moment each came. Only
// then, committed, each is handed to the controller, which acknowledges it and shows it (the chats
// the turn changed take its texts in right after, the lists every ListsEveryMs): a text lost to a crash before the commit was
// never acknowledged, and the service passes it on again. Then each conversation's chat is told of
// its new records once, all of the pass together (each text used to reload the chat).
// A turn of the event loop stores them for TurnMs at most (one at least), the oldest first, all in
// one transaction, and leaves the rest to the next turns: a backlog handed over in passes of
// hundreds kept the window from answering while each pass was stored, and a fixed number a turn
// (64) paid a transaction, the lists' refresh and the chats' news for every few dozen texts.
// Whatever else a controller stores of a conversation goes after them (flush() first). GUI thread.
class ReceivedTexts : public QObject
{
    Q_OBJECT

public:
    // What became of a text: its new row id, or ChatRecordRules::Duplicate or Failed.
    using Stored = std::function<void(const EKSDK_NAMESPACE::EkMessageArgs &args, int id)>;
    // A conversation's records stored in the pass: row ids and message ids, in the order they came.
    using Added = std::function<void(const QString &peer, const QVector<int> &ids, const QStringList &msgIds)>;

    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    static constexpr int TurnMs = 20;
    // While texts still wait, the lists' rows (ReceiveBurst) follow them this often at most; at
    // once when none is left.
    static constexpr int ListsEveryMs = 200;

    ReceivedTexts(Stored stored, Added added, QObject *parent = nullptr);

    // Stored at the end of the pass; read tells whether it arrives read (its chat in sight now).
    void add(const EKSDK_NAMESPACE::EkMessageArgs &args, bool read);
    // Stores all the texts that wait now.
    void flush();
    // The clock that times the turns of every instance; an empty one: the steady clock (a test
    // gives one of its own).
    static void useClock(Clock clock);
    // Runs work once the texts that wait now are stored, at once when none waits: what came after
    // them is stored after them (the service's history, answered after a backlog it handed over,
    // took the newest texts of a conversation ahead of those still waiting).
    void afterWaiting(const std::function<void()> &work);

private:
    struct Pending
    {
        EKSDK_NAMESPACE::EkMessageArgs args;
        bool read = false;
        ChatRecordRules::Receiver receiver;
    };

    void _schedule();
    void _storeTurn();
    void _store(int budgetMs);
    int _storeOldest(int budgetMs, QVector<int> &ids);
    void _announce(const QVector<Pending> &texts, const QVector<int> &ids);
    void _runWorkDue();

    Stored m_stored;
    Added m_added;
    QVector<Pending> m_pending;
    bool m_scheduled = false;
    // Texts added and texts taken to be stored since the start; work waits for the count added
    // when it was given.
    quint64 m_textsAdded = 0;
    quint64 m_textsTaken = 0;
    QVector<QPair<quint64, std::function<void()>>> m_afterWaiting;
    // When the lists last followed the texts, by the turns' clock.
    qint64 m_listsFollowedAt = 0;
};

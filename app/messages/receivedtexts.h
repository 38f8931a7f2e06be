#pragma once

#include "chatrecordrules.h"
#include "ekmessageargs.h"

#include <QObject>
#include <QVector>

#include <functional>

// Received texts, for the chat controllers of both interfaces: gathered over one pass of the event
// loop and stored at its end, all in one transaction, in the order they came (each a write
// transaction of its own before), for the account and organisation of the moment each came. Only
// then, committed, each is handed to the controller, which acknowledges it and shows it (the lists
// and chats the pass changed refresh right after): a text lost to a crash before the commit was
// never acknowledged, and the service passes it on again. Then each conversation's chat is told of
// its new records once, all of the pass together (each text used to reload the chat).
// A turn of the event loop stores TextsPerTurn of them at most, the oldest first, and leaves the
// rest to the next turns: a backlog handed over in passes of hundreds kept the window from
// answering while each pass was stored.
// Whatever else a controller stores of a conversation goes after them (flush() first). GUI thread.
class ReceivedTexts : public QObject
{
    Q_OBJECT

public:
    // What became of a text: its new row id, or ChatRecordRules::Duplicate or Failed.
    using Stored = std::function<void(const EKSDK_NAMESPACE::EkMessageArgs &args, int id)>;
    // A conversation's records stored in the pass: row ids and message ids, in the order they came.
    using Added = std::function<void(const QString &peer, const QVector<int> &ids, const QStringList &msgIds)>;

    static constexpr int TextsPerTurn = 64;

    ReceivedTexts(Stored stored, Added added, QObject *parent = nullptr);

    // Stored at the end of the pass; read tells whether it arrives read (its chat in sight now).
    void add(const EKSDK_NAMESPACE::EkMessageArgs &args, bool read);
    // Stores all the texts that wait now.
    void flush();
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
    void _store(int count);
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
};

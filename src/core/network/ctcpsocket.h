#pragma once

#include "csocket.h"

#include <QAbstractSocket>
#include <QList>
#include <QMutex>
#include <QPointer>

#include <atomic>
#include <limits>

class QTcpSocket;
class QTimer;

EKSDK_BEGIN_NAMESPACE

class EkSendPacer;
class TcpSocket;

// The TCP connection pair on a thread of its own: the main connection to the log-in server for
// the sub-server look-up (command 102) and the sub connection to the sub-server for everything
// else. Each send tick sends what is queued, in order, up to kTickBytes. A connection is opened on
// demand, and the look-up and organisation log-in that a packet needs are put in front of it: a
// new sub connection of a session logs in before any other packet goes out on it. A connect or a
// look-up pauses the ticks until it ends; it never holds the queue, so sendData() returns at once.
// The ticks run only while something waits to be sent (EkSendPacer); an awaited request wakes the
// thread at once, and again as soon as a connect or look-up in its way ends.
class EKSDK_PRIVATE_EXPORT CTcpSocket : public CSocket
{
    Q_OBJECT
public:
    explicit CTcpSocket(I_Network *network);
    ~CTcpSocket() override;

    void sendData(const QByteArray &packet, const QString &host, quint16 port) override;
    void sendAwaited(const QByteArray &packet) override;
    void close() override;
    void retire() override;
    int queueSize() const override;
    bool sendTickDue() const override;

    // Bytes one send tick writes at most (a packet that starts below it goes whole).
    static constexpr int kTickBytes = 64 * 1024;
    // What arrives is handed on a round of packets at a time, and read on only while the thread
    // the receiver's results go to (this object's) is at most kRoundsAhead rounds behind: a
    // backlog of any size waits in the network, not in this process's memory.
    static constexpr int kReceiveRound = 64;
    static constexpr int kRoundsAhead = 2;
    // What the sub connection holds read but not handed on, at most.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    // Every packet queued on any TCP pair of the process gets the next ticket. A packet has left
    // the client (written, or dropped with its queue) once hasLeft() holds for its ticket.
    static quint64 lastQueuedTicket();
    static bool hasLeft(quint64 ticket);
    // Counts, over every TCP pair of the process, of sub connections made and of packets read on
    // them: a copy that left before a new connection may be lost with the old one, and a link that
    // read something since a copy left is alive.
    static quint64 subConnectionsMade();
    static quint64 subPacketsRead();

    // The sub-server look-up: [102][0 as i32].
    static QByteArray subServerRequest();
    // The organisation log-in (87, sub-command 12) from the session data, put in front of a
    // request while the sub connection is down; null when a text does not fit its length byte.
    static QByteArray reconnectLoginRequest();

protected:
    void run() override;

private slots:
    void slot_onSend();
    void slot_onMainReceive();
    void slot_onSubReceive();
    void slot_onDisconnected();
    void slot_onStateChanged(QAbstractSocket::SocketState state);
    void slot_onMainError(QAbstractSocket::SocketError error);
    void slot_onSubError(QAbstractSocket::SocketError error);

private:
    // What the ticks wait for; no packet leaves the queue meanwhile.
    enum class Wait { None, MainConnect, SubServerAnswer, SubConnect };

    struct Queued
    {
        QByteArray packet;
        quint64 ticket = 0; // 0: put in front by this class
    };

    void _queue(const QByteArray &packet, bool awaited);
    void _tick();
    // An awaited request is still queued. Queue lock held.
    bool _awaitedQueued() const;
    // More for the next tick: something queued, no wait, connections there. Queue lock held.
    bool _moreToSend() const;
    void _wakePacer();
    void _createConnections();
    void _deleteConnections();
    bool _takeFirst(Queued &entry);
    void _dispatch(const QByteArray &packet);
    bool _needsLoginInFront(const QByteArray &packet) const;
    void _getSubserverAddress(const QByteArray &packet);
    void _sendOnSub(const QByteArray &packet);
    void _reconnect(const QByteArray &packet);
    void _onMainConnected();
    void _onMainLost();
    void _onSubConnected();
    void _onSubFailed();
    // Hands on what the sub connection brought, as far as the receiver's pace lets it.
    void _readSub();
    // The sub connection ended from the far side or failed: what it brought that was not handed
    // on yet (held back while the receiver caught up, in the socket's buffer and the network's)
    // is read and handed on now, all of it, before the connection's bytes go with it.
    void _handOnWhatTheConnectionBrought();
    // Before a tick writes: a connected sub connection whose far end has ended it is read to its
    // end and left.
    void _leaveAConnectionTheFarEndEnded();
    // This object's thread has reached a round handed on: the rounds after it may follow.
    void _onRoundReached();
    // Watches the frame begun after the last whole one (frameCompleted: a frame was just handed on).
    void _watchFrame(bool frameCompleted);
    void _onFrameStalled();
    void _startWait(Wait wait, const QByteArray &packet);
    void _endWait();
    void _failWait();
    // The packet being dispatched goes back to the front of the queue, the others before it.
    void _putBackBehind(const QList<QByteArray> &ahead);
    static void _markLeft(quint64 ticket);
    void _emptyQueue();
    void _closeConnections();
    void _resetMainBuffer();
    void writeBuffer(QTcpSocket *connection, const QByteArray &packet);
    // Hands the whole packets in the buffer on, up to most; the number handed on.
    int parseBuffer(EkPackager *packager, int most = std::numeric_limits<int>::max());

    // Socket thread only, from run() on.
    QPointer<QTimer> m_waitTimer;
    QPointer<QTimer> m_frameTimer; // a frame begun on the sub connection is still incomplete
    QPointer<TcpSocket> m_main;
    QPointer<TcpSocket> m_sub;
    EkPackager *m_mainPackager = nullptr; // the sub connection reads through the base's packager
    Wait m_wait = Wait::None;
    QByteArray m_waitingPacket;
    Queued m_current; // taken by the tick, not yet written or put back
    bool m_nullLogged = false;
    int m_roundHandedOn = 0; // packets of the round under way
    std::atomic<int> m_roundsAhead{0}; // rounds handed on that this object's thread has not reached

    QList<Queued> m_queue; // guarded by m_queueMutex
    quint64 m_awaitedTicket = 0; // the last awaited request's ticket; guarded by m_queueMutex
    std::atomic<bool> m_closeRequested{false};
    std::atomic<bool> m_retired{false};
};

EKSDK_END_NAMESPACE

#pragma once

#include "eksdk_global.h"
#include "eksingleton.h"
#include "i_network.h"
#include "protocol.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QObject>

#include <atomic>

EKSDK_BEGIN_NAMESPACE

class CSocket;

// The library's hub, one per process: the registry of command handlers by command byte, the
// current TCP socket thread and UDP socket object, and the dispatch of every received packet to
// its handler. Built on first use, on the thread that will run the UDP socket and the handlers'
// timers (the main thread).
class EKSDK_PRIVATE_EXPORT Core : public QObject, public I_Network, public EkSingleton<Core>
{
    Q_OBJECT
    friend class EkSingleton<Core>;

public:
    ~Core() override;

    // The handler registered for the byte, or null.
    Protocol *getProtocol(Protocol::ProtocolDefine command) const;
    // The handler for the byte as its own class, or null.
    template <typename Handler>
    Handler *protocol(Protocol::ProtocolDefine command) const
    {
        return dynamic_cast<Handler *>(getProtocol(command));
    }

    // The current socket objects; fetch them anew for every request.
    CSocket *getTcp() const;
    CSocket *getUdp() const;
    // sendData(packet, "", 0) on the current socket; nothing once the sockets are stopped at exit.
    void sendTcp(const QByteArray &packet) const;
    // sendAwaited(packet) on the current TCP socket: a request the user waits for.
    void sendTcpAwaited(const QByteArray &packet) const;
    void sendUdp(const QByteArray &packet) const;

    // Replaces the sockets named by the flags (1 the TCP thread, 2 the UDP socket; -1 both). The
    // replaced ones keep serving until the next clean-up run, then are deleted with their queues.
    void recreateSocket(int flags);

    // The session ends (a log-out, or the sockets made anew for the next log-in): no log-in answer
    // is awaited any more, and what was read before and waits to be handled belongs to an older
    // session generation. With its sockets, the current sockets hand nothing more on that they
    // read (CSocket::endSession), for they are about to be replaced.
    void endSession(bool withSockets);
    // A log-in request goes out: its answer is awaited.
    void beginSession();
    bool loginAwaited() const { return m_loginAwaited.load(); }
    // Counts the sessions ended: an answer read in an earlier generation is of a session gone.
    quint64 sessionGeneration() const { return m_sessionGeneration.load(); }
    // Whether what was read in that generation belongs to a session that has ended since (and is
    // then counted as dropped).
    bool endedSince(quint64 generation) const;
    // What came for a session that had ended and was dropped (packets a replaced socket read,
    // log-in answers), in the whole process.
    static void noteAnswerOfAnEndedSession() { ++answersOfEndedSessionsDropped; }
    static quint64 answersOfEndedSessions() { return answersOfEndedSessionsDropped.load(); }

    // Hands the packet to the handler of its first byte; an unknown byte is dropped.
    void onReceive(QByteArray packet) override;
    // While a handler parses: whether the packet came on the current TCP socket's sub connection,
    // the session's own. False for datagrams, the main connection, a replaced socket and direct
    // calls of onReceive.
    bool receivedOnSubConnection() const;
    void onError(QAbstractSocket::SocketError error) override;

    // Socket objects replaced and not yet deleted.
    int retiredSocketCount() const;

private slots:
    void slot_onClearDeleateSockets();

private:
    explicit Core(QObject *parent = nullptr);

    void initLogModules();
    void initProtocols();
    void addProtocol(Protocol *handler);
    void addProtocol(Protocol::ProtocolDefine command, Protocol *handler);
    void stopSockets();
    static void stopSocketsAtExit();

    QHash<quint8, Protocol *> m_protocols;
    std::atomic<CSocket *> m_tcp{nullptr};
    std::atomic<CSocket *> m_udp{nullptr};
    QList<CSocket *> m_retired;
    std::atomic<quint64> m_sessionGeneration{0};
    std::atomic<bool> m_loginAwaited{false};
    static std::atomic<quint64> answersOfEndedSessionsDropped;
};

EKSDK_END_NAMESPACE

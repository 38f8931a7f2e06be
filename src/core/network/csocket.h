#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

EKSDK_BEGIN_NAMESPACE

class EkPackager;
class EkSendPacer;
class I_Network;

// Base of the TCP pair and the UDP socket: queues unframed packets with sendData() and hands
// every received packet to its I_Network.
class EKSDK_PRIVATE_EXPORT CSocket : public QThread
{
    Q_OBJECT
public:
    explicit CSocket(I_Network *network);
    ~CSocket() override;

    // Callable from any thread; returns at once. An empty packet is ignored.
    virtual void sendData(const QByteArray &packet, const QString &host, quint16 port) = 0;
    // A request the user waits for, to the sub-server: queued as sendData() queues it, but sent
    // (with what is queued before it) without waiting for the next send tick.
    virtual void sendAwaited(const QByteArray &packet) { sendData(packet, QString(), 0); }
    virtual void close() = 0;
    // Replaced by a new socket: what is left goes only on a connection already open (the TCP
    // pair, whose queue could otherwise connect and log in a second time).
    virtual void retire() {}
    // Its session ended and it is being replaced (the next log-in makes the sockets anew): what it
    // reads from then on is of that session and is dropped, not handed on; what is queued still
    // goes.
    void endSession() { m_sessionEnded = true; }
    bool sessionEnded() const { return m_sessionEnded; }

    // Packets waiting in the send queue.
    virtual int queueSize() const = 0;
    // Whether a send tick is due: only while something waits to be sent (or the connections are
    // to be closed) does the socket's thread wake for it.
    virtual bool sendTickDue() const = 0;

signals:
    // Emitted by the core when it retires the object: its connections and timers go.
    void deleted();

protected:
    // A send pacer made on the calling thread, which the socket's retirement frees (after
    // _takePacer()); the caller stores it in m_pacer.
    EkSendPacer *_newPacer(std::function<void()> tick);
    // Nothing wakes it any more: what is queued later stays queued.
    EkSendPacer *_takePacer();
    // Hands a received packet to the network, unless the session has ended.
    void _handOn(const QByteArray &payload);

    I_Network *m_network;
    EkPackager *m_packager;
    // Guards the subclass's send queue and the pacer pointer.
    mutable QMutex m_queueMutex;
    // Lives on the socket's thread.
    EkSendPacer *m_pacer = nullptr;

private:
    std::atomic<bool> m_sessionEnded{false};
};

EKSDK_END_NAMESPACE

#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QString>
#include <QThread>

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
    virtual void close() = 0;
    // Replaced by a new socket: what is left goes only on a connection already open (the TCP
    // pair, whose queue could otherwise connect and log in a second time).
    virtual void retire() {}
    // Packets waiting in the send queue.
    virtual int queueSize() const = 0;
    // Whether a send tick is due: only while something waits to be sent (or the connections are
    // to be closed) does the socket's thread wake for it.
    virtual bool sendTickDue() const = 0;

signals:
    // Emitted by the core when it retires the object: its connections and timers go.
    void deleted();

protected:
    // A send pacer made on the calling thread that the socket's retirement frees: take() hands
    // over the socket's pointer to it (under the socket's lock), once.
    EkSendPacer *_newPacer(std::function<void()> tick, std::function<EkSendPacer *()> take);

    I_Network *m_network;
    EkPackager *m_packager;
};

EKSDK_END_NAMESPACE

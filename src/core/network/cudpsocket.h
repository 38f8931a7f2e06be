#pragma once

#include "csocket.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QPointer>

class QNetworkDatagram;

EKSDK_BEGIN_NAMESPACE

class EkSendPacer;
class UdpSocket;

// The service's datagram socket. It has no thread of its own: the socket and the send timer work
// on the thread that creates the object. One queued datagram leaves per send tick, to the
// sub-server unless the packet names its own destination; the ticks run only while something
// waits to be sent (EkSendPacer). Only datagrams from the sub-server's
// address and port are taken in, each unframed on its own.
class EKSDK_PRIVATE_EXPORT CUdpSocket : public CSocket
{
    Q_OBJECT
public:
    // One queued datagram: the unframed packet and its destination (empty host: the sub-server).
    struct UdpBuff
    {
        QByteArray packet;
        QString host;
        quint16 port = 0;
    };

    explicit CUdpSocket(I_Network *network);
    ~CUdpSocket() override;

    void sendData(const QByteArray &packet, const QString &host, quint16 port) override;
    void close() override;
    int queueSize() const override;
    bool sendTickDue() const override;

    // The bound local port (0 when the socket is gone).
    quint16 localPort() const;

protected:
    // Sets the socket and the send pacer up on the calling thread; called by the constructor.
    void run() override;

private slots:
    void slot_onSend();
    void slot_onReceive();
    void slot_onError(QAbstractSocket::SocketError error);

private:
    void _tick();
    void _listenAgain();
    void _takeDatagram(const QNetworkDatagram &datagram);
    void _unpackDatagram(const QByteArray &datagram);
    static bool _fromSubServer(const QHostAddress &sender, quint16 senderPort);

    QPointer<UdpSocket> m_socket;
    QList<UdpBuff> m_queue; // guarded by m_queueMutex
};

EKSDK_END_NAMESPACE

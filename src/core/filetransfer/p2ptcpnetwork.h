#pragma once

#include "eksdk_global.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;
class QTimer;

EKSDK_BEGIN_NAMESPACE

class CP2PTrans;
class EkPackager;

// The direct link of one worker of the pooled stack: the file-server protocol's messages between
// the two clients of an online transfer, on a connection that CP2PTrans makes from the local port
// of the server connection. It takes a connection only from one of the peer's announced endpoints
// (address and port), and uses it only after the peer has greeted on it with the transfer's
// session id: the sending side sends {"action": 16, "cid", "send": 1}, the receiving side answers
// with "send" 0, and these heartbeats go on while the link is idle. A message with another "cid"
// (or none) is dropped. Bodies go out one at a time, in order; what is still queued when the link
// is stopped is written before it closes. Nothing received for 12000 ms is a lost link, but not
// while the transfer waits for a person (waitForPeer()): a peer of the other stack sends nothing
// then, not even heartbeats.
class EKSDK_PRIVATE_EXPORT P2pTcpNetwork : public QObject
{
    Q_OBJECT
public:
    explicit P2pTcpNetwork(QObject *parent = nullptr);
    ~P2pTcpNetwork() override;

    void sendData(const QByteArray &data);
    // Drops an earlier attempt and prepares a new one on the local end of the server connection.
    void initP2pControl(const QString &localAddress, quint16 localPort, const QString &sessionId);
    void stopP2pTransfer();
    void startP2pConnect(const QString &intranetAddress, const QString &extranetAddress, quint16 intranetPort,
        quint16 extranetPort, bool asynchronous);

    // The link is greeted and connected.
    bool isConnected() const;
    // The transfer waits for a person (the receiver to accept): silence is no loss until this side
    // sends again (here, or to the server before the switch). A link the peer closes is still
    // reported at once.
    void waitForPeer();
    void endPeerWait();

signals:
    void sigP2pConnected();
    void sigNetworkTimeOut(bool bNatvie);
    void sigParseData(const QByteArray &data);

private slots:
    void _onP2pConnected();
    void _onReadReady();
    void _onError(QAbstractSocket::SocketError error);
    void _onbytesWritten(qint64 nWrittenLength);
    void _onReceiveTimeout();
    void _onSendHeartBeatPackage();
    void _onWriteTimeout();

private:
    bool isAnnouncedEndpoint(const QTcpSocket *socket) const;
    // (Re)starts the receive watch unless the transfer waits for a person.
    void watchReceiving();
    void _writeBuffer(const QByteArray &data);
    void writeNext();
    // True when the body was a heartbeat (consumed here).
    bool _isHeartBeatPackage(const QByteArray &body);
    void writeHeartbeat(int send);
    void markVerified();
    // Forgets the connection and the set-up object; the queue is written first when flush is set.
    void dropLink(bool flush);
    void failLink(bool native);

    CP2PTrans *m_p2p = nullptr;
    QPointer<QTcpSocket> m_socket;
    EkPackager *m_packager;
    QList<QByteArray> m_queue;
    bool m_ready = true;
    bool m_heartbeatSender = false;
    bool m_verified = false;
    bool m_peerWait = false;
    QString m_sessionId;
    QString m_intranetAddress;
    quint16 m_intranetPort = 0;
    QString m_extranetAddress;
    quint16 m_extranetPort = 0;
    QTimer *m_heartbeatTimer;
    QTimer *m_receiveTimer;
    QTimer *m_verifyTimer;
    QTimer *m_writeTimer;
};

EKSDK_END_NAMESPACE

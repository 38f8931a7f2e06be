#pragma once

#include "eksdk_global.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

EKSDK_BEGIN_NAMESPACE

class EkPackager;
class P2pTcpNetwork;

// The file-server connection of one worker of the pooled stack, on the worker's thread: connects
// on demand, frames action messages and writes one at a time (the rest wait in a queue), sends a
// heartbeat {"action": 16, "cid"} after 2000 ms of idle writing, and reports a lost link as
// sigNetworkTimeOut: true when the connection failed (it could not be made, a write failed, the
// server closed it), false when nothing arrived for 12000 ms after the last message sent or
// received (heartbeats are not answered and do not count; nor does an online transfer's wait for
// the peer). The log-in of an online transfer carries the local end of this connection, on which
// the direct link then listens and connects out; once the worker switches to it, every message
// goes there. A machine that goes off line (EkNetworkWatch) is reported at once as a failed
// connection.
class EKSDK_PRIVATE_EXPORT FileTcpNetwork : public QObject
{
    Q_OBJECT
public:
    explicit FileTcpNetwork(QObject *parent = nullptr);
    ~FileTcpNetwork() override;

    void sendData(const QByteArray &data);
    // Ends the server link. Messages still waiting for their turn go out first, except chunks of
    // file data: a cancel or log-out queued behind a write must reach the other end.
    void closeTcpSocket();
    // Leaves online mode: clears the on-line and direct flags and stops the direct link (what it
    // still has queued is written first).
    void closeOnlineTcpSocket();
    void startP2pConnect(const QString &intranetAddress, const QString &extranetAddress, quint16 intranetPort,
        quint16 extranetPort, bool asynchronous);
    // From now on every message goes to the direct link; what waits for the server goes there too
    // (a log-in or log-out stays for the server), then the server connection closes.
    void switchToDirect();
    // The online transfer waits for a person (the receiver to accept, the peer to start): until
    // this side sends again the server link carries only heartbeats, which the file server does not
    // answer, so its silence is no loss; nor is the direct link's, on which a peer of the other stack
    // sends nothing meanwhile. A link the server or the peer closes is still reported at once.
    void waitForPeer();

    bool isOnline() const { return m_bOnline; }
    void setOnline(bool online) { m_bOnline = online; }
    bool isDirect() const { return m_bDirect; }
    bool isServerConnected() const;
    bool isDirectConnected() const;
    QString sessionId() const { return m_strSessionId; }

signals:
    void sigParseData(const QByteArray &data);
    void sigP2pConnected();
    void sigNetworkTimeOut(bool bNatvie);

private slots:
    void _onReadReady();
    void _onError(QAbstractSocket::SocketError error);
    void _onDisconnect();
    void _onbytesWritten(qint64 nWrittenLength);
    void _onOnlineStateChanged(bool bOnline);
    void _onReceiveTimeout();
    void _onSendHeartBeatPackage();

private:
    void _initP2pTcpNetwork();
    QByteArray _setP2pLoginData(const QByteArray &data);
    bool _writeBuffer(const QByteArray &data, bool heartbeat = false);
    bool connectToServer();
    void writeQueuedBeforeClosing();
    void failConnection();

    QTcpSocket *m_pTcpSocket;
    EkPackager *m_pPackager;
    QList<QByteArray> m_listSendData;
    bool m_bReady = true;
    bool m_bOnline = false;
    bool m_bDirect = false;
    bool m_bPeerWait = false; // see waitForPeer()
    P2pTcpNetwork *m_pP2pNetwork = nullptr;
    QTimer *m_pHeartbeatTimer;
    QTimer *m_pReceiveTimer;
    QString m_strSessionId;
};

EKSDK_END_NAMESPACE

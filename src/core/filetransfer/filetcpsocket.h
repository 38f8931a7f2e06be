#pragma once

#include "eksdk_global.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QVariant>

class QTcpSocket;
class QTimer;

EKSDK_BEGIN_NAMESPACE

class CP2PTrans;
class EkFileMessage;
class EkPackager;
class I_FileNetWork;

// The network end of one transfer session: queues action messages, connects to the file server
// when a log-in goes out, frames each message and writes it to the server socket or, after the
// switch, to the direct link; unframes what arrives and hands every message to its listener. Its
// own troubles reach the listener as action 8 messages with an "error": 4 silence on the server
// link, 29 on the direct link, 21 a malformed message, 27 the file server could not be reached.
// A machine that goes off line shows as silence (Qt's bearer watch is not used: it is deprecated
// and its plug-in thread outlives the application).
//
// A new direct link is used only after the peer has greeted on it with the transfer's session id
// ({"action": 16, "cid", "send": 1}, answered with "send" 0); anything else drops the link.
class EKSDK_PRIVATE_EXPORT FileTcpSocket : public QObject
{
    Q_OBJECT
public:
    FileTcpSocket(QObject *parent, I_FileNetWork *listener);
    ~FileTcpSocket() override;

    // Queues one action message; a log-in queued behind others replaces them.
    void sendData(QByteArray message);
    // One message already framed (a chunk of file data, action 4 or 11): written at once while
    // nothing waits before it and the socket holds less than the write-ahead, else queued.
    void sendFrame(int action, const QByteArray &frame);
    // Writes one message to the server socket at once, past the queue, when it is connected.
    void sendMessageData(QByteArray message);
    // "intranetip", "intranetport", "extranetip", "extranetport": the peer's addresses.
    void setP2PAddressData(QMap<QString, QVariant> addresses);
    void startP2PConnect(bool asynchronous);
    // From now on every message goes to the direct link.
    void openP2PTransFlag();
    // The direct link is greeted and connected.
    bool getP2PSocketConnected();
    // Closes the server socket; after the switch to the direct link it stays readable for a short
    // while first, so that what the server still relays is not lost.
    void closeMainSocket();

    void writeBuffer(QTcpSocket *socket, QByteArray message);
    int queueLength() const { return m_sendQueue.size(); }

    bool isDirect() const { return m_directFlag; }

signals:
    void signal_p2pConnected();
    void signal_writeBufferIsEmpty(FileTcpSocket *ftp);

protected slots:
    void slot_onSend();
    void slot_onMainReceive();
    void slot_onMainError(QAbstractSocket::SocketError err);
    void slot_onBytesProgress(qint64 bytes);
    void onReceiveTimeout();
    void slot_onlineStateChanged(bool state);
    void slot_p2pConnected();
    void slot_onp2pReceive();
    void slot_onBytesProgressP2P(qint64 length);

private:
    // A queued message: a payload, framed when it is written, or a frame.
    struct Outgoing
    {
        QByteArray bytes;
        int action = -1;
        bool framed = false;
    };

    void scheduleSend();
    void startReceiveWatch();
    QTcpSocket *currentTarget() const;
    void write(QTcpSocket *socket, const Outgoing &message);
    void writeFrame(QTcpSocket *socket, const QByteArray &frame, qint64 from = 0);
    // An upload chunk of the file server's link: straight to the system while Qt holds nothing.
    void writeChunkFrame(QTcpSocket *socket, const QByteArray &frame);
    // Writes queued messages while the socket holds less than the write-ahead.
    void writeQueued(QTcpSocket *socket);
    // Writes what still waits in the queue and lets it leave (bounded).
    void flush();
    bool sendLogin(EkFileMessage message);
    bool writeToTarget(const Outgoing &message);
    void parseBuffer(EkPackager *packager, bool fromDirect);
    bool handleDirectControl(const EkFileMessage &message);
    void writeGreeting(int send);
    void dropDirectLink(const QString &why);
    void deliverLocalError(int error);
    void closeMainNow();
    EkPackager *packagerFor(QTcpSocket *socket) const;

    QTcpSocket *m_mainSocket;
    I_FileNetWork *m_listener;
    EkPackager *m_packager;
    EkPackager *m_directPackager;
    QTimer *m_receiveTimer;
    QTimer *m_verifyTimer;
    QTimer *m_drainTimer;
    QList<Outgoing> m_sendQueue;
    QRecursiveMutex m_sendLock;
    QRecursiveMutex m_recvLock;
    int m_cancelled = 0;
    CP2PTrans *m_p2p;
    bool m_directFlag = false;
    bool m_directVerified = false;
    QTcpSocket *m_directSocket = nullptr;
    QString m_sessionId;
};

EKSDK_END_NAMESPACE

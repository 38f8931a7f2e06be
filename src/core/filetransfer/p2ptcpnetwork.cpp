/*
 * Carries the messages of an online transfer over a direct TCP connection between the two clients.
 * A socket from the set-up object is first compared with the announced endpoints, then has to be
 * verified by a heartbeat, and only after that are received messages passed on. Outgoing bodies
 * wait in a queue that moves on when the socket has nothing left to write. Single-shot timers
 * watch for a missing greeting, silence, a stalled write and an idle link. initP2pControl has to
 * come before startP2pConnect, and dropLink takes the object back to the unconnected state, from
 * where both may run again.
 */
#include "p2ptcpnetwork.h"

#include "cp2ptrans.h"
#include "ekfilemessage.h"
#include "ekfiletranstypes.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "ekpackager.h"
#include "ektimings.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
const QString kCid = QStringLiteral("cid");
const QString kSend = QStringLiteral("send");
const int kBufferSize = 65536;

// Single shot, so that a timer fires again only after some event has started it anew; handlers
// that need repetition do this themselves.
QTimer *singleShotTimer(QObject *parent, int nominalMs)
{
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(EkTimings::ms(nominalMs));
    return timer;
}

// An endpoint that was not announced matches nothing: port 0 or an address text that does not
// parse gives false. The conversion lets an IPv4 peer match when the socket reports it in the
// IPv6-mapped form.
bool sameEndpoint(const QTcpSocket *socket, const QString &address, quint16 port)
{
    const QHostAddress announced(address);
    return port != 0 && !announced.isNull() && socket->peerPort() == port
        && socket->peerAddress().isEqual(announced, QHostAddress::ConvertV4MappedToIPv4);
}

// The socket lets what it still holds go out, then goes. It stays a child of the link: the set-up
// object deletes a connection that has no parent.
void closeGracefully(QTcpSocket *socket)
{
    // Cuts off the link's slots. It has to come before the connection made below, which it would
    // remove as well.
    socket->disconnect();
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // Bounds the wait, as a peer that stops reading could otherwise keep the socket alive.
    QTimer::singleShot(EkTimings::ms(EkTimings::DirectLinkDrainWait), socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // A socket that is already unconnected may emit no further signal. A second deleteLater() on
    // the same object has no effect.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}
} // namespace

P2pTcpNetwork::P2pTcpNetwork(QObject *parent)
    : QObject(parent)
    , m_packager(new EkPackager(this))
    , m_heartbeatTimer(singleShotTimer(this, EkTimings::PooledHeartbeat))
    , m_receiveTimer(singleShotTimer(this, EkTimings::PooledReceiveTimeout))
    , m_verifyTimer(singleShotTimer(this, EkTimings::DirectLinkVerifyWait))
    , m_writeTimer(singleShotTimer(this, EkTimings::PooledWriteWait))
{
    EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("P2pTcpNetwork") }, Trace);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &P2pTcpNetwork::_onSendHeartBeatPackage);
    connect(m_receiveTimer, &QTimer::timeout, this, &P2pTcpNetwork::_onReceiveTimeout);
    connect(m_writeTimer, &QTimer::timeout, this, &P2pTcpNetwork::_onWriteTimeout);
    connect(m_verifyTimer, &QTimer::timeout, this, [this] {
        EkLog_Error(kModule, QStringLiteral("P2pTcpNetwork: the peer did not greet on the direct link"));
        dropLink(false);
    });
}

P2pTcpNetwork::~P2pTcpNetwork()
{
    // The last words of a transfer (its final log-out) still go out, within a bound.
    if (m_socket && m_verified && m_socket->state() == QAbstractSocket::ConnectedState) {
        // The whole queue is written at once: the usual way, one body after another, depends on
        // bytesWritten reaching this object, which is about to go.
        for (const QByteArray &body : qAsConst(m_queue))
            m_socket->write(m_packager->pack(body));
        m_queue.clear();
        m_socket->waitForBytesWritten(EkTimings::ms(EkTimings::DirectLinkDrainWait));
    }
    dropLink(false);
}

bool P2pTcpNetwork::isConnected() const
{
    return m_socket && m_verified && m_socket->state() == QAbstractSocket::ConnectedState;
}

void P2pTcpNetwork::initP2pControl(const QString &localAddress, quint16 localPort, const QString &sessionId)
{
    dropLink(false);
    m_sessionId = sessionId;
    m_heartbeatSender = false;
    m_peerWait = false;
    m_p2p = new CP2PTrans(this);
    connect(m_p2p, &CP2PTrans::signal_P2PConnected, this, &P2pTcpNetwork::_onP2pConnected);
    m_p2p->setlocalAddress(localAddress, localPort);
}

void P2pTcpNetwork::startP2pConnect(const QString &intranetAddress, const QString &extranetAddress,
    quint16 intranetPort, quint16 extranetPort, bool asynchronous)
{
    if (!m_p2p)
        return;
    // Also fixes the heartbeat role: the side that sets it sends 1 and expects 0, the other side
    // answers.
    m_heartbeatSender = asynchronous;
    m_intranetAddress = intranetAddress;
    m_intranetPort = intranetPort;
    m_extranetAddress = extranetAddress;
    m_extranetPort = extranetPort;
    m_p2p->setServerAddressIntranet(intranetAddress, intranetPort);
    m_p2p->setServerAddressExtranet(extranetAddress, extranetPort);
    if (asynchronous)
        m_p2p->setAsynchronous(EkTimings::DirectLinkStartDelay);
    m_p2p->startP2PConnect();
}

void P2pTcpNetwork::stopP2pTransfer()
{
    dropLink(true);
}

bool P2pTcpNetwork::isAnnouncedEndpoint(const QTcpSocket *socket) const
{
    return sameEndpoint(socket, m_intranetAddress, m_intranetPort)
        || sameEndpoint(socket, m_extranetAddress, m_extranetPort);
}

void P2pTcpNetwork::_onP2pConnected()
{
    // A further report while a socket is in use is ignored; the link taken first stays.
    if (!m_p2p || m_socket)
        return;
    QTcpSocket *socket = m_p2p->getConnectedSocket();
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        EkLog_Error(kModule, QStringLiteral("P2pTcpNetwork::_onP2pConnected: 获得p2pSocket失败"));
        return;
    }
    if (!isAnnouncedEndpoint(socket)) {
        EkLog_Error(kModule,
            QStringLiteral("P2pTcpNetwork::_onP2pConnected: refused %1:%2, not the announced peer")
                .arg(socket->peerAddress().toString())
                .arg(socket->peerPort()));
        socket->abort();
        delete socket; // the set-up object may take the next connection in its place
        return;
    }
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kBufferSize);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kBufferSize);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket = socket;
    m_verified = false;
    m_ready = true;
    connect(socket, &QTcpSocket::readyRead, this, &P2pTcpNetwork::_onReadReady);
    connect(socket, &QAbstractSocket::errorOccurred, this, &P2pTcpNetwork::_onError);
    connect(socket, &QTcpSocket::bytesWritten, this, &P2pTcpNetwork::_onbytesWritten);
    // The peer has this long to greet. markVerified() stops the timer; if it runs out, the link is
    // dropped.
    m_verifyTimer->start();
    watchReceiving();
    if (m_heartbeatSender)
        writeHeartbeat(1);
    // Bytes that arrived before readyRead was connected may raise no new signal, so they are
    // fetched in a later turn of the event loop.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &P2pTcpNetwork::_onReadReady);
}

void P2pTcpNetwork::waitForPeer()
{
    m_peerWait = true;
    m_receiveTimer->stop();
}

void P2pTcpNetwork::watchReceiving()
{
    if (!m_peerWait)
        m_receiveTimer->start();
}

// The peer is to answer what this side sends: its silence counts again.
void P2pTcpNetwork::endPeerWait()
{
    if (!m_peerWait)
        return;
    m_peerWait = false;
    if (m_socket)
        m_receiveTimer->start();
}

// Queues the body and starts writing only if no other body is on its way; otherwise
// _onbytesWritten takes it when its turn comes. This keeps the order of the calls.
void P2pTcpNetwork::sendData(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    endPeerWait();
    m_queue.append(data);
    if (m_ready)
        writeNext();
}

void P2pTcpNetwork::writeNext()
{
    if (m_queue.isEmpty()) {
        m_ready = true;
        return;
    }
    // Stays false until the socket has written all it holds, or until _writeBuffer finds that it
    // cannot write.
    m_ready = false;
    _writeBuffer(m_queue.takeFirst());
}

void P2pTcpNetwork::_writeBuffer(const QByteArray &data)
{
    // Bodies given while no connection is set are dropped.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        m_ready = true;
        return;
    }
    const QByteArray frame = m_packager->pack(data);
    if (frame.isEmpty() || m_socket->write(frame) != frame.size()) {
        m_ready = true;
        return;
    }
    // Data shows the peer that this side is alive, so the idle heartbeat pauses until the queue
    // has run empty.
    m_heartbeatTimer->stop();
    m_writeTimer->start();
}

void P2pTcpNetwork::_onbytesWritten(qint64 nWrittenLength)
{
    Q_UNUSED(nWrittenLength)
    if (!m_socket)
        return;
    if (m_socket->bytesToWrite() > 0) {
        // Progress earns a fresh interval: the timer measures a stall, not the whole time a large
        // body takes.
        m_writeTimer->start();
        return;
    }
    m_writeTimer->stop();
    if (!m_queue.isEmpty()) {
        writeNext();
        return;
    }
    m_ready = true;
    m_heartbeatTimer->start();
}

void P2pTcpNetwork::_onWriteTimeout()
{
    EkLog_Error(kModule, QStringLiteral("P2pTcpNetwork::_writeBuffer: write timed out"));
    failLink(true);
}

void P2pTcpNetwork::_onReadReady()
{
    m_receiveTimer->stop();
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_packager->appendData(m_socket->readAll());
    // The socket is tested in each round because the signals emitted inside the loop may lead to
    // the link being dropped; the remaining bytes are then left alone.
    while (m_socket && m_packager->recvLength() > 0) {
        const QByteArray payload = m_packager->unpack();
        if (payload.isNull())
            break; // the rest of a frame is still on its way
        // An empty payload is a whole frame without a body, unlike the null one above, so reading
        // goes on with the next frame.
        if (payload.isEmpty() || _isHeartBeatPackage(payload))
            continue;
        const EkFileMessage message = EkFileMessage::decode(payload);
        // Tested for each message, so a heartbeat and a message that arrive in one read both
        // count: the heartbeat verifies the link one round earlier.
        if (!m_verified || message.text(kCid) != m_sessionId) {
            EkLog_Error(kModule,
                QStringLiteral("P2pTcpNetwork::_onReadReady: dropped action %1, not this transfer's")
                    .arg(message.action()));
            continue;
        }
        emit sigParseData(payload);
    }
    if (m_socket)
        watchReceiving();
}

bool P2pTcpNetwork::_isHeartBeatPackage(const QByteArray &body)
{
    EkFileMessage::DecodeError error = EkFileMessage::NoError;
    const EkFileMessage message = EkFileMessage::decode(body, &error);
    if (error == EkFileMessage::BadJson)
        EkLog_Error(kModule, QStringLiteral("P2pTcpNetwork::_isHeartBeatPackage : jsonParse error -- unreadable"));
    if (error != EkFileMessage::NoError || message.action() != ActionHeartbeat)
        return false;
    // Without the test for an empty session id, a heartbeat that carries no "cid" could match a
    // link that has none. A foreign heartbeat is consumed, but neither answered nor taken as a
    // greeting.
    if (message.text(kCid) != m_sessionId || m_sessionId.isEmpty()) {
        EkLog_Error(kModule, QStringLiteral("P2pTcpNetwork::_isHeartBeatPackage: heartbeat of another transfer"));
        return true;
    }
    const int send = message.integer(kSend);
    // On the receiving side a 1 is answered with 0 and verifies the link, while a 0 does nothing.
    // On the sending side a 0 verifies it and a 1 does nothing, so its own heartbeat coming back
    // is no greeting.
    if (send == 1 && !m_heartbeatSender)
        writeHeartbeat(0);
    if (send == (m_heartbeatSender ? 0 : 1))
        markVerified();
    return true;
}

void P2pTcpNetwork::writeHeartbeat(int send)
{
    const QJsonObject json { { kCid, m_sessionId }, { kSend, send } };
    const QByteArray body = EkFileMessage(ActionHeartbeat, json).encode();
    // Past the queue: a heartbeat answer never waits behind data.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(m_packager->pack(body));
}

// Acts once for a link: later heartbeats come here too and must not announce the connection again.
void P2pTcpNetwork::markVerified()
{
    if (m_verified)
        return;
    m_verified = true;
    m_verifyTimer->stop();
    m_heartbeatTimer->start();
    emit sigP2pConnected();
}

void P2pTcpNetwork::_onSendHeartBeatPackage()
{
    if (m_heartbeatSender && m_ready)
        writeHeartbeat(1);
    // Started anew on both sides, though only the heartbeat sender writes, and only while no body
    // is on its way.
    if (m_socket)
        m_heartbeatTimer->start();
}

void P2pTcpNetwork::_onReceiveTimeout()
{
    // Only reports the silence and leaves the link standing; a failed write or a closed peer goes
    // through failLink, which drops it.
    if (m_socket && m_verified)
        emit sigNetworkTimeOut(false);
}

void P2pTcpNetwork::_onError(QAbstractSocket::SocketError error)
{
    if (!m_socket)
        return;
    EkLog_Error(kModule, QStringLiteral("P2pTcpNetwork::_onError: %1 %2").arg(int(error)).arg(m_socket->errorString()));
    if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::SocketTimeoutError)
        failLink(true);
}

// A link that never carried the transfer (not greeted yet) goes without a word: the transfer stays
// on the server.
void P2pTcpNetwork::failLink(bool native)
{
    // Read before dropLink, which clears both values.
    const bool wasUsed = m_socket && m_verified;
    dropLink(false);
    if (wasUsed)
        emit sigNetworkTimeOut(native);
}

void P2pTcpNetwork::dropLink(bool flush)
{
    m_receiveTimer->stop();
    m_heartbeatTimer->stop();
    m_verifyTimer->stop();
    m_writeTimer->stop();
    if (m_socket) {
        QTcpSocket *socket = m_socket;
        // Cleared first, so that a slot reached while the old socket is written or closed finds no
        // connection and returns.
        m_socket = nullptr;
        if (flush && m_verified && socket->state() == QAbstractSocket::ConnectedState) {
            for (const QByteArray &body : qAsConst(m_queue))
                socket->write(m_packager->pack(body));
            closeGracefully(socket);
        } else {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
    m_queue.clear();
    m_ready = true;
    m_verified = false;
    if (m_p2p) {
        // Comes before the set-up object is dismissed, so that an attempt given up does not report
        // a connection afterwards.
        m_p2p->disconnect(this);
        m_p2p->deleted();
        m_p2p->deleteLater();
        m_p2p = nullptr;
    }
}

EKSDK_END_NAMESPACE

#include "filetcpnetwork.h"

#include "cp2psocket.h"
#include "ekfilemessage.h"
#include "ekfiletranstypes.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "eknetworkwatch.h"
#include "ekpackager.h"
#include "ektimings.h"
#include "p2ptcpnetwork.h"
#include "sdkdatamanager.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
const int kBufferSize = 65535;

QTimer *singleShotTimer(QObject *parent, int nominalMs)
{
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(EkTimings::ms(nominalMs));
    return timer;
}
} // namespace

FileTcpNetwork::FileTcpNetwork(QObject *parent)
    : QObject(parent)
    , m_pTcpSocket(new QTcpSocket(this))
    , m_pPackager(new EkPackager(this))
    , m_pHeartbeatTimer(singleShotTimer(this, EkTimings::PooledHeartbeat))
    , m_pReceiveTimer(singleShotTimer(this, EkTimings::PooledReceiveTimeout))
{
    EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FileTcpNetwork") }, Trace);
    connect(m_pTcpSocket, &QTcpSocket::readyRead, this, &FileTcpNetwork::_onReadReady, Qt::DirectConnection);
    connect(m_pTcpSocket, &QTcpSocket::bytesWritten, this, &FileTcpNetwork::_onbytesWritten);
    connect(m_pTcpSocket, &QAbstractSocket::errorOccurred, this, &FileTcpNetwork::_onError);
    connect(m_pTcpSocket, &QAbstractSocket::disconnected, this, &FileTcpNetwork::_onDisconnect);
    connect(m_pReceiveTimer, &QTimer::timeout, this, &FileTcpNetwork::_onReceiveTimeout);
    connect(m_pHeartbeatTimer, &QTimer::timeout, this, &FileTcpNetwork::_onSendHeartBeatPackage);
    if (EkNetworkWatch *network = EkNetworkWatch::instance())
        connect(network, &EkNetworkWatch::onlineStateChanged, this, &FileTcpNetwork::_onOnlineStateChanged);
    _initP2pTcpNetwork();
}

FileTcpNetwork::~FileTcpNetwork()
{
    m_pReceiveTimer->stop();
    m_pHeartbeatTimer->stop();
    m_pTcpSocket->disconnect(this);
}

void FileTcpNetwork::_initP2pTcpNetwork()
{
    m_pP2pNetwork = new P2pTcpNetwork(this);
    connect(m_pP2pNetwork, &P2pTcpNetwork::sigP2pConnected, this, &FileTcpNetwork::sigP2pConnected);
    connect(m_pP2pNetwork, &P2pTcpNetwork::sigNetworkTimeOut, this, &FileTcpNetwork::sigNetworkTimeOut);
    connect(m_pP2pNetwork, &P2pTcpNetwork::sigParseData, this, &FileTcpNetwork::sigParseData);
}

bool FileTcpNetwork::isServerConnected() const
{
    return m_pTcpSocket->state() == QAbstractSocket::ConnectedState;
}

bool FileTcpNetwork::isDirectConnected() const
{
    return m_pP2pNetwork->isConnected();
}

void FileTcpNetwork::sendData(const QByteArray &data)
{
    const int action = EkFileMessage::peekAction(data);
    if (action != ActionLogin && action != ActionLogout)
        m_pP2pNetwork->endPeerWait(); // the peer is to answer it, on whichever link
    if (m_bDirect) {
        m_pP2pNetwork->sendData(data);
        return;
    }
    if (!m_bReady) {
        m_listSendData.append(data);
        return;
    }
    m_bReady = false;
    if (!isServerConnected() && !connectToServer())
        return;
    if (!_writeBuffer(_setP2pLoginData(data)))
        failConnection();
}

bool FileTcpNetwork::connectToServer()
{
    DataManager *session = DataManager::getInstance();
    m_pTcpSocket->abort();
    m_pPackager->deleteLater();
    m_pPackager = new EkPackager(this);
    // A port chosen by the kernel at bind time is held by this socket alone, so the direct link
    // can listen on it later; one chosen at connect time may be shared with other connections.
    m_pTcpSocket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ReuseAddressHint);
    m_pTcpSocket->connectToHost(session->fileServerHost.get(), session->fileServerPort.load());
    if (!m_pTcpSocket->waitForConnected(EkTimings::ms(EkTimings::FileServerConnectWait))) {
        EkLog_Error(kModule,
            QStringLiteral("FileTcpNetwork::sendData: connect server time out!  ") + m_pTcpSocket->errorString());
        failConnection();
        return false;
    }
    m_pTcpSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kBufferSize);
    m_pTcpSocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kBufferSize);
    // The direct link listens and connects out on this connection's local port.
    CP2PSocket::enableAddressReuse(m_pTcpSocket->socketDescriptor());
    return true;
}

// The worker hears of it after the call that sent the message has returned.
void FileTcpNetwork::failConnection()
{
    closeTcpSocket();
    QMetaObject::invokeMethod(
        this, [this] { emit sigNetworkTimeOut(true); }, Qt::QueuedConnection);
}

QByteArray FileTcpNetwork::_setP2pLoginData(const QByteArray &data)
{
    if (data.isEmpty() || EkFileMessage::peekAction(data) != ActionLogin)
        return data;
    EkFileMessage message = EkFileMessage::decode(data);
    m_strSessionId = message.text(QStringLiteral("sessionid"));
    if (message.number(QStringLiteral("filetrantype")) == TransferOffline)
        return data;
    m_bOnline = true;
    const QString localAddress = m_pTcpSocket->localAddress().toString();
    const quint16 localPort = m_pTcpSocket->localPort();
    m_pP2pNetwork->initP2pControl(localAddress, localPort, m_strSessionId);
    const qint64 loadType = message.number(QStringLiteral("loadType"));
    if (loadType == ModeUpload) {
        message.insert(QStringLiteral("sendp2pip"), localAddress).insert(QStringLiteral("sendp2pport"), localPort);
        message.insert(QStringLiteral("recvp2pip"), QString()).insert(QStringLiteral("recvp2pport"), 0);
    } else if (loadType == ModeDownload) {
        message.insert(QStringLiteral("recvp2pip"), localAddress).insert(QStringLiteral("recvp2pport"), localPort);
        message.insert(QStringLiteral("sendp2pip"), QString()).insert(QStringLiteral("sendp2pport"), 0);
    }
    return message.encode();
}

bool FileTcpNetwork::_writeBuffer(const QByteArray &data, bool heartbeat)
{
    if (!isServerConnected())
        return false;
    if (!m_pTcpSocket->isOpen()) {
        EkLog_Error(kModule, QStringLiteral("FileTcpNetwork::_writeBuffer:  socket is not opened!"));
        return false;
    }
    const QByteArray frame = m_pPackager->pack(data);
    if (frame.isEmpty() || m_pTcpSocket->write(frame) != frame.size() || !isServerConnected()) {
        EkLog_Error(kModule, QStringLiteral("FileTcpNetwork::_writeBuffer: 写入失败！"));
        return false;
    }
    m_pHeartbeatTimer->stop();
    if (heartbeat)
        return true; // the file server does not answer it: nothing to watch for
    m_bPeerWait = false;
    // A server that never answers is noticed too, not only one that stops answering.
    if (!m_pReceiveTimer->isActive())
        m_pReceiveTimer->start();
    return true;
}

void FileTcpNetwork::_onbytesWritten(qint64 nWrittenLength)
{
    Q_UNUSED(nWrittenLength)
    if (m_pTcpSocket->bytesToWrite() > 0)
        return; // the frame is still going out
    if (m_listSendData.isEmpty()) {
        m_pHeartbeatTimer->start();
        m_bReady = true;
        return;
    }
    if (!_writeBuffer(_setP2pLoginData(m_listSendData.takeFirst())))
        failConnection();
}

void FileTcpNetwork::_onSendHeartBeatPackage()
{
    if (!isServerConnected() || !m_bReady)
        return;
    const QJsonObject heartbeat { { QStringLiteral("cid"), m_strSessionId } };
    _writeBuffer(EkFileMessage(ActionHeartbeat, heartbeat).encode(), true);
}

void FileTcpNetwork::_onReadReady()
{
    m_pReceiveTimer->stop();
    if (!isServerConnected())
        return;
    m_pPackager->appendData(m_pTcpSocket->readAll());
    while (m_pPackager->recvLength() > 0) {
        const QByteArray payload = m_pPackager->unpack();
        if (payload.isNull())
            break; // the rest of a frame is still on its way
        if (payload.isEmpty())
            continue; // a bad frame was skipped
        emit sigParseData(payload);
        if (!isServerConnected())
            return; // closed on what it brought: the rest is not for the worker any more
    }
    if (!m_bPeerWait)
        m_pReceiveTimer->start();
}

void FileTcpNetwork::_onReceiveTimeout()
{
    if (m_bDirect)
        return;
    closeTcpSocket();
    emit sigNetworkTimeOut(false);
}

void FileTcpNetwork::_onError(QAbstractSocket::SocketError error)
{
    EkLog_Error(kModule, QStringLiteral("FileTcpNetwork::_onError: %1").arg(int(error)));
    EkLog_Error(kModule, QStringLiteral("FileTcpNetwork::_onError:") + m_pTcpSocket->errorString());
    if (error != QAbstractSocket::RemoteHostClosedError && error != QAbstractSocket::SocketTimeoutError)
        return;
    closeTcpSocket();
    // The server connection is not in use while the direct link carries the transfer. An online
    // transfer it relays is lost with it: closing stopped the receive watch, and a sender that
    // only writes would never hear of the loss.
    if (m_bDirect)
        return;
    emit sigNetworkTimeOut(true);
}

// The transfer ends at once instead of waiting for the receive watch; its worker closes the link.
void FileTcpNetwork::_onOnlineStateChanged(bool bOnline)
{
    if (!bOnline)
        emit sigNetworkTimeOut(true);
}

void FileTcpNetwork::_onDisconnect()
{
    // A lost link is noticed through _onError or the receive watch.
}

void FileTcpNetwork::closeTcpSocket()
{
    m_pReceiveTimer->stop();
    m_bPeerWait = false;
    const QAbstractSocket::SocketState state = m_pTcpSocket->state();
    if (state == QAbstractSocket::ConnectedState) {
        writeQueuedBeforeClosing();
        m_pTcpSocket->disconnectFromHost(); // after what is written has gone out
    } else if (state != QAbstractSocket::UnconnectedState && state != QAbstractSocket::ClosingState)
        m_pTcpSocket->abort();
    m_pHeartbeatTimer->stop();
    m_listSendData.clear();
    m_bReady = true;
}

void FileTcpNetwork::writeQueuedBeforeClosing()
{
    for (const QByteArray &message : qAsConst(m_listSendData)) {
        const int action = EkFileMessage::peekAction(message);
        if ((action == ActionUploadData || action == ActionOnlineData)
            && !EkFileMessage::decode(message).data().isEmpty())
            continue;
        m_pTcpSocket->write(m_pPackager->pack(message));
    }
    m_listSendData.clear();
}

void FileTcpNetwork::waitForPeer()
{
    m_bPeerWait = true;
    m_pReceiveTimer->stop();
    m_pP2pNetwork->waitForPeer();
}

void FileTcpNetwork::closeOnlineTcpSocket()
{
    m_bOnline = false;
    m_bDirect = false;
    m_pP2pNetwork->stopP2pTransfer();
}

void FileTcpNetwork::startP2pConnect(const QString &intranetAddress, const QString &extranetAddress,
    quint16 intranetPort, quint16 extranetPort, bool asynchronous)
{
    m_pP2pNetwork->startP2pConnect(intranetAddress, extranetAddress, intranetPort, extranetPort, asynchronous);
}

void FileTcpNetwork::switchToDirect()
{
    m_bDirect = true;
    m_bOnline = false;
    QList<QByteArray> forServer;
    for (const QByteArray &message : qAsConst(m_listSendData)) {
        const int action = EkFileMessage::peekAction(message);
        if (action == ActionLogin || action == ActionLogout)
            forServer.append(message);
        else
            m_pP2pNetwork->sendData(message); // what the server would have relayed
    }
    m_listSendData = forServer;
    closeTcpSocket();
}

EKSDK_END_NAMESPACE

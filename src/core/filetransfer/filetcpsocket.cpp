/*
 * Carries a transfer's messages over the file-server connection and, after openP2PTransFlag, over
 * a direct link to the peer. Outgoing messages share one queue: slot_onSend starts it from the
 * event loop and written-bytes reports keep it moving, while sendFrame may write at once when
 * nothing waits. Incoming bytes pass through one packager per link into parseBuffer, which hands
 * messages to the listener; local failures reach it the same way. The log-in must come first,
 * since it opens the server connection whose local port the direct link reuses. A direct link has
 * to exchange greetings before its messages are passed on.
 */
#include "filetcpsocket.h"

#include "cp2psocket.h"
#include "cp2ptrans.h"
#include "ekfilemessage.h"
#include "ekfiletranstypes.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "ekpackager.h"
#include "ektimings.h"
#include "i_filenetwork.h"
#include "sdkdatamanager.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("FileTcpSocket");
const int kServerBufferSize = 65535;
// The system's share of the upload window: at 65535 bytes it took a few chunks at a time, and the
// file server waited between them for this thread's next turn.
const int kServerSendBufferSize = 1024 * 1024;
const int kDirectBufferSize = 65536;
// Queued messages go on while the socket holds less than this: with one message per written-bytes
// report the transfer would run at the rate of the thread's wake-ups.
const qint64 kWriteAhead = 1024 * 1024;
// Everything the socket holds, in one read: it has read it from the system already.
const qint64 kReadAtOnce = 64 * 1024 * 1024;

int ms(int nominal)
{
    return EkTimings::ms(nominal);
}
} // namespace

FileTcpSocket::FileTcpSocket(QObject *parent, I_FileNetWork *listener)
    : QObject(parent)
    , m_mainSocket(new QTcpSocket(this))
    , m_listener(listener)
    , m_packager(new EkPackager(this))
    , m_directPackager(new EkPackager(this))
    , m_receiveTimer(new QTimer(this))
    , m_verifyTimer(new QTimer(this))
    , m_drainTimer(new QTimer(this))
    , m_p2p(new CP2PTrans(this))
{
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), { kClass }, Trace);
    m_receiveTimer->setSingleShot(true);
    m_verifyTimer->setSingleShot(true);
    m_drainTimer->setSingleShot(true);
    connect(m_mainSocket, &QTcpSocket::readyRead, this, &FileTcpSocket::slot_onMainReceive, Qt::DirectConnection);
    connect(m_mainSocket, &QTcpSocket::bytesWritten, this, &FileTcpSocket::slot_onBytesProgress);
    connect(m_mainSocket, &QAbstractSocket::errorOccurred, this, &FileTcpSocket::slot_onMainError);
    connect(m_receiveTimer, &QTimer::timeout, this, &FileTcpSocket::onReceiveTimeout);
    connect(
        m_verifyTimer, &QTimer::timeout, this, [this] { dropDirectLink(QStringLiteral("the peer did not greet")); });
    connect(m_drainTimer, &QTimer::timeout, this, &FileTcpSocket::closeMainNow);
    connect(m_p2p, &CP2PTrans::signal_P2PConnected, this, &FileTcpSocket::slot_p2pConnected);
}

// Teardown order matters: signals to the owner are cut first, then the queue is flushed while the
// sockets still work, and last the sockets' own signals are cut so that closing them calls no slot
// of a half-destroyed object.
FileTcpSocket::~FileTcpSocket()
{
    QMutexLocker locker(&m_sendLock);
    disconnect(this, nullptr, nullptr, nullptr); // the owner is going away: no more reports upwards
    flush();
    m_receiveTimer->stop();
    m_mainSocket->disconnect(this);
    if (m_directSocket)
        m_directSocket->disconnect(this);
    m_p2p->deleted();
}

void FileTcpSocket::flush()
{
    // The last words of a transfer (its final answer, a cancel) must not die with it.
    while (!m_sendQueue.isEmpty()) {
        const Outgoing message = m_sendQueue.takeFirst();
        // A log-in would open a new connection during teardown, and after a cancel nothing but
        // another cancel may follow.
        if (message.action == ActionLogin || (m_cancelled && message.action != ActionCancel))
            continue;
        writeToTarget(message);
    }
    QTcpSocket *target = currentTarget();
    if (!target || target->state() != QAbstractSocket::ConnectedState)
        return;
    // One clock bounds the whole wait: each round waits just for what is left of the limit, so a
    // slow peer cannot extend it by taking a few bytes at a time.
    QElapsedTimer clock;
    clock.start();
    const int limit = ms(EkTimings::FileReceiveTimeout);
    while (target->bytesToWrite() > 0 && clock.elapsed() < limit)
        target->waitForBytesWritten(int(limit - clock.elapsed()));
}

// The write happens on a later turn of the event loop, so sendData returns before its message is
// sent and a failed log-in is not reported inside the caller's call.
void FileTcpSocket::scheduleSend()
{
    QTimer::singleShot(ms(EkTimings::FileSendStep), this, &FileTcpSocket::slot_onSend);
}

// A running watch is left alone: sending more does not postpone the deadline, so a silent other
// end is noticed even while this side keeps writing. parseBuffer stops it when a payload arrives.
void FileTcpSocket::startReceiveWatch()
{
    if (!m_receiveTimer->isActive())
        m_receiveTimer->start(ms(EkTimings::FileReceiveTimeout));
}

QTcpSocket *FileTcpSocket::currentTarget() const
{
    return m_directFlag ? m_directSocket : m_mainSocket;
}

void FileTcpSocket::sendData(QByteArray message)
{
    if (message.isEmpty())
        return;
    const Outgoing outgoing { message, EkFileMessage::peekAction(message), false };
    m_sendQueue.append(outgoing);
    // Just the first message needs a scheduled send. With others ahead of it, a send is already
    // pending or a written-bytes report will take the queue further.
    if (m_sendQueue.size() == 1) {
        scheduleSend();
        return;
    }
    // A log-in starts a new session, so whatever was queued before it is discarded and it goes
    // next.
    if (outgoing.action == ActionLogin) {
        m_sendQueue.clear();
        m_sendQueue.append(outgoing);
        scheduleSend();
    }
}

// Takes a frame that is already packed. It skips the queue when nothing waits there, since
// overtaking queued messages would break the order, and when the socket holds less than
// kWriteAhead; otherwise it queues up like the rest.
void FileTcpSocket::sendFrame(int action, const QByteArray &frame)
{
    if (frame.isEmpty())
        return;
    QTcpSocket *target = currentTarget();
    if (m_sendQueue.isEmpty() && !m_cancelled && target && target->state() == QAbstractSocket::ConnectedState
        && target->bytesToWrite() < kWriteAhead) {
        QMutexLocker locker(&m_sendLock);
        startReceiveWatch();
        if (action == ActionUploadData)
            writeChunkFrame(target, frame);
        else
            writeFrame(target, frame);
        return;
    }
    // The true marks the bytes as framed, so that write() does not pack them a second time.
    m_sendQueue.append({ frame, action, true });
    if (m_sendQueue.size() == 1)
        scheduleSend();
}

// Goes straight to the server connection, past the queue, the cancel flag and the receive watch;
// without a connection the message is dropped.
void FileTcpSocket::sendMessageData(QByteArray message)
{
    if (m_mainSocket->state() == QAbstractSocket::ConnectedState)
        writeBuffer(m_mainSocket, message);
}

void FileTcpSocket::slot_onSend()
{
    if (m_sendQueue.isEmpty())
        return;
    QMutexLocker locker(&m_sendLock);
    const Outgoing message = m_sendQueue.takeFirst();
    if (message.bytes.isEmpty())
        return;
    const int action = message.action;
    // The connect request sets the watch anew. With "wait" set the answer may take any length of
    // time, so no deadline runs; without it a full time-out starts from here.
    if (action == ActionOnlineConnect) {
        m_receiveTimer->stop();
        if (!EkFileMessage::decode(message.bytes).flag(QStringLiteral("wait")))
            m_receiveTimer->start(ms(EkTimings::FileReceiveTimeout));
    } else {
        startReceiveWatch();
    }
    bool written = false;
    // The log-in clears the cancel flag and a cancel sets it. In between, other messages are taken
    // off the queue and dropped, so no data follows a cancel until the next log-in.
    if (action == ActionLogin) {
        m_cancelled = 0;
        written = sendLogin(EkFileMessage::decode(message.bytes));
    } else if (action == ActionCancel) {
        m_cancelled = 1;
        written = writeToTarget(message);
    } else if (!m_cancelled) {
        written = writeToTarget(message);
    }
    // A dropped message brings no written-bytes report; the next one must not wait for it.
    if (!written && !m_sendQueue.isEmpty())
        scheduleSend();
}

// Returns true once the log-in is handed to the socket. It blocks the thread while connecting, up
// to FileServerConnectWait.
bool FileTcpSocket::sendLogin(EkFileMessage message)
{
    m_sessionId = message.text(QStringLiteral("sessionid"));
    // An open connection is reused and the log-in goes out unchanged, without the local address
    // added below.
    if (m_mainSocket->state() == QAbstractSocket::ConnectedState) {
        writeBuffer(m_mainSocket, message.encode());
        return true;
    }
    DataManager *session = DataManager::getInstance();
    m_mainSocket->abort();
    // A port chosen by the kernel at bind time is held by this socket alone, so the direct link
    // can listen on it later; one chosen at connect time may be shared with other connections.
    m_mainSocket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ReuseAddressHint);
    m_mainSocket->connectToHost(session->fileServerHost.get(), session->fileServerPort.load());
    if (!m_mainSocket->waitForConnected(ms(EkTimings::FileServerConnectWait))) {
        EkLog_Error(kClass, QStringLiteral("File mainSocket timeout"));
        // Nothing queued can be sent without a connection. The queue is emptied before the
        // listener hears of the failure, so that what it queues in reply is kept.
        m_sendQueue.clear();
        slot_onlineStateChanged(false);
        return false;
    }
    m_mainSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kServerBufferSize);
    m_mainSocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kServerSendBufferSize);
    // The direct link listens and connects out on this same port.
    CP2PSocket::enableAddressReuse(m_mainSocket->socketDescriptor());
    const QString localAddress = m_mainSocket->localAddress().toString();
    const int localPort = m_mainSocket->localPort();
    const int loadType = message.integer(QStringLiteral("loadType"));
    // This side fills in its own end and blanks the peer's: an uploader at port 40000 sends
    // sendp2pport 40000 and recvp2pport 0, a downloader the reverse. Another loadType leaves the
    // message as it is.
    if (loadType == ModeUpload) {
        message.insert(QStringLiteral("sendp2pip"), localAddress).insert(QStringLiteral("sendp2pport"), localPort);
        message.insert(QStringLiteral("recvp2pip"), QString()).insert(QStringLiteral("recvp2pport"), 0);
    } else if (loadType == ModeDownload) {
        message.insert(QStringLiteral("recvp2pip"), localAddress).insert(QStringLiteral("recvp2pport"), localPort);
        message.insert(QStringLiteral("sendp2pip"), QString()).insert(QStringLiteral("sendp2pport"), 0);
    }
    // The direct link gets the same address and port that the log-in announces, so the peer
    // connects to where it listens.
    m_p2p->setlocalAddress(localAddress, quint16(localPort));
    writeBuffer(m_mainSocket, message.encode());
    return true;
}

// False means the message was dropped, which slot_onSend needs to know, because no written-bytes
// report will then move the queue on.
bool FileTcpSocket::writeToTarget(const Outgoing &message)
{
    QTcpSocket *target = currentTarget();
    if (!target || target->state() != QAbstractSocket::ConnectedState)
        return false;
    write(target, message);
    return true;
}

// Each link has its own packager because a partly received frame stays in it; bytes of two streams
// in one buffer would corrupt both. The test for a null socket matters while there is no direct
// link, when null would equal m_directSocket.
EkPackager *FileTcpSocket::packagerFor(QTcpSocket *socket) const
{
    return socket == m_directSocket && socket ? m_directPackager : m_packager;
}

void FileTcpSocket::writeBuffer(QTcpSocket *socket, QByteArray message)
{
    if (!socket || message.isEmpty())
        return;
    writeFrame(socket, packagerFor(socket)->pack(message));
}

void FileTcpSocket::write(QTcpSocket *socket, const Outgoing &message)
{
    if (message.framed && message.action == ActionUploadData)
        writeChunkFrame(socket, message.bytes);
    else if (message.framed)
        writeFrame(socket, message.bytes);
    else
        writeBuffer(socket, message.bytes);
}

// The queue must not be empty on entry: the first message is written without a check, however much
// the socket holds. More follow until the socket holds kWriteAhead bytes or the queue runs out.
void FileTcpSocket::writeQueued(QTcpSocket *socket)
{
    do
        write(socket, m_sendQueue.takeFirst());
    while (!m_sendQueue.isEmpty() && socket->bytesToWrite() < kWriteAhead);
}

// Writes frame from offset from to its end, looping over partial writes. It gives up on an error,
// which the socket reports by its own signal.
void FileTcpSocket::writeFrame(QTcpSocket *socket, const QByteArray &frame, qint64 from)
{
    if (!socket)
        return;
    for (qint64 sent = from; sent < frame.size();) {
        const qint64 written = socket->write(frame.constData() + sent, frame.size() - sent);
        if (written <= 0)
            return;
        sent += written;
    }
}

// Qt's write buffer would copy the chunk once more (into pages it allocates for it) and write it on
// the thread's next turn; with that buffer empty the order is kept when the system takes the chunk
// at once, and Qt gets only what the system did not take. The written-bytes reports skipped so
// pace nothing here: the file server's answers pace upload chunks. Any error is left to Qt's write.
void FileTcpSocket::writeChunkFrame(QTcpSocket *socket, const QByteArray &frame)
{
    qint64 sent = 0;
    if (socket && socket == m_mainSocket && socket->bytesToWrite() == 0 && socket->socketDescriptor() >= 0) {
        // MSG_DONTWAIT keeps a full system buffer from blocking the thread, and MSG_NOSIGNAL turns
        // a closed connection into an error instead of a SIGPIPE that would end the process.
        const ssize_t taken = ::send(
            int(socket->socketDescriptor()), frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A failed call returns -1 and counts as 0 bytes taken, so Qt writes the whole frame. If
        // the system took 40000 of 65000 bytes, Qt writes the 25000 from offset 40000.
        sent = qMax<qint64>(taken, 0);
    }
    writeFrame(socket, frame, sent);
}

void FileTcpSocket::slot_onBytesProgress(qint64 bytes)
{
    Q_UNUSED(bytes)
    QMutexLocker locker(&m_sendLock);
    if (m_directFlag)
        return; // the queue belongs to the direct link now
    // An empty queue tells the owner there is room for more. The signal is emitted with m_sendLock
    // held, and a directly connected receiver may call sendFrame, which locks it again.
    if (m_sendQueue.isEmpty()) {
        emit signal_writeBufferIsEmpty(this);
        return;
    }
    writeQueued(m_mainSocket);
}

void FileTcpSocket::slot_onBytesProgressP2P(qint64 length)
{
    Q_UNUSED(length)
    QMutexLocker locker(&m_sendLock);
    if (!m_directFlag)
        return;
    if (m_sendQueue.isEmpty()) {
        emit signal_writeBufferIsEmpty(this);
        return;
    }
    if (!m_directSocket) {
        m_sendQueue.removeFirst();
        return;
    }
    // Progress on the direct link counts as a sign of life: the deadline starts again after each
    // batch, unlike startReceiveWatch, which keeps the old one.
    m_receiveTimer->stop();
    writeQueued(m_directSocket);
    m_receiveTimer->start(ms(EkTimings::FileReceiveTimeout));
}

void FileTcpSocket::slot_onMainReceive()
{
    QMutexLocker locker(&m_recvLock);
    m_packager->appendFrom(m_mainSocket, kReadAtOnce);
    parseBuffer(m_packager, false);
}

void FileTcpSocket::slot_onp2pReceive()
{
    QMutexLocker locker(&m_recvLock);
    if (!m_directSocket)
        return;
    m_directPackager->appendFrom(m_directSocket, kReadAtOnce);
    parseBuffer(m_directPackager, true);
}

// Both receive slots already hold m_recvLock when they call this, so the mutex has to be
// recursive.
void FileTcpSocket::parseBuffer(EkPackager *packager, bool fromDirect)
{
    QMutexLocker locker(&m_recvLock);
    while (packager->recvLength() > 0) {
        const QByteArray payload = packager->unpack();
        // A null payload means the frame is still incomplete and its bytes stay in the packager
        // for the next read; an empty one is a bad frame that was skipped.
        if (payload.isNull())
            break;
        if (payload.isEmpty())
            continue;
        m_receiveTimer->stop();
        EkFileMessage::ChunkAnswer answer;
        // Shortcut for the server's answers to chunks, without decoding the full message. When the
        // listener declines the answer, it takes the normal way below.
        if (!fromDirect && EkFileMessage::readChunkAnswer(payload, &answer) && m_listener->onChunkAnswer(answer, this))
            continue;
        EkFileMessage::DecodeError error = EkFileMessage::NoError;
        const EkFileMessage message = EkFileMessage::decode(payload, &error);
        if (error != EkFileMessage::NoError) {
            if (error == EkFileMessage::BadJson)
                EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("JsonParse error: unreadable JSON text"));
            // Every decode error is reported as ResultBadLength, unreadable JSON included, and
            // parsing stops for this round.
            deliverLocalError(ResultBadLength);
            break;
        }
        // Greetings end here and do not reach the listener. If handling one dropped the link, the
        // rest of its bytes are not parsed.
        if (fromDirect && handleDirectControl(message)) {
            if (!m_directSocket)
                break;
            continue;
        }
        m_listener->onFileReceive(message.json(), message.data(), this);
    }
}

// Returns true when the message was consumed. Until the link is verified its first message must be
// a heartbeat carrying this session's cid; anything else drops the link, so data from a stranger
// on the port is not taken for the transfer's.
bool FileTcpSocket::handleDirectControl(const EkFileMessage &message)
{
    if (message.action() != ActionHeartbeat) {
        if (m_directVerified)
            return false;
        dropDirectLink(QStringLiteral("the first message was no greeting"));
        return true;
    }
    // An empty session id matches nothing, so a greeting without a cid cannot verify a link before
    // log-in. On a verified link a wrong cid is just ignored.
    if (m_sessionId.isEmpty() || message.text(QStringLiteral("cid")) != m_sessionId) {
        if (!m_directVerified)
            dropDirectLink(QStringLiteral("the greeting named another transfer"));
        return true;
    }
    // A greeting with send 1 asks for an answer, and the answer carries send 0. That ends the
    // exchange: answering a 0 as well would bounce greetings between the peers without end.
    if (message.number(QStringLiteral("send")) == 1)
        writeGreeting(0);
    if (!m_directVerified) {
        m_directVerified = true;
        m_verifyTimer->stop();
        emit signal_p2pConnected();
    }
    return true;
}

void FileTcpSocket::writeGreeting(int send)
{
    const QJsonObject greeting { { QStringLiteral("cid"), m_sessionId }, { QStringLiteral("send"), send } };
    writeBuffer(m_directSocket, EkFileMessage(ActionHeartbeat, greeting).encode());
}

// Applies to an unverified link only; a verified one stays. The server connection is untouched, so
// the transfer can go on through it.
void FileTcpSocket::dropDirectLink(const QString &why)
{
    if (!m_directSocket || m_directVerified)
        return;
    EkLog_Warning(kClass, QStringLiteral("FileTcpSocket::dropDirectLink: %1").arg(why));
    m_verifyTimer->stop();
    // Signals are cut before abort() so that it calls no slot here. Deletion is deferred because
    // this may run inside the socket's own readyRead.
    m_directSocket->disconnect(this);
    m_directSocket->abort();
    m_directSocket->deleteLater();
    m_directSocket = nullptr;
}

void FileTcpSocket::onReceiveTimeout()
{
    if (m_mainSocket->state() == QAbstractSocket::ConnectedState)
        m_mainSocket->disconnectFromHost();
    m_receiveTimer->stop();
    // The code tells the listener which link fell silent.
    deliverLocalError(m_directFlag ? ResultDirectTimeout : ResultTimeout);
}

void FileTcpSocket::slot_onlineStateChanged(bool state)
{
    if (state)
        return;
    m_receiveTimer->stop();
    deliverLocalError(ResultNetworkDown);
}

void FileTcpSocket::slot_onMainError(QAbstractSocket::SocketError err)
{
    // Silence is caught by the receive time-out.
    Q_UNUSED(err)
}

// Local failures take the form of a received message with action ActionLocalError and no data, so
// the listener handles them in the same place as real answers.
void FileTcpSocket::deliverLocalError(int error)
{
    const QJsonObject event { { QStringLiteral("action"), ActionLocalError }, { QStringLiteral("error"), error } };
    m_listener->onFileReceive(event, QByteArray(), this);
}

// Takes the peer's two addresses, inside its network and outside. A missing key gives an empty
// address or port 0.
void FileTcpSocket::setP2PAddressData(QMap<QString, QVariant> addresses)
{
    m_p2p->setServerAddressIntranet(addresses.value(QStringLiteral("intranetip")).toString(),
        quint16(addresses.value(QStringLiteral("intranetport")).toInt()));
    m_p2p->setServerAddressExtranet(addresses.value(QStringLiteral("extranetip")).toString(),
        quint16(addresses.value(QStringLiteral("extranetport")).toInt()));
}

void FileTcpSocket::startP2PConnect(bool asynchronous)
{
    if (asynchronous)
        m_p2p->setAsynchronous(EkTimings::DirectLinkStartDelay);
    m_p2p->startP2PConnect();
}

void FileTcpSocket::slot_p2pConnected()
{
    QTcpSocket *socket = m_p2p->getConnectedSocket();
    // The first direct link wins: a later connection is ignored while m_directSocket is set.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || m_directSocket)
        return;
    // Ownership moves to this object, so the socket does not depend on the lifetime of m_p2p.
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kDirectBufferSize);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kDirectBufferSize);
    m_directSocket = socket;
    m_directVerified = false;
    connect(socket, &QTcpSocket::readyRead, this, &FileTcpSocket::slot_onp2pReceive, Qt::DirectConnection);
    connect(socket, &QTcpSocket::bytesWritten, this, &FileTcpSocket::slot_onBytesProgressP2P);
    writeGreeting(1);
    // A peer that sends no valid greeting in this time loses the link through dropDirectLink.
    m_verifyTimer->start(ms(EkTimings::DirectLinkVerifyWait));
    // The peer's greeting may already be waiting.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &FileTcpSocket::slot_onp2pReceive);
}

// Switches currentTarget() to the direct link; nothing here switches it back. The queue needs a
// new start because slot_onBytesProgress ignores the server connection's reports from now on.
void FileTcpSocket::openP2PTransFlag()
{
    m_directFlag = true;
    // What waits in the queue goes on over the direct link.
    if (!m_sendQueue.isEmpty())
        scheduleSend();
}

// An open connection is not enough: the peer must also have greeted with the right session.
bool FileTcpSocket::getP2PSocketConnected()
{
    return m_directSocket && m_directVerified && m_directSocket->state() == QAbstractSocket::ConnectedState;
}

void FileTcpSocket::closeMainSocket()
{
    // After the switch the server connection stays open for DirectLinkDrainWait, and what still
    // arrives on it meanwhile is parsed as usual.
    if (m_directFlag) {
        m_drainTimer->start(ms(EkTimings::DirectLinkDrainWait));
        return;
    }
    closeMainNow();
}

void FileTcpSocket::closeMainNow()
{
    if (m_mainSocket->isOpen())
        m_mainSocket->close();
}

EKSDK_END_NAMESPACE

#include "ctcpsocket.h"

#include "eklog.h"
#include "ekpackager.h"
#include "ekpacketorigin.h"
#include "eksendpacer.h"
#include "ektimings.h"
#include "ekutils.h"
#include "ekwirewriter.h"
#include "i_network.h"
#include "protocol.h"
#include "sdkdatamanager.h"
#include "tcpsocket.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTimer>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kModule = QStringLiteral("CTcpSocket");
const int kBufferSize = 65535;
const int kPlatform = 54;
const quint8 kOrgLoginSubCommand = 12;
const quint8 kOrgLoginConstant = 5;

QString threadIdText()
{
    return QString::number(quintptr(QThread::currentThreadId()));
}

void setBufferOptions(QTcpSocket *connection)
{
    connection->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kBufferSize);
    connection->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kBufferSize);
}

quint8 commandOf(const QByteArray &packet)
{
    return quint8(packet.at(0));
}

// [87][ekid][sub-command]...; 0 when the packet is too short to say.
quint8 enterpriseSubCommandOf(const QByteArray &packet)
{
    return packet.size() > 5 ? quint8(packet.at(5)) : 0;
}

std::atomic<quint64> lastQueued { 0 };
std::atomic<quint64> lastLeft { 0 };
std::atomic<quint64> subConnections { 0 };
std::atomic<quint64> subPackets { 0 };

} // namespace

CTcpSocket::CTcpSocket(I_Network *network)
    : CSocket(network)
{
    start();
}

CTcpSocket::~CTcpSocket()
{
    EkLog_Debug(QStringLiteral("eksdk"),
                QStringLiteral(":::::::::::::::::::::::释放~CTcpSocket:::::::::::::::::::::::%1").arg(threadIdText()));
    _emptyQueue();
    quit();
    wait();
}

void CTcpSocket::sendData(const QByteArray &packet, const QString &, quint16)
{
    _queue(packet, false);
}

void CTcpSocket::sendAwaited(const QByteArray &packet)
{
    _queue(packet, true);
}

void CTcpSocket::_queue(const QByteArray &packet, bool awaited)
{
    if (packet.isEmpty())
        return;
    QMutexLocker locker(&m_queueMutex);
    m_queue.append({ packet, ++lastQueued });
    if (awaited)
        m_awaitedTicket = m_queue.last().ticket;
    if (m_pacer)
        m_pacer->wake(awaited);
}

void CTcpSocket::close()
{
    EkLog_Debug(QStringLiteral("eksdk"),
                QStringLiteral(":::::::::::::::::::::子线程调用close:::::::::::::::::::::::%1").arg(threadIdText()));
    // The connections belong to the socket thread: its next tick closes them.
    m_closeRequested = true;
    _emptyQueue();
    _wakePacer();
}

void CTcpSocket::retire()
{
    m_retired = true;
}

int CTcpSocket::queueSize() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_queue.size();
}

bool CTcpSocket::sendTickDue() const
{
    QMutexLocker locker(&m_queueMutex);
    // Before the thread has its pacer, run() wakes it for what is queued.
    return m_pacer ? !m_pacer->idle() : !m_queue.isEmpty();
}

quint64 CTcpSocket::lastQueuedTicket()
{
    return lastQueued.load();
}

bool CTcpSocket::hasLeft(quint64 ticket)
{
    return lastLeft.load() >= ticket;
}

quint64 CTcpSocket::subConnectionsMade()
{
    return subConnections.load();
}

quint64 CTcpSocket::subPacketsRead()
{
    return subPackets.load();
}

void CTcpSocket::_markLeft(quint64 ticket)
{
    quint64 seen = lastLeft.load();
    while (seen < ticket && !lastLeft.compare_exchange_weak(seen, ticket)) {
    }
}

QByteArray CTcpSocket::subServerRequest()
{
    return EkWireWriter().u8(Protocol::GetSubServer).i32(0).packet();
}

QByteArray CTcpSocket::reconnectLoginRequest()
{
    DataManager *data = DataManager::getInstance();
    // No account kept (logged out, or the next log-in not answered yet): none to log in with. A
    // log-in made up of the empty account came back as the refusal of the log-in under way.
    if (data->orgIdText.get().isEmpty()) {
        EkLog_Debug(kModule, QStringLiteral("no account kept: no log-in made up"));
        return QByteArray();
    }
    QJsonObject json;
    json.insert(QStringLiteral("uuid"), data->createUuid());
    json.insert(QStringLiteral("platform"), kPlatform);
    json.insert(QStringLiteral("version"), data->appVersion.get());
    json.insert(QStringLiteral("mac"), EkUtils::currentMacAddress());
    json.insert(QStringLiteral("name"), QHostInfo::localHostName());

    EkWireWriter body(kModule, QStringLiteral("_reconnect"));
    body.i32(data->orgIdText.get().toInt())
        .u8(kOrgLoginConstant)
        .text8(data->orgUserNo.get().toUtf8())
        .text8(data->orgPassword.get().toUtf8())
        .text32(QJsonDocument(json).toJson());
    if (body.failed())
        return QByteArray();
    return EkWireWriter()
        .u8(Protocol::Enterprise)
        .u32(data->user.get().getEkid())
        .u8(kOrgLoginSubCommand)
        .i32(body.size())
        .bytes(body.packet())
        .packet();
}

void CTcpSocket::run()
{
    m_mainPackager = new EkPackager;
    _createConnections();
    m_waitTimer = new QTimer;
    m_waitTimer->setSingleShot(true);
    connect(m_waitTimer, &QTimer::timeout, m_waitTimer, [this] { _failWait(); });
    m_frameTimer = new QTimer;
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, m_frameTimer, [this] { _onFrameStalled(); });
    auto *pacer = _newPacer([this] { _tick(); });
    {
        QMutexLocker locker(&m_queueMutex);
        m_pacer = pacer;
        if (!m_queue.isEmpty())
            m_pacer->wake(_awaitedQueued());
    }

    exec();

    delete _takePacer();
    delete m_waitTimer;
    delete m_frameTimer;
    _deleteConnections();
    delete m_mainPackager;
    m_mainPackager = nullptr;
}

void CTcpSocket::_tick()
{
    slot_onSend();
    QMutexLocker locker(&m_queueMutex);
    if (m_pacer)
        m_pacer->tickDone(_moreToSend());
}

bool CTcpSocket::_awaitedQueued() const
{
    // Tickets grow along the queue; entries this class put in front carry none.
    for (const Queued &entry : m_queue) {
        if (entry.ticket != 0)
            return entry.ticket <= m_awaitedTicket;
    }
    return false;
}

bool CTcpSocket::_moreToSend() const
{
    return !m_queue.isEmpty() && m_wait == Wait::None && m_main && m_sub;
}

void CTcpSocket::_wakePacer()
{
    QMutexLocker locker(&m_queueMutex);
    if (m_pacer && (m_closeRequested || !m_queue.isEmpty()))
        m_pacer->wake(_awaitedQueued());
}

void CTcpSocket::_createConnections()
{
    m_main = new TcpSocket;
    setBufferOptions(m_main);
    connect(m_main, &QIODevice::readyRead, this, &CTcpSocket::slot_onMainReceive, Qt::DirectConnection);
    connect(m_main, &QAbstractSocket::errorOccurred, this, &CTcpSocket::slot_onMainError);
    connect(m_main, &QAbstractSocket::connected, m_main, [this] { _onMainConnected(); });
    connect(m_main, &QAbstractSocket::errorOccurred, m_main, [this] { _onMainLost(); });
    connect(m_main, &QAbstractSocket::disconnected, m_main, [this] { _onMainLost(); });
    connect(this, &CSocket::deleted, m_main, &TcpSocket::slot_onDeleted);

    m_sub = new TcpSocket;
    setBufferOptions(m_sub);
    m_sub->setReadBufferSize(kReadBufferBytes);
    connect(m_sub, &QIODevice::readyRead, this, &CTcpSocket::slot_onSubReceive, Qt::DirectConnection);
    connect(m_sub, &QAbstractSocket::errorOccurred, this, &CTcpSocket::slot_onSubError);
    connect(m_sub, &QAbstractSocket::disconnected, this, &CTcpSocket::slot_onDisconnected);
    connect(m_sub, &QAbstractSocket::stateChanged, this, &CTcpSocket::slot_onStateChanged);
    connect(m_sub, &QAbstractSocket::connected, m_sub, [this] { _onSubConnected(); });
    // On this thread, before Qt lets the connection's buffer go (a failed write aborts it).
    connect(m_sub, &QAbstractSocket::errorOccurred, m_sub, [this] {
        _handOnWhatTheConnectionBrought();
        _onSubFailed();
    });
    connect(m_sub, &QAbstractSocket::disconnected, m_sub, [this] { _handOnWhatTheConnectionBrought(); });
    connect(this, &CSocket::deleted, m_sub, &TcpSocket::slot_onDeleted);
}

void CTcpSocket::_deleteConnections()
{
    delete m_main;
    delete m_sub;
}

void CTcpSocket::slot_onSend()
{
    if (m_closeRequested.exchange(false))
        _closeConnections();
    if (!m_main || !m_sub) {
        if (!m_nullLogged)
            EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("mainSocket is null or subSocket is null"));
        m_nullLogged = true;
        return;
    }
    _leaveAConnectionTheFarEndEnded();
    int budget = kTickBytes;
    while (budget > 0 && m_wait == Wait::None && _takeFirst(m_current)) {
        budget -= m_current.packet.size();
        if (!m_current.packet.isEmpty())
            _dispatch(m_current.packet);
        _markLeft(m_current.ticket); // 0 when it went back into the queue
        m_current = Queued();
    }
}

bool CTcpSocket::_takeFirst(Queued &entry)
{
    QMutexLocker locker(&m_queueMutex);
    if (m_queue.isEmpty())
        return false;
    entry = m_queue.takeFirst();
    return true;
}

void CTcpSocket::_dispatch(const QByteArray &packet)
{
    // A replaced socket sends what is left on the connection it has (a log-out, most often),
    // but neither connects again nor logs in: that would open a second session.
    if (m_retired) {
        if (m_sub->state() == QAbstractSocket::ConnectedState)
            writeBuffer(m_sub, packet);
        else
            EkLog_Trace(kModule, QStringLiteral("retired socket: packet %1 dropped").arg(commandOf(packet)));
        return;
    }
    switch (commandOf(packet)) {
    case Protocol::GetSubServer:
        _getSubserverAddress(packet);
        break;
    case Protocol::Enterprise:
        if (_needsLoginInFront(packet))
            _reconnect(packet);
        else
            _sendOnSub(packet);
        break;
    case Protocol::PcLogin:
    case Protocol::GetAuthCode:
    case Protocol::Register:
        _sendOnSub(packet);
        break;
    default:
        if (m_sub->state() == QAbstractSocket::ConnectedState)
            writeBuffer(m_sub, packet);
        else
            _reconnect(packet);
        break;
    }
}

void CTcpSocket::_getSubserverAddress(const QByteArray &packet)
{
    if (m_main->state() == QAbstractSocket::ConnectedState) {
        writeBuffer(m_main, packet);
        return;
    }
    if (m_main->state() != QAbstractSocket::UnconnectedState)
        m_main->abort();
    DataManager *data = DataManager::getInstance();
    _startWait(Wait::MainConnect, packet);
    m_main->connectToHost(data->loginHost.get(), data->loginPort);
}

// An organisation request on a new sub connection of a session that logged in to its
// organisation: the service takes it only after the organisation log-in on that connection.
bool CTcpSocket::_needsLoginInFront(const QByteArray &packet) const
{
    if (m_sub->state() == QAbstractSocket::ConnectedState)
        return false;
    if (enterpriseSubCommandOf(packet) == kOrgLoginSubCommand)
        return false;
    const DataManager *data = DataManager::getInstance();
    return data->loginState != 2 && !data->orgIdText.get().isEmpty();
}

// Commands 39, 52, 53 and 87, and any request that goes without a log-in in front.
void CTcpSocket::_sendOnSub(const QByteArray &packet)
{
    DataManager *data = DataManager::getInstance();
    if (m_sub->state() == QAbstractSocket::ConnectedState) {
        if (commandOf(packet) == Protocol::PcLogin && data->loginState == 1) {
            EkLog_Trace(kModule, QStringLiteral("log-in dropped: already logged in"));
            return;
        }
        writeBuffer(m_sub, packet);
        return;
    }
    const QString host = data->subServerHost;
    if (host.isEmpty()) {
        _putBackBehind({ subServerRequest() });
        return;
    }
    if (m_sub->state() != QAbstractSocket::UnconnectedState)
        m_sub->abort();
    _startWait(Wait::SubConnect, packet);
    m_sub->connectToHost(host, data->subServerPort);
}

void CTcpSocket::_reconnect(const QByteArray &packet)
{
    // A log-out on a new connection would first log in again; the server already lost the
    // session with the old connection.
    if (commandOf(packet) == Protocol::Logout) {
        EkLog_Debug(kModule, QStringLiteral("_reconnect: log-out dropped, the sub connection is down"));
        return;
    }
    // Not logged in (never, or logged out): no log-in is made up on the user's behalf.
    if (DataManager::getInstance()->loginState == 2) {
        _sendOnSub(packet);
        return;
    }
    const QByteArray login = reconnectLoginRequest();
    if (login.isNull())
        return; // no account, or refused and logged by the writer; the request needs the log-in
    _putBackBehind({ login });
}

void CTcpSocket::_onMainConnected()
{
    if (m_wait != Wait::MainConnect)
        return;
    const QByteArray packet = m_waitingPacket;
    _startWait(Wait::SubServerAnswer, QByteArray());
    writeBuffer(m_main, packet);
}

void CTcpSocket::_onMainLost()
{
    if (m_wait == Wait::MainConnect || m_wait == Wait::SubServerAnswer)
        _failWait();
}

void CTcpSocket::_onSubConnected()
{
    ++subConnections;
    // A frame begun on an earlier connection never continues on this one.
    m_packager->clear();
    _watchFrame(false);
    if (m_wait != Wait::SubConnect)
        return;
    const QByteArray packet = m_waitingPacket;
    _endWait();
    writeBuffer(m_sub, packet);
}

void CTcpSocket::_onSubFailed()
{
    if (m_wait == Wait::SubConnect)
        _failWait();
}

void CTcpSocket::_startWait(Wait wait, const QByteArray &packet)
{
    m_wait = wait;
    m_waitingPacket = packet;
    m_waitTimer->start(EkTimings::ms(EkTimings::ConnectWait));
}

void CTcpSocket::_endWait()
{
    m_wait = Wait::None;
    m_waitingPacket.clear();
    if (m_waitTimer)
        m_waitTimer->stop();
    // What queued up behind the wait goes now.
    _wakePacer();
}

// A connect or a look-up failed or timed out: the whole queue goes.
void CTcpSocket::_failWait()
{
    const Wait wait = m_wait;
    const QByteArray packet = m_waitingPacket;
    _endWait();
    switch (wait) {
    case Wait::None:
        return;
    case Wait::MainConnect:
        EkLog_Error(kModule, QStringLiteral("mainSocket timeout"));
        if (m_main)
            m_main->abort();
        break;
    case Wait::SubServerAnswer:
        EkLog_Error(kModule, QStringLiteral("get subServer address timeout"));
        break;
    case Wait::SubConnect:
        if (!packet.isEmpty() && commandOf(packet) == Protocol::PcLogin)
            EkLog_Error(QStringLiteral("CTcpSocket::_loginOnPC"),
                        QStringLiteral("subSocket error:") + (m_sub ? m_sub->errorString() : QString()));
        else
            EkLog_Error(kModule, QStringLiteral("subSocket timeout"));
        if (m_sub)
            m_sub->abort();
        break;
    }
    _emptyQueue();
}

void CTcpSocket::_putBackBehind(const QList<QByteArray> &ahead)
{
    QMutexLocker locker(&m_queueMutex);
    m_queue.prepend(m_current);
    m_current.ticket = 0; // still queued
    for (int i = ahead.size() - 1; i >= 0; --i)
        m_queue.prepend({ ahead.at(i), 0 });
}

// Dropped packets have left the client as well: nothing waits for them any more.
void CTcpSocket::_emptyQueue()
{
    QMutexLocker locker(&m_queueMutex);
    for (const Queued &entry : qAsConst(m_queue))
        _markLeft(entry.ticket);
    m_queue.clear();
}

void CTcpSocket::_closeConnections()
{
    _endWait();
    for (TcpSocket *connection : {m_main.data(), m_sub.data()}) {
        if (connection) {
            connection->close();
            connection->deleteLater();
        }
    }
    m_main.clear();
    m_sub.clear();
}

void CTcpSocket::_resetMainBuffer()
{
    delete m_mainPackager;
    m_mainPackager = new EkPackager;
}

void CTcpSocket::writeBuffer(QTcpSocket *connection, const QByteArray &packet)
{
    const QByteArray frame = m_packager->pack(packet);
    if (!frame.isNull())
        connection->write(frame);
}

int CTcpSocket::parseBuffer(EkPackager *packager, int most)
{
    int handedOn = 0;
    while (handedOn < most && packager->recvLength() > 0) {
        const QByteArray payload = packager->unpack();
        if (payload.isNull())
            break;
        if (payload.isEmpty())
            continue;
        ++handedOn;
        _handOn(payload);
    }
    return handedOn;
}

void CTcpSocket::slot_onMainReceive()
{
    EkLog_Trace(kModule, QStringLiteral("mainSocket receive"));
    if (!m_main)
        return;
    while (m_mainPackager->appendFrom(*m_main) > 0) { }
    // The look-up answer may come in several reads: the connection stays open until it is whole.
    if (parseBuffer(m_mainPackager) == 0)
        return;
    if (m_wait == Wait::SubServerAnswer)
        _endWait();
    m_main->close();
    _resetMainBuffer();
}

void CTcpSocket::slot_onSubReceive()
{
    EkLog_Trace(kModule, QStringLiteral("subSocket receive"));
    _readSub();
}

void CTcpSocket::_readSub()
{
    if (!m_sub || !m_sub->isReadable())
        return;
    const EkPacketOrigin::Scope origin(this);
    // Read and handed on a buffer's room at a time: a long answer is not held whole.
    int handedOn = 0;
    while (m_sub && m_roundsAhead < kRoundsAhead) {
        const int handed = parseBuffer(m_packager, kReceiveRound - m_roundHandedOn);
        handedOn += handed;
        m_roundHandedOn += handed;
        if (m_roundHandedOn == kReceiveRound) {
            m_roundHandedOn = 0;
            ++m_roundsAhead;
            // Behind the results of the round in the receiving thread's queue.
            QMetaObject::invokeMethod(this, [this] { _onRoundReached(); }, Qt::QueuedConnection);
        } else if (!m_sub || m_packager->appendFrom(*m_sub) <= 0) {
            break;
        }
    }
    subPackets += quint64(handedOn);
    // While the receiver catches up nothing is read: a frame begun waits with the rest.
    if (m_roundsAhead >= kRoundsAhead && m_frameTimer)
        m_frameTimer->stop();
    else
        _watchFrame(handedOn > 0);
}

// The service counted what the network acknowledged as taken and sends none of it again: a
// receipt among it, dropped with the connection, would never reach its message's sender.
void CTcpSocket::_handOnWhatTheConnectionBrought()
{
    if (!m_sub || !m_sub->isReadable())
        return;
    const EkPacketOrigin::Scope origin(this);
    m_packager->appendData(m_sub->readAll());
    // What the network holds beyond the socket's buffer (it stopped reading once its buffer was
    // full); the descriptor is gone once Qt has closed the connection.
    const qintptr descriptor = m_sub->socketDescriptor();
    if (descriptor >= 0) {
        char chunk[16384];
        for (;;) {
            const ssize_t count = ::recv(int(descriptor), chunk, sizeof chunk, MSG_DONTWAIT);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            m_packager->appendData(QByteArray(chunk, int(count)));
        }
    }
    subPackets += quint64(parseBuffer(m_packager));
}

// A write on a connection the far end has reset fails, and Qt closes it at once: what the network
// still held for it goes with it. So before a tick writes, a connection whose far end has ended it
// (reset or closed, not yet seen because its reading waits for the receiver) is read to its end
// and left; the tick's requests go on a new one.
void CTcpSocket::_leaveAConnectionTheFarEndEnded()
{
    if (!m_sub || m_sub->state() != QAbstractSocket::ConnectedState)
        return;
    pollfd far { int(m_sub->socketDescriptor()), POLLRDHUP, 0 };
    if (far.fd < 0 || ::poll(&far, 1, 0) <= 0 || !(far.revents & (POLLRDHUP | POLLHUP | POLLERR)))
        return;
    EkLog_Warning(kModule, QStringLiteral("subSocket: the far end ended the connection; what it brought is handed on"));
    _handOnWhatTheConnectionBrought();
    m_sub->abort();
}

void CTcpSocket::_onRoundReached()
{
    --m_roundsAhead;
    QMutexLocker locker(&m_queueMutex);
    if (m_pacer)
        QMetaObject::invokeMethod(m_pacer, [this] { _readSub(); }, Qt::QueuedConnection);
}

// Bytes left after the whole frames are the start of the next one: it must complete within
// FrameWait of its first bytes, else the stream is lost (a header with a believable length whose
// frame never comes would hold back everything after it).
void CTcpSocket::_watchFrame(bool frameCompleted)
{
    if (!m_frameTimer)
        return;
    if (m_packager->recvLength() == 0)
        m_frameTimer->stop();
    else if (frameCompleted || !m_frameTimer->isActive())
        m_frameTimer->start(EkTimings::ms(EkTimings::FrameWait));
}

void CTcpSocket::_onFrameStalled()
{
    EkLog_Warning(kModule,
        QStringLiteral("subSocket: a frame incomplete for %1 ms (%2 bytes held): dropped, the connection is made anew")
            .arg(EkTimings::ms(EkTimings::FrameWait))
            .arg(m_packager->recvLength()));
    m_packager->clear();
    if (m_sub)
        m_sub->abort();
    // Not logged in: nothing to make anew; the next request connects.
    if (m_retired || DataManager::getInstance()->loginState == 2)
        return;
    const QByteArray login = reconnectLoginRequest();
    if (login.isNull())
        return;
    {
        QMutexLocker locker(&m_queueMutex);
        m_queue.prepend({ login, 0 });
    }
    _wakePacer();
}

void CTcpSocket::slot_onDisconnected()
{
    EkLog_Trace(kModule, QStringLiteral("subSocket disconnected"));
}

void CTcpSocket::slot_onStateChanged(QAbstractSocket::SocketState state)
{
    EkLog_Trace(kModule, QStringLiteral("subSocket state changed:%1").arg(int(state)));
}

void CTcpSocket::slot_onMainError(QAbstractSocket::SocketError error)
{
    EkLog_Error(kModule, QStringLiteral("mainSocket error:%1").arg(int(error)));
    m_network->onError(error);
}

void CTcpSocket::slot_onSubError(QAbstractSocket::SocketError error)
{
    EkLog_Error(kModule, QStringLiteral("subSocket error:%1").arg(int(error)));
    m_network->onError(error);
}

EKSDK_END_NAMESPACE

/*
 * Owns the two sockets and the handlers and routes packets between them: requests go out through
 * the current socket, and a received packet goes to the handler registered for its first byte.
 * Replaced sockets wait in m_retired for a timed clean-up, so a pointer fetched just before the
 * change stays usable for a while. Ending a session raises a generation counter, by which answers
 * read earlier are told from current ones. On destruction the sockets go before the handlers. The
 * socket pointers are atomic, while m_retired and m_protocols have no lock.
 */
#include "sdkcore.h"

#include "ctcpsocket.h"
#include "cudpsocket.h"
#include "ekloggermanager.h"
#include "ekpacketcheck.h"
#include "ekpacketorigin.h"
#include "eksingletonteardown.h"
#include "ektimings.h"
#include "protocol_applycircle.h"
#include "protocol_audio.h"
#include "protocol_cancelcircle.h"
#include "protocol_cardmsg.h"
#include "protocol_ccreply.h"
#include "protocol_circlemsg.h"
#include "protocol_diary.h"
#include "protocol_enterprise.h"
#include "protocol_experience.h"
#include "protocol_fileshare.h"
#include "protocol_getauthcode.h"
#include "protocol_getbackuplist.h"
#include "protocol_getcard.h"
#include "protocol_getcircle.h"
#include "protocol_getcircleuser.h"
#include "protocol_getcontactbackup.h"
#include "protocol_getenterprisefuncicon.h"
#include "protocol_getenterprisefunclist.h"
#include "protocol_gethomepagefunclist.h"
#include "protocol_getothercard.h"
#include "protocol_getpartuserstatus.h"
#include "protocol_getphonebyekid.h"
#include "protocol_getsubserver.h"
#include "protocol_groupmsg.h"
#include "protocol_heart.h"
#include "protocol_logout.h"
#include "protocol_managecircle.h"
#include "protocol_managecircleuser.h"
#include "protocol_message.h"
#include "protocol_note.h"
#include "protocol_notice.h"
#include "protocol_notification.h"
#include "protocol_pclogin.h"
#include "protocol_projectplan.h"
#include "protocol_push.h"
#include "protocol_quitcircle.h"
#include "protocol_register.h"
#include "protocol_relogin.h"
#include "protocol_reply.h"
#include "protocol_savecard.h"
#include "protocol_savecircle.h"
#include "protocol_schedule.h"
#include "protocol_searchcircle.h"
#include "protocol_serverinfo.h"
#include "protocol_sethomepagefunclist.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cstdlib>

EKSDK_BEGIN_NAMESPACE

Core::Core(QObject *parent)
    : QObject(parent)
{
    initLogModules();
    // Exit handlers run newest first: what is built before the hook below outlives it. The socket
    // threads consult the proxy settings, built lazily by Qt on the first connect, at every connect.
    QNetworkProxy::applicationProxy();
    // Queued signals between threads need these types registered; the names are the unqualified
    // ones, without QAbstractSocket.
    qRegisterMetaType<QAbstractSocket::SocketError>("SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("SocketState");
    m_tcp = new CTcpSocket(this);
    m_udp = new CUdpSocket(this);
    initProtocols();
    // The socket threads must not outlive the application, nor the session data they read: a
    // process may exit without ending its application object first.
    if (QCoreApplication::instance())
        qAddPostRoutine(&Core::stopSocketsAtExit);
    EkSingletonRegistry::beforeTeardown(&Core::stopSocketsAtExit);
    // Before Qt's own process-wide objects that were built after the first singleton are destroyed.
    std::atexit(&Core::stopSocketsAtExit);
}

Core::~Core()
{
    // The sockets go first, so that none of them can still deliver a packet to a handler being
    // deleted. After an earlier stop at exit this call finds nothing left to do.
    stopSockets();
    const QList<Protocol *> handlers = m_protocols.values();
    // One handler may stand under two bytes; each goes once.
    for (Protocol *handler : QSet<Protocol *>(handlers.begin(), handlers.end()))
        delete handler;
    m_protocols.clear();
}

void Core::initLogModules()
{
    // The names must match those given to the log calls, such as "Core" in onReceive() and "eksdk"
    // in the socket clean-up.
    const QStringList modules = {
        QStringLiteral("eksdk"),
        QStringLiteral("Core"),
        QStringLiteral("Protocol_audio"),
        QStringLiteral("Protocol_getSubServer"),
        QStringLiteral("Protocol_pcLogin"),
        QStringLiteral("Protocol_heart"),
        QStringLiteral("Protocol_message"),
        QStringLiteral("Protocol_reply"),
        QStringLiteral("Protocol_ccReply"),
        QStringLiteral("Protocol_push"),
        QStringLiteral("Protocol_Enterprise"),
        QStringLiteral("Protocol_Note"),
        QStringLiteral("Protocol_Diary"),
        QStringLiteral("Protocol_ProjectPlan"),
        QStringLiteral("Protocol_Schedule"),
        QStringLiteral("Protocol_notification"),
        QStringLiteral("Protocol_getBackupList"),
        QStringLiteral("Protocol_getContactBackup"),
        QStringLiteral("Protocol_getCard"),
        QStringLiteral("Protocol_saveCard"),
        QStringLiteral("Protocol_cardMsg"),
        QStringLiteral("Protocol_getOtherCard"),
        QStringLiteral("Protocol_getPartUserStatus"),
        QStringLiteral("Protocol_getPhoneByEkid"),
        QStringLiteral("Protocol_applyCircle"),
        QStringLiteral("Protocol_circleMsg"),
        QStringLiteral("Protocol_getCircle"),
        QStringLiteral("Protocol_getCircleUser"),
        QStringLiteral("Protocol_manageCircle"),
        QStringLiteral("Protocol_manageCircleUser"),
        QStringLiteral("Protocol_quitCircle"),
        QStringLiteral("Protocol_cancelCircle"),
        QStringLiteral("Protocol_saveCircle"),
        QStringLiteral("Protocol_searchCircle"),
        QStringLiteral("Protocol_getAuthCode"),
        QStringLiteral("Protocol_register"),
        QStringLiteral("Protocol_serverInfo"),
        QStringLiteral("Protocol_getEnterpriseFuncIcon"),
        QStringLiteral("Protocol_getEnterpriseFuncList"),
        QStringLiteral("Protocol_getHomepageFuncList"),
        QStringLiteral("Protocol_setHomepageFuncList"),
        QStringLiteral("Protocol_FileShare"),
        QStringLiteral("Protocol_Notice"),
        QStringLiteral("Protocol_logout"),
        QStringLiteral("CTcpSocket"),
        QStringLiteral("CUdpSocket"),
        QStringLiteral("CAudio"),
        QStringLiteral("Protocol_Experience"),
    };
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), modules, Trace);
}

// In the registry's order; each later command adds its one line where it stands in that order.
void Core::initProtocols()
{
    // One object serves two command bytes. Its type() can name only one of them, so both are
    // registered explicitly.
    auto *audio = new Protocol_audio;
    addProtocol(Protocol::Audio, audio);
    addProtocol(Protocol::AudioExtra, audio);
    addProtocol(new Protocol_getSubServer);
    addProtocol(new Protocol_pcLogin);
    addProtocol(new Protocol_reLogin);
    addProtocol(new Protocol_heart);
    addProtocol(new Protocol_message);
    addProtocol(new Protocol_reply);
    addProtocol(new Protocol_ccReply);
    addProtocol(new Protocol_push);
    addProtocol(new Protocol_getContactBackup);
    addProtocol(new Protocol_getCard);
    addProtocol(new Protocol_saveCard);
    addProtocol(new Protocol_cardMsg);
    addProtocol(new Protocol_getPartUserStatus);
    addProtocol(new Protocol_GetPhoneByEkid);
    addProtocol(new Protocol_Enterprise);
    addProtocol(new Protocol_Note);
    addProtocol(new Protocol_Diary);
    addProtocol(new Protocol_ProjectPlan);
    addProtocol(new Protocol_Schedule);
    addProtocol(new Protocol_applyCircle);
    addProtocol(new Protocol_circleMsg);
    addProtocol(new Protocol_getCircle);
    addProtocol(new Protocol_getCircleUser);
    addProtocol(new Protocol_manageCircle);
    addProtocol(new Protocol_manageCircleUser);
    addProtocol(new Protocol_quitCircle);
    addProtocol(new Protocol_cancelCircle);
    addProtocol(new Protocol_saveCircle);
    addProtocol(new Protocol_searchCircle);
    addProtocol(new Protocol_ServerInfo);
    addProtocol(new Protocol_getAuthCode);
    addProtocol(new Protocol_Register);
    addProtocol(new Protocol_Experience);
    addProtocol(new Protocol_notification);
    addProtocol(new Protocol_Notice);
    addProtocol(new Protocol_groupMsg);
    addProtocol(new Protocol_FileShare);
    addProtocol(new Protocol_getEnterpriseFuncList);
    addProtocol(new Protocol_getEnterpriseFuncIcon);
    addProtocol(new Protocol_setHomepageFuncList);
    addProtocol(new Protocol_getHomepageFuncList);
    addProtocol(new Protocol_getOtherCard);
    addProtocol(new Protocol_getBackupList);
    addProtocol(new Protocol_logout);
}

void Core::addProtocol(Protocol *handler)
{
    addProtocol(handler->type(), handler);
}

// Core owns the handler from here on. Each byte holds one handler: QHash::insert replaces an
// earlier entry, and the destructor would no longer reach the replaced object.
void Core::addProtocol(Protocol::ProtocolDefine command, Protocol *handler)
{
    m_protocols.insert(quint8(command), handler);
}

Protocol *Core::getProtocol(Protocol::ProtocolDefine command) const
{
    // value() does not add an entry for an unknown byte, as operator[] on a non-const hash would.
    return m_protocols.value(quint8(command), nullptr);
}

CSocket *Core::getTcp() const
{
    return m_tcp.load();
}

CSocket *Core::getUdp() const
{
    return m_udp.load();
}

void Core::sendTcp(const QByteArray &packet) const
{
    // The pointer is fetched once, so the null test and the call concern the same object even if
    // recreateSocket() swaps m_tcp in between. It is null after stopSockets(), and the packet is
    // then dropped.
    if (CSocket *tcp = getTcp())
        tcp->sendData(packet, QString(), 0);
}

void Core::sendTcpAwaited(const QByteArray &packet) const
{
    if (CSocket *tcp = getTcp())
        tcp->sendAwaited(packet);
}

void Core::sendUdp(const QByteArray &packet) const
{
    if (CSocket *udp = getUdp())
        udp->sendData(packet, QString(), 0);
}

// Call this on Core's own thread: it changes m_retired without a lock, and the clean-up slot works
// on the same list there. The flags are tested bit by bit, so -1, with all bits set, replaces both
// sockets just as 3 does, and 0 replaces neither.
void Core::recreateSocket(int flags)
{
    if (flags & 2) {
        if (CSocket *udp = m_udp.load())
            m_retired.append(udp);
        m_udp = new CUdpSocket(this);
    }
    if (flags & 1) {
        if (CSocket *tcp = m_tcp.load()) {
            // The old TCP socket is told of its retirement before a new one takes its place; the
            // UDP socket gets no such call.
            tcp->retire();
            m_retired.append(tcp);
        }
        m_tcp = new CTcpSocket(this);
    }
    // Each call starts its own timer, and the first to fire empties the whole list. With a delay
    // of D and calls at 0 and D/2, the run at D deletes both replaced sockets, the second after
    // only D/2, and the later run finds nothing to delete.
    if (!m_retired.isEmpty())
        QTimer::singleShot(EkTimings::ms(EkTimings::SocketRetirement), this, &Core::slot_onClearDeleateSockets);
}

std::atomic<quint64> Core::answersOfEndedSessionsDropped{0};

void Core::endSession(bool withSockets)
{
    m_loginAwaited = false;
    // Raised before the sockets are told, so that whatever they have already read counts as
    // belonging to an older generation.
    ++m_sessionGeneration;
    if (!withSockets)
        return;
    // This reaches only the sockets that are current now, so endSession(true) has to come before
    // recreateSocket(); afterwards it would silence the new ones.
    for (CSocket *socket : { m_tcp.load(), m_udp.load() }) {
        if (socket)
            socket->endSession();
    }
}

// The caller notes sessionGeneration() when an answer is read and asks here when it is handled:
// noted at 4 and handled after one endSession(), the counter stands at 5 and the answer is stale.
// Ask once per answer, because each true result adds one to the dropped count.
bool Core::endedSince(quint64 generation) const
{
    if (generation == sessionGeneration())
        return false;
    noteAnswerOfAnEndedSession();
    return true;
}

void Core::beginSession()
{
    // The generation stays as it is; only endSession() raises it, and only endSession() clears
    // this flag again.
    m_loginAwaited = true;
}

int Core::retiredSocketCount() const
{
    return m_retired.size();
}

void Core::slot_onClearDeleateSockets()
{
    EkLog_Trace(QStringLiteral("eksdk"), QStringLiteral("slot_onClearDeleteSockets:%1").arg(m_retired.size()));
    // The list is tested anew on each turn, so a socket retired by a slot during the loop is
    // deleted in the same run.
    while (!m_retired.isEmpty()) {
        // Taken off the list before the signal, so that code reacting to it no longer finds this
        // socket among the retired ones.
        CSocket *socket = m_retired.takeFirst();
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("::::::::::::::::::::主线程发送信号::::::::::::::::%1")
                                                 .arg(quintptr(QThread::currentThreadId())));
        // Must come before the delete, while the sender still exists for the connected slots.
        emit socket->deleted();
        // At once rather than later: a socket thread must never outlive the event loop.
        delete socket;
    }
}

void Core::onReceive(QByteArray packet)
{
    // at(0) needs at least one byte.
    if (packet.isEmpty())
        return;
    // The cast matters where char is signed: byte 200 would otherwise read as -56, while the
    // handlers are keyed 0 to 255.
    const quint8 command = quint8(packet.at(0));
    EkLog_Trace(QStringLiteral("Core"), QString::number(command));
    // The named object lives to the end of the function, so notes made during parsing, such as the
    // refusals of OfficeReply, fall within it. An unnamed temporary would end on this line.
    const EkPacketCheck::Scope check(packet);
    if (Protocol *handler = m_protocols.value(command, nullptr))
        handler->parse(packet);
    else
        EkPacketCheck::note(EkPacketCheck::Refused, 0);
}

bool Core::receivedOnSubConnection() const
{
    const CSocket *origin = EkPacketOrigin::subConnectionOf();
    // The null test is needed on its own: once the sockets are stopped getTcp() is null too, and
    // the comparison alone would be true without any origin. Comparing with the current socket
    // also excludes a replaced one.
    return origin && origin == getTcp();
}

void Core::onError(QAbstractSocket::SocketError) {}

// May run several times, from the exit hooks and from the destructor. The list is emptied and the
// pointers are exchanged for null before anything is deleted, so a later call finds no socket to
// delete twice and new sends find none to use.
void Core::stopSockets()
{
    QList<CSocket *> sockets = m_retired;
    m_retired.clear();
    sockets << m_tcp.exchange(nullptr) << m_udp.exchange(nullptr);
    // A pointer may be null here, which delete accepts.
    for (CSocket *socket : qAsConst(sockets))
        delete socket;
}

// Static, because the exit hooks take a plain function without an object.
void Core::stopSocketsAtExit()
{
    getInstance()->stopSockets();
}

EKSDK_END_NAMESPACE

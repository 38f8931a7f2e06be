/*
 * Accepts TCP connections on a log-in and a sub-server listener, reads datagrams from one UDP
 * socket, and runs the handler registered for a packet's command. The constructor seeds the state
 * and registers the handlers; listen() then opens the ports, so the first packet already finds
 * both ready. Live connections sit in m_sessions, which the sending methods search by account.
 * Messages and held packets are also recorded in m_state, so that when a connection ends, what its
 * client had not confirmed or taken goes to the account's other connections or waits there for its
 * next log-in.
 */
#include "devserver.h"

#include "devaudiocommand.h"
#include "devbackuplistcommand.h"
#include "devcardmsgcommand.h"
#include "devccreplycommand.h"
#include "devcircleapplycommand.h"
#include "devcircleeditcommands.h"
#include "devcirclelistcommands.h"
#include "devcirclemessagecommand.h"
#include "devcontactbackupcommand.h"
#include "devcustomersearch.h"
#include "devdiarycommand.h"
#include "devdirectoryhttp.h"
#include "deventerprisecommand.h"
#include "devfilesharecommand.h"
#include "devfunclistcommands.h"
#include "devgetcardcommand.h"
#include "devgroupmessagecommand.h"
#include "devheartcommand.h"
#include "devlog.h"
#include "devlogincommand.h"
#include "devmessagecommand.h"
#include "devnotecommand.h"
#include "devnoticecommand.h"
#include "devnotificationcommand.h"
#include "devorgnotices.h"
#include "devpresencecommands.h"
#include "devothercardcommand.h"
#include "devphonecommand.h"
#include "devplancommand.h"
#include "devpushcommand.h"
#include "devrequest.h"
#include "devsavecardcommand.h"
#include "devschedulecommand.h"
#include "devseed.h"
#include "devsession.h"
#include "devsignupcommands.h"
#include "devuserstatuscommand.h"
#include "ekpackager.h"
#include "ekwirewriter.h"
#include "protocol.h"

#include <QNetworkDatagram>
#include <QTcpSocket>

#include <utility>

using EKSDK_NAMESPACE::EkPackager;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {
// Tries for a sub-server number that is free for both TCP and UDP.
const int kSubPortTries = 32;
} // namespace

// The file server is given m_state, so m_state has to stay declared before m_fileServer: members
// are built in the order of the class declaration, not of this list.
DevServer::DevServer(const DevServerSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_state(settings.dataFolder, settings.employees)
    , m_fileServer(m_state, settings.dataFolder, settings.filePort)
    , m_relay(settings.relayPort)
    , m_http(settings.httpPort, settings.httpGuid)
    , m_site(settings.sitePort, settings.dataFolder)
{
    connect(&m_loginListener, &QTcpServer::newConnection, this,
        [this] { acceptConnections(&m_loginListener, DevSession::Login); });
    connect(&m_subListener, &QTcpServer::newConnection, this,
        [this] { acceptConnections(&m_subListener, DevSession::Sub); });
    connect(&m_udp, &QUdpSocket::readyRead, this, &DevServer::readDatagrams);
    // Seeded before any port is open, so no client can log in to a half-filled state.
    DevSeed::seed(m_state, settings.seedPassword);
    // 1 tells clients to fetch the directory as HTTP pages, 0 over TCP. The seeded organisation is
    // the only one this setting touches.
    m_state.organisation(DevSeed::kOrgId).downloadType = settings.directoryOverHttp ? 1 : 0;
    registerCommands();
    DevDirectoryHttp::addTo(m_http, *this);
    DevCustomerSearch::addTo(m_http, *this);
    m_site.setVersion(settings.updateVersion, settings.updateDescription);
}

// The list is emptied before the first delete, so a session that reports itself closed while being
// deleted is not found by forget(), which then returns without notices or a second delete.
DevServer::~DevServer()
{
    // The sessions hold references to this server; end them first.
    qDeleteAll(std::exchange(m_sessions, {}));
}

void DevServer::registerCommands()
{
    // The log-in server names the sub-server: [102][host, 32-bit length][port, 32 bits].
    m_commands.add(Protocol::GetSubServer, [this](const DevRequest &r) {
        // Both listeners and the UDP socket share this one registry, so the handler itself has to
        // check where the request came from. A request without a session is dropped as well.
        if (!r.session() || r.session()->listener() != DevSession::Login) {
            DevLog::write(QStringLiteral("sub-server look-up not on the log-in port, dropped"));
            return;
        }
        // The port is read when the request comes, not at registration: with a configured port of
        // 0 the real number exists only once listenSub() has succeeded.
        r.reply(EkWireWriter().u8(Protocol::GetSubServer).text32("127.0.0.1").u32(subPort()).packet());
    });
    m_commands.add(std::make_unique<DevLoginCommand>());
    m_commands.add(std::make_unique<DevHeartCommand>());
    m_commands.add(std::make_unique<DevMessageCommand>());
    m_commands.add(std::make_unique<DevCcReplyCommand>());
    m_commands.add(std::make_unique<DevPushCommand>());
    m_commands.add(std::make_unique<DevAudioCommand>());
    m_commands.add(std::make_unique<DevEnterpriseCommand>());
    m_commands.add(std::make_unique<DevContactBackupCommand>());
    m_commands.add(std::make_unique<DevUserStatusCommand>());
    m_commands.add(std::make_unique<DevPhoneCommand>());
    m_commands.add(std::make_unique<DevGetCardCommand>());
    m_commands.add(std::make_unique<DevSaveCardCommand>());
    m_commands.add(std::make_unique<DevCardMsgCommand>());
    DevCircleEditCommands::addTo(m_commands);
    DevCircleListCommands::addTo(m_commands);
    m_commands.add(std::make_unique<DevCircleMessageCommand>());
    m_commands.add(std::make_unique<DevCircleApplyCommand>());
    m_commands.add(std::make_unique<DevNoteCommand>());
    m_commands.add(std::make_unique<DevDiaryCommand>());
    m_commands.add(std::make_unique<DevPlanCommand>());
    m_commands.add(std::make_unique<DevScheduleCommand>());
    DevSignUpCommands::addTo(m_commands);
    m_commands.add(std::make_unique<DevNotificationCommand>());
    m_commands.add(std::make_unique<DevNoticeCommand>());
    m_commands.add(std::make_unique<DevGroupMessageCommand>());
    m_commands.add(std::make_unique<DevFileShareCommand>());
    DevFuncListCommands::addTo(m_commands);
    m_commands.add(std::make_unique<DevOtherCardCommand>());
    m_commands.add(std::make_unique<DevBackupListCommand>());
    // The log-out ends the connection's log-in; the connection stays.
    m_commands.add(Protocol::Logout, [](const DevRequest &r) {
        if (!r.session() || r.session()->account() == 0) {
            DevLog::write(QStringLiteral("log-out from a client not logged in, dropped"));
            return;
        }
        DevLog::write(QStringLiteral("logout ekid=%1 %2").arg(r.session()->account()).arg(r.origin()));
        // Both notices go out while the session still carries its account and organisation;
        // unbindAccount() has to come last.
        DevOrgNotices::announceDevice(r.server(), *r.session(), DevOrgNotices::Offline);
        DevPresenceCommands::announceAccount(r.server(), *r.session(), DevPresenceCommands::Offline);
        r.session()->unbindAccount();
    });
}

// Without the log-in port, the sub-server port or the file server the service cannot run, so each
// of these ends the start with false. The relay, HTTP and site services only log their failure.
bool DevServer::listen(QString *error)
{
    if (!m_loginListener.listen(QHostAddress::LocalHost, m_settings.loginPort)) {
        *error = QStringLiteral("log-in port %1: %2").arg(m_settings.loginPort).arg(m_loginListener.errorString());
        return false;
    }
    if (!listenSub(error) || !m_fileServer.listen(error))
        return false;
    // Remote-desktop help only: a stand-in without its relay still serves everything else.
    QString relayError;
    if (!m_relay.listen(&relayError))
        DevLog::write(QStringLiteral("no remote-desktop relay: %1").arg(relayError));
    // Directory pages only (the ports line then shows 0): the same.
    QString httpError;
    if (!m_http.listen(&httpError))
        DevLog::write(QStringLiteral("no organisation HTTP service: %1").arg(httpError));
    // Update check and log upload only: the same.
    QString siteError;
    if (m_site.listen(&siteError))
        m_state.funcCatalogue().placeOnSite(m_site.port());
    else
        DevLog::write(QStringLiteral("no web site: %1").arg(siteError));
    return true;
}

// Gets one number for both TCP and UDP. TCP listens first, then UDP tries the number TCP got. If,
// say, TCP is given 50000 but UDP 50000 is taken, the TCP listener is closed and the next attempt
// asks for another port. With a fixed port a second attempt would meet the same conflict, so there
// is just one.
bool DevServer::listenSub(QString *error)
{
    const int tries = m_settings.subPort == 0 ? kSubPortTries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (!m_subListener.listen(QHostAddress::LocalHost, m_settings.subPort)) {
            *error = QStringLiteral("sub-server port %1: %2").arg(m_settings.subPort).arg(m_subListener.errorString());
            return false;
        }
        // DontShareAddress keeps other sockets from binding the same UDP port and taking the
        // clients' datagrams.
        if (m_udp.bind(QHostAddress::LocalHost, m_subListener.serverPort(), QAbstractSocket::DontShareAddress))
            return true;
        *error = QStringLiteral("sub-server UDP port %1: %2").arg(m_subListener.serverPort()).arg(m_udp.errorString());
        // The listener must be closed before the next attempt, as a QTcpServer that is already
        // listening refuses to listen again.
        m_subListener.close();
    }
    return false;
}

quint16 DevServer::loginPort() const
{
    return m_loginListener.serverPort();
}

// The number actually in use, for UDP too; 0 while the listener is closed.
quint16 DevServer::subPort() const
{
    return m_subListener.serverPort();
}

// Meaningful after listen(): the ports are those really opened, which differ from the settings
// wherever these ask for 0.
QJsonObject DevServer::portsJson() const
{
    return {
        { QStringLiteral("login"), loginPort() },
        { QStringLiteral("sub"), subPort() },
        { QStringLiteral("file"), m_fileServer.port() },
        { QStringLiteral("http"), m_http.port() },
        { QStringLiteral("relay"), m_relay.port() },
        { QStringLiteral("site"), m_site.port() },
        { QStringLiteral("data"), m_settings.dataFolder },
    };
}

QList<DevSession *> DevServer::sessionsOf(quint32 ekid) const
{
    QList<DevSession *> found;
    // Account 0 marks a connection that is not logged in; without this test a look-up of 0 would
    // return all of those.
    if (ekid == 0)
        return found;
    for (DevSession *session : m_sessions) {
        if (session->account() == ekid)
            found.append(session);
    }
    return found;
}

DevSession *DevServer::sessionAt(const DevEndpoint &endpoint) const
{
    for (DevSession *session : m_sessions) {
        // Connections not logged in are passed over even if their endpoint matches. The first
        // match in order of opening wins.
        if (session->account() != 0 && session->udpEndpoint() == endpoint)
            return session;
    }
    return nullptr;
}

// Nothing is kept when the account has no connection: the payload is gone and the result is 0. Use
// passOnHeld() or passOnMessage() for what must arrive.
int DevServer::sendToAccount(quint32 ekid, const QByteArray &payload)
{
    const QList<DevSession *> sessions = sessionsOf(ekid);
    for (DevSession *session : sessions)
        session->send(payload);
    return sessions.size();
}

int DevServer::passOnHeld(quint32 ekid, const QByteArray &payload)
{
    const QList<DevSession *> sessions = sessionsOf(ekid);
    // Each connection gets a hold of its own, so with two connections the payload is journalled
    // twice and each hold ends by itself when that client takes it.
    for (DevSession *session : sessions)
        session->sendHeld({ m_state.noteHeld(ekid, payload), payload });
    if (sessions.isEmpty())
        m_state.keepForAccount(ekid, payload);
    return sessions.size();
}

int DevServer::sendDatagramToAccount(quint32 ekid, const QByteArray &payload)
{
    QList<DevEndpoint> endpoints;
    for (DevSession *session : sessionsOf(ekid)) {
        const DevEndpoint endpoint = session->udpEndpoint();
        // Two connections of one client can report the same endpoint; it then gets one datagram
        // and counts once.
        if (endpoint.isValid() && !endpoints.contains(endpoint))
            endpoints.append(endpoint);
    }
    for (const DevEndpoint &endpoint : endpoints)
        sendDatagram(payload, endpoint.address, endpoint.port);
    return endpoints.size();
}

int DevServer::dropSessions()
{
    // Works on a copy, because cut() removes the session from m_sessions. What one connection
    // leaves behind may go to another of the same account that is cut next; after the last one it
    // ends up kept for the next log-in.
    const QList<DevSession *> sessions = m_sessions;
    for (DevSession *session : sessions) {
        DevLog::write(QStringLiteral("drop %1").arg(session->origin()));
        cut(session, session->account());
    }
    return sessions.size();
}

void DevServer::setLinkStalled(bool stalled)
{
    // Remembered as well as applied, so that acceptConnections() can put later connections in the
    // same condition.
    m_linkStalled = stalled;
    for (DevSession *session : qAsConst(m_sessions))
        session->setStalled(stalled);
}

QJsonObject DevServer::linkStall() const
{
    int packets = 0;
    int receipts = 0;
    for (const DevSession *session : m_sessions) {
        packets += session->stalledPackets();
        receipts += session->stalledReceipts();
    }
    return { { QStringLiteral("linkStalled"), m_linkStalled }, { QStringLiteral("packets"), packets },
        { QStringLiteral("receipts"), receipts } };
}

// The account is a parameter because replaceDevice() has already unbound the session by the time
// it calls this.
void DevServer::cut(DevSession *session, quint32 ekid)
{
    session->close();
    // Takes the session off the list before the packets are passed on, so that passOnHeld() cannot
    // choose the connection just cut. The object is still usable below, since forget() only
    // schedules its deletion.
    forget(session);
    const QList<DevSession::Held> untaken = session->takeUntaken();
    for (const DevSession::Held &held : untaken) {
        // Journalled as passed on again before the first hold ends, so that a kill between the
        // two loses nothing.
        passOnHeld(ekid, held.payload);
        m_state.noteHeldTaken(held.id);
    }
    if (!untaken.isEmpty())
        DevLog::write(
            QStringLiteral("untaken=%1 of session=%2 passed on again").arg(untaken.size()).arg(session->id()));
}

// A device without an identifier cannot be matched, so it replaces nothing. The newer connection,
// other organisations and other devices of the account are left alone.
int DevServer::replaceDevice(const DevSession &newer, quint32 ekid, quint32 orgId, const QString &deviceUuid)
{
    if (deviceUuid.isEmpty())
        return 0;
    int replaced = 0;
    // sessionsOf() returns a list of its own, so cutting sessions inside the loop does not disturb
    // it.
    for (DevSession *older : sessionsOf(ekid)) {
        if (older == &newer || older->organisation() != orgId || older->device().uuid != deviceUuid)
            continue;
        DevLog::write(QStringLiteral("replace session=%1 by session=%2 ekid=%3").arg(older->id()).arg(newer.id()).arg(ekid));
        older->unbindAccount(); // no off-line notice: the device stays
        cut(older, ekid);
        ++replaced;
    }
    return replaced;
}

int DevServer::passOnMessage(const DevChatMessage &message)
{
    const QList<DevSession *> sessions = sessionsOf(message.to);
    for (DevSession *session : sessions) {
        session->send(message.relayed);
        // Noted per session: if this connection ends before the client confirms the message,
        // passOnUnconfirmed() finds it under the session's id and sends it on.
        m_state.noteRelayed(session->id(), message.from, message.uuid);
    }
    if (sessions.isEmpty())
        m_state.keepMessage(message);
    return sessions.size();
}

int DevServer::handOverKept(DevSession &session, quint32 ekid)
{
    // Each packet is journalled as held before the kept ones are let go: a kill between the
    // two hands it over twice rather than never.
    const QList<DevKept> kept = m_state.keptForAccount(ekid);
    for (const DevKept &entry : kept) {
        // A null uuid marks a packet that is not a chat message. It has nothing to be confirmed
        // by, so it goes held; a chat message is sent plainly and noted as relayed.
        if (entry.uuid.isNull()) {
            session.sendHeld({ m_state.noteHeld(ekid, entry.payload), entry.payload });
            continue;
        }
        session.send(entry.payload);
        m_state.noteRelayed(session.id(), entry.from, entry.uuid);
    }
    m_state.dropKeptForAccount(ekid);
    if (!kept.isEmpty())
        DevLog::write(QStringLiteral("delivered %1 kept to ekid=%2").arg(kept.size()).arg(ekid));
    return kept.size();
}

// takeUnconfirmed() hands the messages over, and passOnMessage() notes each anew under the
// connections it now reaches, or keeps it if there are none.
void DevServer::passOnUnconfirmed(int sessionId)
{
    const QList<DevChatMessage> messages = m_state.takeUnconfirmed(sessionId);
    for (const DevChatMessage &message : messages)
        passOnMessage(message);
    if (!messages.isEmpty())
        DevLog::write(QStringLiteral("unconfirmed=%1 of session=%2 passed on again").arg(messages.size()).arg(sessionId));
}

void DevServer::sendDatagram(const QByteArray &payload, const QHostAddress &address, quint16 port)
{
    EkPackager packager;
    const QByteArray frame = packager.pack(payload);
    const QString origin = QStringLiteral("udp %1:%2").arg(address.toString()).arg(port);
    // A null frame means the payload does not fit one packet. It is logged and not sent, and the
    // caller is not told.
    if (frame.isNull()) {
        DevLog::write(DevLog::packet(QStringLiteral("send"), origin, payload) + QStringLiteral(" refused: too large"));
        return;
    }
    DevLog::write(DevLog::packet(QStringLiteral("send"), origin, payload));
    m_udp.writeDatagram(frame, address, port);
}

void DevServer::handle(const DevRequest &request)
{
    DevLog::write(DevLog::packet(QStringLiteral("recv"), request.origin(), request.payload()));
    if (!m_commands.dispatch(request))
        DevLog::write(QStringLiteral("no handler for cmd=%1, dropped").arg(request.command()));
}

// An empty result from unpack() may mean a partial frame or skipped bytes. If 40 buffered bytes
// stay 40, the rest of the frame is still to come and the loop ends; if they shrink to 12, it
// tries again. Each round thus consumes bytes or stops.
QList<QByteArray> DevServer::takePayloads(EkPackager &packager, int max)
{
    QList<QByteArray> payloads;
    while (packager.recvLength() > 0 && payloads.size() < max) {
        const int before = packager.recvLength();
        const QByteArray payload = packager.unpack();
        if (!payload.isEmpty()) {
            payloads.append(payload);
            continue;
        }
        // Null or empty: go on only while the packager still consumes bytes.
        if (packager.recvLength() >= before)
            break;
    }
    return payloads;
}

void DevServer::acceptConnections(QTcpServer *listener, DevSession::Listener kind)
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = listener->nextPendingConnection()) {
        // The sessions in m_sessions belong to this server: forget() or the destructor deletes
        // them. Ids count up and are not given out again, as relayed messages are noted under
        // them.
        auto *session = new DevSession(*this, socket, kind, m_nextSessionId++);
        connect(session, &DevSession::closed, this, &DevServer::forget);
        session->setStalled(m_linkStalled);
        m_sessions.append(session);
        DevLog::write(QStringLiteral("open %1 session=%2").arg(session->origin()).arg(session->id()));
    }
}

void DevServer::forget(DevSession *session)
{
    // A session can get here twice, through its closed signal and through cut(). Only the first
    // call finds it in the list, so notices and deletion happen once.
    if (!m_sessions.removeOne(session))
        return;
    DevOrgNotices::announceDevice(*this, *session, DevOrgNotices::Offline);
    DevPresenceCommands::announceAccount(*this, *session, DevPresenceCommands::Offline);
    DevLog::write(QStringLiteral("closed session=%1").arg(session->id()));
    passOnUnconfirmed(session->id());
    // Deleted later rather than at once, because this may run inside the session's own closed
    // signal and cut() still reads from the session afterwards.
    session->deleteLater();
}

void DevServer::readDatagrams()
{
    while (m_udp.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp.receiveDatagram();
        if (!datagram.isValid())
            continue;
        // A datagram carries whole frames; a fresh packager per datagram keeps peers apart.
        EkPackager packager;
        packager.appendData(datagram.data());
        // One datagram may hold several frames, each handled in turn. A frame cut short is lost
        // with the packager, as the next datagram does not continue it.
        for (const QByteArray &payload : takePayloads(packager)) {
            handle(DevRequest(
                *this, DevRequest::Udp, payload, nullptr, datagram.senderAddress(), quint16(datagram.senderPort())));
        }
    }
}

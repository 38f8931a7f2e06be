#include "devserver.h"

#include "devlog.h"
#include "devrequest.h"
#include "devsession.h"
#include "ekpackager.h"

#include <QNetworkDatagram>
#include <QTcpSocket>

#include <utility>

using EKSDK_NAMESPACE::EkPackager;

namespace {
// Tries for a sub-server number that is free for both TCP and UDP.
const int kSubPortTries = 32;
} // namespace

DevServer::DevServer(const DevServerSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_state(settings.dataFolder, settings.employees)
{
    connect(&m_loginListener, &QTcpServer::newConnection, this,
        [this] { acceptConnections(&m_loginListener, DevSession::Login); });
    connect(&m_subListener, &QTcpServer::newConnection, this,
        [this] { acceptConnections(&m_subListener, DevSession::Sub); });
    connect(&m_udp, &QUdpSocket::readyRead, this, &DevServer::readDatagrams);
    registerCommands();
}

DevServer::~DevServer()
{
    // The sessions hold references to this server; end them first.
    qDeleteAll(std::exchange(m_sessions, {}));
}

void DevServer::registerCommands()
{
    // The service's commands, one registration each, come here.
}

bool DevServer::listen(QString *error)
{
    if (!m_loginListener.listen(QHostAddress::LocalHost, m_settings.loginPort)) {
        *error = QStringLiteral("log-in port %1: %2").arg(m_settings.loginPort).arg(m_loginListener.errorString());
        return false;
    }
    return listenSub(error);
}

bool DevServer::listenSub(QString *error)
{
    const int tries = m_settings.subPort == 0 ? kSubPortTries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (!m_subListener.listen(QHostAddress::LocalHost, m_settings.subPort)) {
            *error = QStringLiteral("sub-server port %1: %2").arg(m_settings.subPort).arg(m_subListener.errorString());
            return false;
        }
        if (m_udp.bind(QHostAddress::LocalHost, m_subListener.serverPort(), QAbstractSocket::DontShareAddress))
            return true;
        *error = QStringLiteral("sub-server UDP port %1: %2").arg(m_subListener.serverPort()).arg(m_udp.errorString());
        m_subListener.close();
    }
    return false;
}

quint16 DevServer::loginPort() const
{
    return m_loginListener.serverPort();
}

quint16 DevServer::subPort() const
{
    return m_subListener.serverPort();
}

QJsonObject DevServer::portsJson() const
{
    return {
        { QStringLiteral("login"), loginPort() },
        { QStringLiteral("sub"), subPort() },
        { QStringLiteral("file"), m_settings.filePort },
        { QStringLiteral("http"), m_settings.httpPort },
        { QStringLiteral("relay"), m_settings.relayPort },
        { QStringLiteral("data"), m_settings.dataFolder },
    };
}

int DevServer::dropSessions()
{
    const QList<DevSession *> sessions = m_sessions;
    for (DevSession *session : sessions) {
        DevLog::write(QStringLiteral("drop %1").arg(session->origin()));
        session->close();
        forget(session);
    }
    return sessions.size();
}

void DevServer::sendDatagram(const QByteArray &payload, const QHostAddress &address, quint16 port)
{
    EkPackager packager;
    const QByteArray frame = packager.pack(payload);
    const QString origin = QStringLiteral("udp %1:%2").arg(address.toString()).arg(port);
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

QList<QByteArray> DevServer::takePayloads(EkPackager &packager)
{
    QList<QByteArray> payloads;
    while (packager.recvLength() > 0) {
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
    while (QTcpSocket *socket = listener->nextPendingConnection()) {
        auto *session = new DevSession(*this, socket, kind, m_nextSessionId++);
        connect(session, &DevSession::closed, this, &DevServer::forget);
        m_sessions.append(session);
        DevLog::write(QStringLiteral("open %1 session=%2").arg(session->origin()).arg(session->id()));
    }
}

void DevServer::forget(DevSession *session)
{
    if (!m_sessions.removeOne(session))
        return;
    DevLog::write(QStringLiteral("closed session=%1").arg(session->id()));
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
        for (const QByteArray &payload : takePayloads(packager)) {
            handle(DevRequest(
                *this, DevRequest::Udp, payload, nullptr, datagram.senderAddress(), quint16(datagram.senderPort())));
        }
    }
}

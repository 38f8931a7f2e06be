#pragma once

#include "devcommandregistry.h"
#include "devfileserver.h"
#include "devhttpservice.h"
#include "devrelayservice.h"
#include "devserversettings.h"
#include "devsession.h"
#include "devsiteservice.h"
#include "devstate.h"
#include "ekpackager.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUdpSocket>

#include <climits>

class DevRequest;

// The stand-in service on 127.0.0.1: the log-in server port and the sub-server port (TCP and UDP
// on one number). Every packet goes through the command registry by its first byte.
class DevServer : public QObject
{
    Q_OBJECT
public:
    explicit DevServer(const DevServerSettings &settings, QObject *parent = nullptr);
    ~DevServer() override;

    // Opens the listeners; on failure the error says which and why.
    bool listen(QString *error);

    quint16 loginPort() const;
    quint16 subPort() const;
    // {"login":..,"sub":..,"file":..,"http":..,"relay":..,"site":..,"data":".."}
    QJsonObject portsJson() const;

    DevCommandRegistry &commands() { return m_commands; }
    DevState &state() { return m_state; }
    DevFileServer &fileServer() { return m_fileServer; }
    // The organisation HTTP service; a path is one route (DevHttpService::add).
    DevHttpService &httpService() { return m_http; }
    // The product's web site: version file and log upload.
    DevSiteService &site() { return m_site; }
    QList<DevSession *> sessions() const { return m_sessions; }

    // Live connections logged in as that account.
    QList<DevSession *> sessionsOf(quint32 ekid) const;
    // The logged-in connection whose client sends its datagrams from there; null when none.
    DevSession *sessionAt(const DevEndpoint &endpoint) const;
    // Sends the payload on every connection logged in as that account; returns how many.
    int sendToAccount(quint32 ekid, const QByteArray &payload);
    // A packet the service keeps until the account's client has it (a receipt): sent held on
    // every connection of the account (DevSession::sendHeld), or kept for its next log-in when it
    // has none. One a connection cut before its client took it goes the same way again. Returns
    // the connections it went to.
    int passOnHeld(quint32 ekid, const QByteArray &payload);
    // Sends the payload as one datagram to each UDP endpoint of the account's connections (each
    // endpoint once); returns how many endpoints.
    int sendDatagramToAccount(quint32 ekid, const QByteArray &payload);

    // Muted, the heartbeats are received and logged but not answered: every device's, or only
    // those of the device given (its identifier, as heartbeats and log-ins name it).
    bool heartbeatMuted(const QString &device) const
    {
        return m_heartbeatMuted && (m_mutedDevice.isEmpty() || m_mutedDevice == device);
    }
    void setHeartbeatMuted(bool muted, const QString &device = QString())
    {
        m_heartbeatMuted = muted;
        m_mutedDevice = muted ? device : QString();
    }

    // Cuts every TCP connection; returns how many there were.
    int dropSessions();
    // Every TCP connection, those opened later too, stalls (DevSession::setStalled) or moves again.
    void setLinkStalled(bool stalled);
    // {"linkStalled", "packets", "receipts"}: what waits for the stall to end.
    QJsonObject linkStall() const;
    // The service keeps one session per device: the account's other connections logged in to
    // that organisation from that device are cut (the device stays on line). Returns how many.
    int replaceDevice(const DevSession &newer, quint32 ekid, quint32 orgId, const QString &deviceUuid);
    // Passes the message on to every connection of its addressee (each noted, until the client
    // confirms it) or keeps it for the addressee's next log-in; returns how many connections.
    int passOnMessage(const DevChatMessage &message);
    // What was kept for the account goes to its connection that just logged in: a message noted
    // as passed on there (until its client confirms it), any other packet held (sendHeld).
    // Returns how many.
    int handOverKept(DevSession &session, quint32 ekid);
    // Frames the payload and sends it as one datagram from the sub-server port.
    void sendDatagram(const QByteArray &payload, const QHostAddress &address, quint16 port);

    // Logs the packet and runs its handler; a byte without one is logged and dropped.
    void handle(const DevRequest &request);

    // Every whole payload in the packager's buffer (at most max of them); partial frames and the
    // payloads past max stay for the next call.
    static QList<QByteArray> takePayloads(EKSDK_NAMESPACE::EkPackager &packager, int max = INT_MAX);

private:
    void registerCommands();
    bool listenSub(QString *error);
    void acceptConnections(QTcpServer *listener, DevSession::Listener kind);
    void forget(DevSession *session);
    // Cuts the connection of that account: what its client had not taken of the held packets is
    // passed on again.
    void cut(DevSession *session, quint32 ekid);
    // What went to a connection now gone and was never confirmed is passed on again.
    void passOnUnconfirmed(int sessionId);
    void readDatagrams();

    DevServerSettings m_settings;
    DevState m_state;
    DevCommandRegistry m_commands;
    DevFileServer m_fileServer;
    DevRelayService m_relay;
    DevHttpService m_http;
    DevSiteService m_site;
    QTcpServer m_loginListener;
    QTcpServer m_subListener;
    QUdpSocket m_udp;
    QList<DevSession *> m_sessions;
    int m_nextSessionId = 1;
    bool m_heartbeatMuted = false;
    bool m_linkStalled = false;
    QString m_mutedDevice;
};

#pragma once

#include "devendpoint.h"
#include "ekpackager.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class DevServer;
class QTcpSocket;

// The device a client logged in to its organisation from, as its log-in names it.
struct DevDevice
{
    QString uuid;
    QString name;
    QString platform;
};

// One client TCP connection to the log-in or the sub-server port, with its own frame buffer.
class DevSession : public QObject
{
    Q_OBJECT
public:
    enum Listener { Login, Sub };

    DevSession(DevServer &server, QTcpSocket *socket, Listener listener, int id);
    ~DevSession() override;

    int id() const { return m_id; }
    Listener listener() const { return m_listener; }
    // "tcp/login 127.0.0.1:40112"
    QString origin() const;

    QHostAddress peerAddress() const;

    // The account logged in on this connection; 0 when none.
    quint32 account() const { return m_account; }
    void bindAccount(quint32 ekid);
    // Log-out: the account, its organisation log-in and its UDP endpoint are forgotten.
    void unbindAccount();
    // The organisation log-in on this connection (after bindAccount); 0 and no device when none.
    void bindOrganisation(quint32 orgId, const DevDevice &device);
    quint32 organisation() const { return m_orgId; }
    DevDevice device() const { return m_device; }
    // Tests: the platform this log-in reports from now on (device lists, presence).
    void setPlatform(const QString &platform) { m_device.platform = platform; }
    // Where the client's datagrams come from, learnt from its UDP heartbeat; invalid until then.
    DevEndpoint udpEndpoint() const { return m_udpEndpoint; }
    void setUdpEndpoint(const DevEndpoint &endpoint) { m_udpEndpoint = endpoint; }

    // Frames the payload and queues it on the connection.
    void send(const QByteArray &payload);
    // Writes what is queued to the connection now, as far as it takes it without waiting.
    void flush();
    // Writes the bytes as they are, outside any frame (tests of a broken stream).
    void sendBytes(const QByteArray &bytes);
    // Cuts the connection at once.
    void close();
    // Closes the connection once what was queued has gone out; no request is read after this.
    void closeAfterWrites();
    // Keeps the connection open but reads no request any more, as a server that went silent.
    void stopAnswering();

signals:
    // The connection is gone; the server forgets the session.
    void closed(DevSession *session);

private:
    void readAvailable();

    DevServer &m_server;
    QTcpSocket *m_socket;
    Listener m_listener;
    int m_id;
    EKSDK_NAMESPACE::EkPackager m_packager;
    quint32 m_account = 0;
    quint32 m_orgId = 0;
    DevDevice m_device;
    DevEndpoint m_udpEndpoint;
    bool m_silent = false;
};

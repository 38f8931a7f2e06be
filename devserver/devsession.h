#pragma once

#include "devendpoint.h"
#include "ekpackager.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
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

    // Requests read and handled in one pass of the event loop at most.
    static constexpr int kRequestsPerPass = 1000;

    // Frames the payload and queues it on the connection.
    void send(const QByteArray &payload);
    // A packet held: its journal id (DevState::noteHeld) and the packet.
    struct Held
    {
        quint64 id = 0;
        QByteArray payload;
    };
    // The same, for a packet the service must not lose (a receipt, what was kept for the
    // account): it is held until the client has read it (releaseTaken; then the journal hears it
    // was taken), and one the connection was cut before comes back from takeUntaken().
    void sendHeld(const Held &held);
    // The held packets the client may not have read when the stand-in cut the connection
    // (close()), oldest first; emptied by the call. A connection the client closed gives none.
    QList<Held> takeUntaken();
    // Writes what is queued to the connection now, as far as it takes it without waiting.
    void flush();
    // Writes the bytes as they are, outside any frame (tests of a broken stream).
    void sendBytes(const QByteArray &bytes);
    // Stalled, the connection hands nothing more to the system: what is sent waits in the
    // stand-in's own buffer, as on a link that stopped moving, until the stall ends.
    void setStalled(bool stalled);
    // Packets waiting for the stall to end, and the receipts (87/18) among them.
    int stalledPackets() const { return m_stalledPackets; }
    int stalledReceipts() const { return m_stalledReceipts; }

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
    // Bytes of the connection the client's TCP has taken: handed to the system, less what the
    // system still holds unacknowledged.
    qint64 takenBytes() const;
    // Held packets the client has read are let go: those its TCP took kUnreadBytes before the
    // last byte taken. A client that reads at its own pace leaves what its TCP acknowledged in its
    // socket's buffer and its own, and loses it with a connection that is cut.
    void releaseTaken();
    // What a client may hold unread behind what its TCP took: the largest receive buffer Linux
    // grows a socket to (6 MiB), the library's read buffer (256 KiB) and its frames in hand.
    static constexpr qint64 kUnreadBytes = 8 * 1024 * 1024;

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
    bool m_readScheduled = false;
    // Bytes queued on the socket, and those it handed to the system so far.
    qint64 m_queuedBytes = 0;
    qint64 m_writtenBytes = 0;
    // Held packets with the end of their bytes in the connection's stream.
    QList<QPair<qint64, Held>> m_held;
    QList<Held> m_untaken;
    bool m_stalled = false;
    QByteArray m_stalledBytes;
    int m_stalledPackets = 0;
    int m_stalledReceipts = 0;
};

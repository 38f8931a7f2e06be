#pragma once

#include "devendpoint.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

class DevServer;
class DevSession;
class DevState;

// One received packet and everything its handler may reach: the sender (a TCP session or a UDP
// address), the server state and the live sessions for relaying.
class DevRequest
{
public:
    enum Transport { Tcp, Udp };

    DevRequest(DevServer &server, Transport transport, const QByteArray &payload, DevSession *session,
        const QHostAddress &peerAddress, quint16 peerPort);

    quint8 command() const { return quint8(m_payload.at(0)); }
    const QByteArray &payload() const { return m_payload; }
    Transport transport() const { return m_transport; }
    // The TCP session it came on; null for a datagram.
    DevSession *session() const { return m_session; }
    QHostAddress peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }
    // "tcp/login 127.0.0.1:40112" or "udp 127.0.0.1:40112", for log lines.
    QString origin() const;
    DevEndpoint endpoint() const { return { m_peerAddress, m_peerPort }; }

    // The account acting in this request: the one logged in on its connection, or for a datagram
    // the one whose UDP endpoint sent it; 0 when none. Never an account the packet names.
    quint32 account() const;
    // account(), or 0 after the log line "<what> from a client not logged in, dropped".
    quint32 actingAccount(const QString &what) const;
    // The organisation the acting account belongs to; 0 when none acts.
    quint32 organisation() const;

    DevServer &server() const { return m_server; }
    DevState &state() const;
    QList<DevSession *> sessions() const;

    // Frames the payload and sends it back the way the request came.
    void reply(const QByteArray &payload) const;
    // reply(), and the connection's buffer is written out now rather than when the event loop
    // comes round: a page of a long answer reaches the client while the next one is built.
    void replyAtOnce(const QByteArray &payload) const;

private:
    DevServer &m_server;
    Transport m_transport;
    QByteArray m_payload;
    DevSession *m_session;
    QHostAddress m_peerAddress;
    quint16 m_peerPort;
};

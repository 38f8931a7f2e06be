/*
 * Gives a command handler one view of a packet, whether it came over a TCP session or as a
 * datagram. A null m_session marks the datagram case: the account is then found through the
 * sender's endpoint, and replies go back to that address and port. The state and the sessions
 * belong to the server, so changes made through state() outlast the request.
 */
#include "devrequest.h"

#include "devlog.h"
#include "devserver.h"
#include "devsession.h"
#include "devstate.h"

DevRequest::DevRequest(DevServer &server, Transport transport, const QByteArray &payload, DevSession *session,
    const QHostAddress &peerAddress, quint16 peerPort)
    : m_server(server)
    , m_transport(transport)
    , m_payload(payload)
    , m_session(session)
    , m_peerAddress(peerAddress)
    , m_peerPort(peerPort)
{
}

QString DevRequest::origin() const
{
    if (m_session)
        return m_session->origin();
    return QStringLiteral("udp %1:%2").arg(m_peerAddress.toString()).arg(m_peerPort);
}

quint32 DevRequest::account() const
{
    if (m_session)
        return m_session->account();
    // An endpoint that belongs to no session counts as not logged in.
    const DevSession *session = m_server.sessionAt(endpoint());
    return session ? session->account() : 0;
}

quint32 DevRequest::actingAccount(const QString &what) const
{
    const quint32 ekid = account();
    if (ekid == 0)
        DevLog::write(QStringLiteral("%1 from a client not logged in, dropped").arg(what));
    return ekid;
}

quint32 DevRequest::organisation() const
{
    const DevAccount *acting = state().findAccount(account());
    return acting ? acting->orgId : 0;
}

DevState &DevRequest::state() const
{
    return m_server.state();
}

QList<DevSession *> DevRequest::sessions() const
{
    return m_server.sessions();
}

void DevRequest::reply(const QByteArray &payload) const
{
    if (m_session)
        m_session->send(payload);
    else
        m_server.sendDatagram(payload, m_peerAddress, m_peerPort);
}

void DevRequest::replyAtOnce(const QByteArray &payload) const
{
    reply(payload);
    // A datagram has no buffer to write out.
    if (m_session)
        m_session->flush();
}

/*
 * Runs one client connection: bytes read are cut into payloads for the server to handle, and
 * payloads sent are framed, counted and written, or buffered during a stall. Held packets rest on
 * two counts, the bytes queued and the bytes the socket has passed to the system. Each is stored
 * with its end position in the stream and released once the client's TCP is far enough past it;
 * close() moves the rest to the list takeUntaken() hands out.
 */
#include "devsession.h"

#include "deventerprisecommand.h"
#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "protocol.h"

#include <QTcpSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <utility>

DevSession::DevSession(DevServer &server, QTcpSocket *socket, Listener listener, int id)
    : m_server(server)
    , m_socket(socket)
    , m_listener(listener)
    , m_id(id)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &DevSession::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { emit closed(this); });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
        m_writtenBytes += bytes;
        releaseTaken();
    });
}

DevSession::~DevSession()
{
    // The socket is a child and is deleted after this body; cutting its signals first keeps its
    // teardown from calling back into the session.
    m_socket->disconnect(this);
}

QString DevSession::origin() const
{
    const QString transport = m_listener == Login ? QStringLiteral("tcp/login") : QStringLiteral("tcp/sub");
    return QStringLiteral("%1 %2:%3").arg(transport, m_socket->peerAddress().toString()).arg(m_socket->peerPort());
}

QHostAddress DevSession::peerAddress() const
{
    return m_socket->peerAddress();
}

void DevSession::bindAccount(quint32 ekid)
{
    // Logging in again with the same account keeps the organisation, device and UDP endpoint;
    // another account must not inherit them.
    if (ekid != m_account) {
        m_udpEndpoint = DevEndpoint();
        m_orgId = 0;
        m_device = DevDevice();
    }
    m_account = ekid;
}

void DevSession::unbindAccount()
{
    m_account = 0;
    m_orgId = 0;
    m_device = DevDevice();
    m_udpEndpoint = DevEndpoint();
}

void DevSession::bindOrganisation(quint32 orgId, const DevDevice &device)
{
    m_orgId = orgId;
    m_device = device;
}

void DevSession::send(const QByteArray &payload)
{
    const QByteArray frame = m_packager.pack(payload);
    if (frame.isNull()) {
        DevLog::write(
            DevLog::packet(QStringLiteral("send"), origin(), payload) + QStringLiteral(" refused: too large"));
        return;
    }
    DevLog::write(DevLog::packet(QStringLiteral("send"), origin(), payload));
    // Counted during a stall too, so that end positions follow the order in which frames will
    // reach the socket. A refused frame leaves the count alone, which is how sendHeld() notices
    // the refusal.
    m_queuedBytes += frame.size();
    if (!m_stalled) {
        m_socket->write(frame);
        return;
    }
    m_stalledBytes += frame;
    ++m_stalledPackets;
    // Byte 0 is the command and byte 5 the sub-command, so six bytes are needed before both can be
    // read.
    if (payload.size() > 5 && quint8(payload.at(0)) == EKSDK_NAMESPACE::Protocol::Enterprise
        && quint8(payload.at(5)) == DevEnterpriseCommand::CcReply)
        ++m_stalledReceipts;
}

void DevSession::setStalled(bool stalled)
{
    m_stalled = stalled;
    if (stalled || m_stalledBytes.isEmpty())
        return;
    // The bytes were counted in send(), so they are not added to m_queuedBytes again.
    m_socket->write(std::exchange(m_stalledBytes, {}));
    m_stalledPackets = 0;
    m_stalledReceipts = 0;
}

void DevSession::sendHeld(const Held &held)
{
    const qint64 before = m_queuedBytes;
    send(held.payload);
    if (m_queuedBytes > before)
        m_held.append({ m_queuedBytes, held });
    else
        m_server.state().noteHeldTaken(held.id); // refused: it can never be taken
}

QList<DevSession::Held> DevSession::takeUntaken()
{
    return std::exchange(m_untaken, {});
}

qint64 DevSession::takenBytes() const
{
    int unacknowledged = 0;
    const qintptr descriptor = m_socket->socketDescriptor();
    // With 1000 bytes written and 300 unacknowledged, 700 are taken. Without a descriptor, or if
    // the call fails, nothing is subtracted.
    if (descriptor < 0 || ::ioctl(int(descriptor), SIOCOUTQ, &unacknowledged) != 0)
        return m_writtenBytes;
    return m_writtenBytes - unacknowledged;
}

void DevSession::releaseTaken()
{
    if (m_held.isEmpty())
        return;
    const qint64 taken = takenBytes();
    // End positions only grow, so the first packet that must stay ends the loop. One ending at
    // byte 150 goes once 150 + 8388608 bytes are taken.
    while (!m_held.isEmpty() && m_held.first().first + kUnreadBytes <= taken)
        m_server.state().noteHeldTaken(m_held.takeFirst().second.id);
}

void DevSession::flush()
{
    m_socket->flush();
}

void DevSession::sendBytes(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

void DevSession::close()
{
    // This comes before abort(), which drops the descriptor that takenBytes() needs and can emit
    // closed(); m_untaken must be complete by then.
    releaseTaken();
    for (const auto &held : qAsConst(m_held))
        m_untaken.append(held.second);
    m_held.clear();
    m_socket->abort();
}

void DevSession::closeAfterWrites()
{
    m_socket->disconnectFromHost();
}

void DevSession::stopAnswering()
{
    m_silent = true;
}

void DevSession::readAvailable()
{
    if (m_silent) {
        m_socket->readAll();
        return;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_packager.appendData(m_socket->readAll());
    const QList<QByteArray> payloads = DevServer::takePayloads(m_packager, kRequestsPerPass);
    for (const QByteArray &payload : payloads) {
        m_server.handle(
            DevRequest(m_server, DevRequest::Tcp, payload, this, m_socket->peerAddress(), m_socket->peerPort()));
        // A handler may have silenced or closed this session; the payloads left in the batch are
        // then dropped.
        if (m_silent || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
    // The rest after a pass of the event loop: the answers go out, and the other connections are
    // read, as a server answers while it reads.
    if (payloads.size() == kRequestsPerPass && !m_readScheduled) {
        // A full batch may leave frames in the packager for which no readyRead will come. 2500
        // waiting frames are handled as 1000, 1000 and 500; the flag keeps a second pass from
        // being queued meanwhile.
        m_readScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_readScheduled = false;
                readAvailable();
            },
            Qt::QueuedConnection);
    }
}

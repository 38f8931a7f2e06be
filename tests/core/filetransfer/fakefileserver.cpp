/*
 * Plays the server side of a file transfer over loopback TCP. Bytes arriving on a socket go
 * through that connection's packager, are decoded into messages and reach handle(), which notes
 * login details, logs the message, emits it and then answers or relays it. What later steps need,
 * such as the remote name, upload bytes and side, stays in the Connection, so a client must log in
 * first and name a file before moving its data. The public fields change the answers while the
 * server runs, and clear() puts them back to their defaults.
 */
#include "fakefileserver.h"

#include "ekpackager.h"

#include <QTcpSocket>

using namespace EKSDK_NAMESPACE;

namespace {
// Fixed times keep the answers the same on every run: login and cancel carry this one, logout the
// one a second later.
const QString kServerTime = QStringLiteral("2017-01-18 10:00:00");
const QString kLogoutTime = QStringLiteral("2017-01-18 10:00:01");
} // namespace

FakeFileServer::FakeFileServer(QObject *parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeFileServer::onNewConnection);
}

FakeFileServer::~FakeFileServer()
{
    // The connections and packagers are plain pointers without a parent, so they must be freed
    // here, while m_server still exists.
    clear();
}

void FakeFileServer::clear()
{
    for (Connection *connection : qAsConst(m_connections)) {
        // Handlers are cut first so that nothing the abort sets off can call back into a
        // connection being deleted.
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->socket;
        delete connection->packager;
        delete connection;
    }
    // The server goes on listening and m_nextId is not reset, so connection numbers stay unique
    // across a clear().
    m_connections.clear();
    m_received.clear();
    m_heldUpload = nullptr;
    files.clear();
    cutDownloadAfterChunks = -1;
    sendDirectLink = false;
    holdUploadAnswer = false;
    uploadStartPos = QStringLiteral("0");
    dropRelayedPackid = -1;
}

void FakeFileServer::onNewConnection()
{
    // One signal may stand for several waiting sockets, so the queue is emptied each time.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *connection = new Connection;
        connection->id = m_nextId++;
        connection->socket = socket;
        connection->packager = new EkPackager;
        m_connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
    }
}

void FakeFileServer::onReadyRead(Connection *connection)
{
    connection->packager->appendData(connection->socket->readAll());
    while (connection->packager->recvLength() > 0) {
        const QByteArray payload = connection->packager->unpack();
        // A null payload ends the loop although bytes are still buffered, as trying again without
        // new data would spin. An empty one is merely skipped.
        if (payload.isNull())
            break;
        if (payload.isEmpty())
            continue;
        const EkFileMessage message = EkFileMessage::decode(payload);
        if (message.json().isEmpty())
            continue;
        handle(connection, message);
        // A connection no longer listed has been deleted together with its packager, so the loop
        // condition must not touch it again.
        if (!m_connections.contains(connection))
            return;
    }
}

void FakeFileServer::reply(Connection *connection, const EkFileMessage &message)
{
    connection->socket->write(connection->packager->pack(message.encode()));
}

bool FakeFileServer::push(const QString &cid, int loadType, const EkFileMessage &message)
{
    return pushPayload(cid, loadType, message.encode());
}

// The payload may be malformed but is still framed by the connection's packager. Returns false,
// sending nothing, when that side has no live connection.
bool FakeFileServer::pushPayload(const QString &cid, int loadType, const QByteArray &payload)
{
    Connection *connection = find(cid, loadType);
    if (!connection)
        return false;
    connection->socket->write(connection->packager->pack(payload));
    return true;
}

FakeFileServer::Connection *FakeFileServer::find(const QString &cid, int loadType) const
{
    // Closed connections stay listed until clear(), so the search runs newest first and checks the
    // state: after a reconnect under the same session id, the new link is found.
    for (auto it = m_connections.crbegin(); it != m_connections.crend(); ++it) {
        Connection *connection = *it;
        if (connection->cid == cid && connection->loadType == loadType
            && connection->socket->state() == QAbstractSocket::ConnectedState)
            return connection;
    }
    return nullptr;
}

FakeFileServer::Connection *FakeFileServer::partner(const Connection *connection) const
{
    return find(connection->cid, connection->loadType == 1 ? 2 : 1);
}

// Matches the id and side copied when each message came, so messages from closed connections count
// too.
QList<int> FakeFileServer::actions(const QString &cid, int loadType) const
{
    QList<int> list;
    for (const Received &item : m_received)
        if (item.cid == cid && item.loadType == loadType)
            list.append(item.message.action());
    return list;
}

QList<EkFileMessage> FakeFileServer::messages(const QString &cid, int loadType, int action) const
{
    QList<EkFileMessage> list;
    for (const Received &item : m_received)
        if (item.cid == cid && item.loadType == loadType && item.message.action() == action)
            list.append(item.message);
    return list;
}

// Counts bytes as sent, so a chunk sent twice is counted twice.
qint64 FakeFileServer::dataBytes(const QString &cid, int loadType, int action) const
{
    qint64 total = 0;
    for (const EkFileMessage &message : messages(cid, loadType, action))
        total += message.data().size();
    return total;
}

void FakeFileServer::releaseUploadAnswer()
{
    // Also ends the holding, so later uploads are answered at once.
    holdUploadAnswer = false;
    if (m_heldUpload)
        answerUpload(m_heldUpload);
    m_heldUpload = nullptr;
}

// Reads uploadStartPos at the time of answering, while the kept prefix was cut when the request
// came; the field must not change while an answer is held.
void FakeFileServer::answerUpload(Connection *connection)
{
    reply(connection,
        EkFileMessage(ActionUpload,
            { { QStringLiteral("error"), 0 }, { QStringLiteral("cid"), QStringLiteral("srv-") + connection->cid },
                { QStringLiteral("startPos"), uploadStartPos } }));
}

void FakeFileServer::serveDownload(Connection *connection, qint64 startPos)
{
    const QByteArray bytes = files.value(connection->remoteName);
    int packid = 0;
    for (qint64 position = startPos; position < bytes.size(); position += EkFileMessage::ChunkSize) {
        // Tested before packid grows, so a value of 2 sends chunks 1 and 2 and closes on the third
        // pass; 0 closes before any data. disconnectFromHost() lets chunks already written go out
        // first.
        if (cutDownloadAfterChunks >= 0 && packid == cutDownloadAfterChunks) {
            connection->socket->disconnectFromHost();
            return;
        }
        ++packid;
        const QByteArray chunk = bytes.mid(int(position), EkFileMessage::ChunkSize);
        // A finish of 0 marks the last chunk: two and a half chunks of data go out as packid 1, 2,
        // 3 with finish 1, 1, 0. A start at or past the end sends nothing.
        const bool last = position + chunk.size() >= bytes.size();
        reply(connection,
            EkFileMessage(ActionDownloadData,
                { { QStringLiteral("cid"), QStringLiteral("srv-") + connection->cid },
                    { QStringLiteral("packid"), packid }, { QStringLiteral("finish"), last ? 0 : 1 } },
                chunk));
    }
}

void FakeFileServer::sendDirectLinkTo(Connection *sender, Connection *receiver)
{
    // The p2p addresses are those each side stated at login; the ext ones are what this server
    // sees as the socket's peer. Both sides get the same message.
    const QJsonObject addresses { { QStringLiteral("sendp2pip"), sender->sendIp },
        { QStringLiteral("sendp2pport"), sender->sendPort }, { QStringLiteral("recvp2pip"), receiver->recvIp },
        { QStringLiteral("recvp2pport"), receiver->recvPort },
        { QStringLiteral("extsendip"), sender->socket->peerAddress().toString() },
        { QStringLiteral("extsendport"), int(sender->socket->peerPort()) },
        { QStringLiteral("extrecvip"), receiver->socket->peerAddress().toString() },
        { QStringLiteral("extrecvport"), int(receiver->socket->peerPort()) } };
    const EkFileMessage message(ActionDirectLink, addresses);
    reply(sender, message);
    reply(receiver, message);
}

void FakeFileServer::handle(Connection *connection, const EkFileMessage &message)
{
    const int action = message.action();
    // Done before the message is logged, so that the login itself is recorded under its own
    // session id and side.
    if (action == ActionLogin) {
        connection->cid = message.text(QStringLiteral("sessionid"));
        connection->loadType = int(message.number(QStringLiteral("loadType")));
        connection->transType = int(message.number(QStringLiteral("filetrantype")));
        connection->sendIp = message.text(QStringLiteral("sendp2pip"));
        connection->sendPort = int(message.number(QStringLiteral("sendp2pport")));
        connection->recvIp = message.text(QStringLiteral("recvp2pip"));
        connection->recvPort = int(message.number(QStringLiteral("recvp2pport")));
    }
    const Received item { connection->id, connection->cid, connection->loadType, message };
    m_received.append(item);
    emit messageReceived(item);
    switch (action) {
    case ActionLogin: {
        reply(connection,
            EkFileMessage(
                ActionLogin, { { QStringLiteral("error"), 0 }, { QStringLiteral("servertime"), kServerTime } }));
        // The first side to log in finds no partner; the second one's login sends the addresses to
        // both, after its login answer. The paired flags stop a repeated login from sending them
        // again.
        Connection *other = connection->transType != 2 ? partner(connection) : nullptr;
        if (other && sendDirectLink && !connection->paired) {
            connection->paired = other->paired = true;
            sendDirectLinkTo(
                connection->loadType == 1 ? connection : other, connection->loadType == 1 ? other : connection);
        }
        break;
    }
    case ActionLogout:
        reply(connection,
            EkFileMessage(
                ActionLogout, { { QStringLiteral("error"), 0 }, { QStringLiteral("servertime"), kLogoutTime } }));
        break;
    case ActionAsk:
        // Download requests carry no name here: they use the one remembered from this step on the
        // same connection.
        connection->remoteName = message.text(QStringLiteral("remoteName"));
        reply(connection,
            EkFileMessage(ActionAsk, { { QStringLiteral("error"), files.contains(connection->remoteName) ? 0 : 1 } }));
        break;
    case ActionUpload:
        connection->remoteName = message.text(QStringLiteral("remoteName"));
        // Keeps the stored prefix for a resumed upload. With 10 bytes stored and uploadStartPos
        // "4", 4 are kept, and a 6-byte chunk is then answered with startPos "10".
        connection->upload = files.value(connection->remoteName).left(uploadStartPos.toInt());
        if (holdUploadAnswer)
            m_heldUpload = connection;
        else
            answerUpload(connection);
        break;
    case ActionUploadData: {
        connection->upload.append(message.data());
        // The stored file is replaced only at the last chunk, so a broken-off upload leaves the
        // earlier content in place.
        if (message.number(QStringLiteral("finish")) == 0)
            files.insert(connection->remoteName, connection->upload);
        reply(connection,
            EkFileMessage(ActionUploadData,
                { { QStringLiteral("error"), 0 },
                    { QStringLiteral("startPos"), QString::number(connection->upload.size()) } }));
        break;
    }
    // Gives only the size; the data follows once the client asks with ActionDownloadData and a
    // start position.
    case ActionDownload: {
        const bool stored = files.contains(connection->remoteName);
        reply(connection,
            EkFileMessage(ActionDownload,
                { { QStringLiteral("error"), stored ? 0 : 1 },
                    { QStringLiteral("cid"), QStringLiteral("srv-") + connection->cid },
                    { QStringLiteral("totalSize"), QString::number(files.value(connection->remoteName).size()) } }));
        break;
    }
    case ActionDownloadData:
        serveDownload(connection, message.number(QStringLiteral("startPos")));
        break;
    case ActionCancel:
        reply(connection, EkFileMessage(ActionCancel, { { QStringLiteral("servertime"), kServerTime } }));
        break;
    case ActionOnlineConnect: {
        const EkFileMessage pass(ActionOnlineConnect,
            { { QStringLiteral("cid"), connection->cid }, { QStringLiteral("error"), 0 },
                { QStringLiteral("wait"), message.flag(QStringLiteral("wait")) } });
        reply(connection, pass);
        if (Connection *other = partner(connection))
            reply(other, pass);
        break;
    }
    case ActionOnlineTransfer:
    case ActionOnlineData:
    case ActionOnlineLogout:
        // Only a message with data counts as the chunk to lose. It is already logged as received,
        // and resetting the field lets a resend of the same packid through.
        if (action == ActionOnlineData && !message.data().isEmpty()
            && message.number(QStringLiteral("packid")) == dropRelayedPackid) {
            dropRelayedPackid = -1;
            break;
        }
        // Relayed unchanged, with no answer to the sender; without a live partner it goes nowhere.
        if (Connection *other = partner(connection))
            reply(other, message);
        break;
    default:
        break;
    }
}

/*
 * Accepts file connections on the local machine, keeps a session object for each, and relays the
 * messages of an online transfer between its sender and receiver. The two sides meet in a pair
 * found by organisation and session id. A message from one side runs through relay(), where the
 * fault switches may hold it, and then deliver(), which sends it or queues it for a side that is
 * absent. A session that ends goes through forget(), which must take its pointer out of the pairs
 * and upload claims before the object is deleted.
 */
#include "devfileserver.h"

#include "devfilesession.h"
#include "ekfiletranstypes.h"

#include <QFileInfo>
#include <QTcpSocket>

#include <iterator>
#include <utility>

namespace {

const int kOnlineConnect = EKSDK_NAMESPACE::ActionOnlineConnect;
const int kDirectLink = EKSDK_NAMESPACE::ActionDirectLink;
const int kOnlineTransfer = EKSDK_NAMESPACE::ActionOnlineTransfer;
const int kOnlineData = EKSDK_NAMESPACE::ActionOnlineData;
// Messages kept for a side of an online transfer that has not logged in yet.
const int kMaxQueued = 256;

} // namespace

DevFileServer::DevFileServer(DevState &state, const QString &dataFolder, quint16 port, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_store(dataFolder)
    , m_requestedPort(port)
{
    // Connections are accepted only after listen() has succeeded.
    connect(&m_listener, &QTcpServer::newConnection, this, &DevFileServer::acceptConnections);
}

DevFileServer::~DevFileServer()
{
    // The sessions call back into the server while they go.
    const QList<DevFileSession *> sessions = std::exchange(m_sessions, {});
    // The pairs and claims hold plain session pointers, so they are emptied before the sessions
    // are deleted. With m_sessions already empty, forget() returns at its first test if a dying
    // session still reports itself closed.
    m_pairs.clear();
    m_uploads.clear();
    qDeleteAll(sessions);
}

bool DevFileServer::listen(QString *error)
{
    // Binds to the loopback address, so other machines cannot connect. A requested port of 0 lets
    // the system choose one.
    if (m_listener.listen(QHostAddress::LocalHost, m_requestedPort))
        return true;
    *error = QStringLiteral("file port %1: %2").arg(m_requestedPort).arg(m_listener.errorString());
    return false;
}

void DevFileServer::acceptConnections()
{
    // One newConnection signal can stand for several waiting sockets, so the loop runs until none
    // is pending.
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        auto *session = new DevFileSession(*this, socket, m_nextSessionId++);
        connect(session, &DevFileSession::closed, this, &DevFileServer::forget);
        m_sessions.append(session);
        DevFileSession::log(QStringLiteral("file open %1 session=%2").arg(session->origin()).arg(session->id()));
    }
}

void DevFileServer::forget(DevFileSession *session)
{
    // A session can arrive here twice, from its closed signal and from dropSessions(). Removing it
    // from the list first makes the second call do nothing.
    if (!m_sessions.removeOne(session))
        return;
    leaveOnline(session);
    // A connection lost in mid-upload gives its names back here, so another session can claim
    // them. erase() returns the next iterator, so the loop advances by itself in that case.
    for (auto it = m_uploads.begin(); it != m_uploads.end();)
        it = it.value() == session ? m_uploads.erase(it) : std::next(it);
    DevFileSession::log(QStringLiteral("file closed session=%1").arg(session->id()));
    // Deletion is deferred because this may be running inside a signal of that same session.
    session->deleteLater();
}

QJsonObject DevFileServer::dropSessions()
{
    // The loop works on a copy because forget() takes entries out of m_sessions. The copy also
    // keeps the count for the answer.
    const QList<DevFileSession *> sessions = m_sessions;
    for (DevFileSession *session : sessions) {
        DevFileSession::log(QStringLiteral("file drop %1").arg(session->origin()));
        session->close();
        forget(session);
    }
    return { { QStringLiteral("fileDropped"), sessions.size() } };
}

QJsonObject DevFileServer::storedFile(const QString &arguments)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const quint32 orgId = words.value(0).toUInt(&ok);
    // The name is checked before it becomes part of a path. A name containing a space splits into
    // more words and is refused.
    if (words.size() != 2 || !ok || !DevFileStore::isValidName(words.at(1)))
        return { { QStringLiteral("error"), QStringLiteral("expects <orgid> <name>") } };
    const QString path = m_store.completePath(orgId, words.at(1));
    const QFileInfo info(path);
    // A missing file reports size 0 just as an empty one does, so "exists" is what tells them
    // apart.
    return { { QStringLiteral("exists"), info.isFile() },
        { QStringLiteral("size"), double(info.isFile() ? info.size() : 0) },
        { QStringLiteral("md5"), m_store.md5Of(orgId, words.at(1)) } };
}

bool DevFileServer::claimUpload(quint32 orgId, const QString &name, DevFileSession *session)
{
    const QString key = QStringLiteral("%1/%2").arg(orgId).arg(name);
    DevFileSession *holder = m_uploads.value(key);
    // The holder may claim its name again. Another session is refused until the name is released
    // or the holder is forgotten.
    if (holder && holder != session)
        return false;
    m_uploads.insert(key, session);
    return true;
}

void DevFileServer::releaseUpload(quint32 orgId, const QString &name, DevFileSession *session)
{
    const QString key = QStringLiteral("%1/%2").arg(orgId).arg(name);
    // Only the holder can release a name, so a session whose claim was refused cannot free it for
    // others.
    if (m_uploads.value(key) == session)
        m_uploads.remove(key);
}

QString DevFileServer::pairKey(const DevFileSession *session)
{
    // Organisation 7 with session id "abc" gives "7/abc", which keeps equal ids of two
    // organisations apart. The key is worked out anew at each use, so both values must stay the
    // same while the session is in a pair.
    return QStringLiteral("%1/%2").arg(session->orgId()).arg(session->sessionId());
}

int DevFileServer::sideOf(const DevFileSession *session)
{
    // Load type 1 is the sender, side 0, and other values count as the receiver, side 1. The
    // opposite side is therefore 1 - side.
    return session->loadType() == 1 ? 0 : 1;
}

void DevFileServer::joinOnline(DevFileSession *session)
{
    Pair &pair = m_pairs[pairKey(session)];
    const int side = sideOf(session);
    DevFileSession *replaced = pair.sides[side];
    // A replaced session is not closed here. It loses its slot, and relay() refuses what it sends
    // from then on.
    if (replaced && replaced != session)
        DevFileSession::log(
            QStringLiteral("file online session=%1 replaces session=%2").arg(session->id()).arg(replaced->id()));
    pair.sides[side] = session;
    DevFileSession::log(QStringLiteral("file online %1 session=%2 cid=%3")
                            .arg(side == 0 ? QStringLiteral("sender") : QStringLiteral("receiver"))
                            .arg(session->id())
                            .arg(session->sessionId()));
    // The slot has to be filled before this loop, or deliver() would put the messages back in the
    // queue. They go out in the order they came.
    for (const Queued &queued : std::exchange(pair.queued[side], {}))
        deliver(pair, side, queued.json, queued.data);
    // Whichever side logs in second brings the offer. When the link is tied to an entry ask,
    // directAtEntryAsk() makes the offer instead.
    if (pair.sides[1 - side] && pair.sides[1 - side]->loggedIn() && m_faults.directAtEntry() < 0)
        offerDirectLink(pair);
}

void DevFileServer::leaveOnline(DevFileSession *session)
{
    // Sessions that have not logged in and those of transfer type 2 are left out of the pair
    // clean-up.
    if (!session->loggedIn() || session->transferType() == 2)
        return;
    const auto found = m_pairs.find(pairKey(session));
    if (found == m_pairs.end())
        return;
    Pair &pair = *found;
    const int side = sideOf(session);
    // A replaced session that leaves late must not clear the slot of the newer one.
    if (pair.sides[side] == session)
        pair.sides[side] = nullptr;
    // The side the held messages were meant for is leaving the server. If its slot is now empty,
    // deliver() queues them for its next log-in; if a newer session has the slot, they go there at
    // once.
    if (side == pair.acrossSwitchTo) {
        pair.acrossSwitchTo = -1;
        for (const Queued &held : std::exchange(pair.heldAcrossSwitch, {}))
            deliver(pair, side, held.json, held.data);
    }
    // The pair lives while one side is still present, so its queue can wait for the other. Once
    // both are gone its queues and counters go too, and a later log-in with the same key starts
    // from zero.
    if (!pair.sides[0] && !pair.sides[1])
        m_pairs.erase(found);
}

void DevFileServer::relay(DevFileSession *from, const QJsonObject &json, const QByteArray &data)
{
    const auto found = m_pairs.find(pairKey(from));
    const int side = sideOf(from);
    if (found == m_pairs.end() || found->sides[side] != from) {
        DevFileSession::log(
            QStringLiteral("file relay from session=%1 refused: replaced by a newer log-in").arg(from->id()));
        return;
    }
    Pair &pair = *found;
    // The entry ask switch looks first, so a message it takes is neither counted nor held by
    // keepBack().
    if (directAtEntryAsk(pair, side, json, data))
        return;
    if (json.value(QStringLiteral("action")).toInt() != kOnlineConnect) {
        if (!keepBack(pair, side, json, data))
            deliver(pair, 1 - side, json, data);
        return;
    }
    // The online connect goes to both sides, with what the clients read of it.
    QJsonObject accepted { { QStringLiteral("action"), kOnlineConnect },
        { QStringLiteral("cid"), json.value(QStringLiteral("cid")) },
        { QStringLiteral("error"), json.value(QStringLiteral("error")).toInt() },
        { QStringLiteral("wait"), json.value(QStringLiteral("wait")).toBool() } };
    // A forced error overrides the one in the message, and both sides see it.
    if (const int forced = m_faults.errorFor(kOnlineConnect))
        accepted.insert(QStringLiteral("error"), forced);
    if (m_faults.noCid())
        accepted.remove(QStringLiteral("cid"));
    deliver(pair, side, accepted, QByteArray());
    deliver(pair, 1 - side, accepted, QByteArray());
}

QJsonObject DevFileServer::setRelayHold(const QString &arguments)
{
    const QJsonObject state = m_faults.setRelayHold(arguments);
    // The switch is already updated here, so a new limit keeps the held data waiting and only
    // "off" lets it go. Held data comes from the sender, so it goes to side 1, and it counts as
    // relayed from this moment.
    if (m_faults.relayHoldAfter() < 0) {
        for (Pair &pair : m_pairs) {
            for (const Queued &kept : std::exchange(pair.held, {})) {
                pair.relayedData += kept.data.size();
                deliver(pair, 1, kept.json, kept.data);
            }
        }
    }
    // Reading resumes after the held data has gone out, so older data stays ahead of newer. Going
    // from "N stall" to "N" also resumes reading, while what is held stays held.
    if (!m_faults.relayHoldStalls()) {
        for (DevFileSession *session : qAsConst(m_sessions))
            session->setReading(true);
    }
    return state;
}

QJsonObject DevFileServer::relayedData() const
{
    qint64 relayed = 0, held = 0;
    // The sums cover the pairs that exist now, so a transfer that both sides have left no longer
    // counts.
    for (const Pair &pair : m_pairs) {
        relayed += pair.relayedData;
        for (const Queued &kept : pair.held)
            held += kept.data.size();
    }
    return { { QStringLiteral("relayed"), double(relayed) }, { QStringLiteral("held"), double(held) } };
}

// The sender's file data past the hold's limit waits, in order, until the hold is switched off.
bool DevFileServer::keepBack(Pair &pair, int side, const QJsonObject &json, const QByteArray &data)
{
    // Only file data from the sender is counted or held. Empty data messages and the receiver's
    // messages pass straight through.
    if (side != 0 || data.isEmpty() || json.value(QStringLiteral("action")).toInt() != kOnlineData)
        return false;
    const qint64 limit = m_faults.relayHoldAfter();
    // The test uses the bytes passed before this message, so the one that crosses the limit still
    // goes through whole. With a limit of 1000 and messages of 600 bytes, the first two pass (0
    // and 600 are below 1000), the count becomes 1200 and the third is held.
    if (limit < 0 || pair.relayedData < limit) {
        pair.relayedData += data.size();
        return false;
    }
    pair.held.append({ json, data });
    DevFileSession::log(QStringLiteral("file relay action=%1 data=%2 held").arg(kOnlineData).arg(data.size()));
    if (m_faults.relayHoldStalls() && pair.sides[0])
        pair.sides[0]->setReading(false);
    return true;
}

// With the direct link offered at an entry ask of the receiver: the ask goes on, the link is
// offered once the sender's answer is here, and what the sender sends until the receiver leaves
// the server is passed on only then. With the ask kept, the link is offered at once and the ask
// itself, with what the receiver sends after it, is passed on only as the sender leaves.
bool DevFileServer::directAtEntryAsk(Pair &pair, int side, const QJsonObject &json, const QByteArray &data)
{
    const int action = json.value(QStringLiteral("action")).toInt();
    // While a switch is under way, messages bound for the side that is to leave are held. The
    // first one held triggers the offer, so the link is offered once.
    if (pair.acrossSwitchTo == 1 - side) {
        pair.heldAcrossSwitch.append({ json, data });
        DevFileSession::log(QStringLiteral("file relay action=%1 held across the switch").arg(action));
        if (pair.heldAcrossSwitch.size() == 1)
            offerDirectLink(pair);
        return true;
    }
    // The count goes up only for the receiver's transfer asks while the switch is set, because the
    // earlier tests stop the evaluation. With a setting of 2 the first ask counts 1 and is relayed
    // as usual, and the second matches.
    if (side != 1 || action != kOnlineTransfer || m_faults.directAtEntry() < 1
        || ++pair.entryAsks != m_faults.directAtEntry())
        return false;
    if (m_faults.directAtEntryKeepsAsk()) {
        // The ask comes from side 1, so setting 0 makes the nested call take the branch above: it
        // holds the ask as the first message and offers the link at once.
        pair.acrossSwitchTo = 0;
        return directAtEntryAsk(pair, side, json, data);
    }
    // The ask is delivered before the hold begins. After that the sender's answer is the first
    // message held, and it brings the offer.
    deliver(pair, 0, json, data);
    pair.acrossSwitchTo = 1;
    return true;
}

void DevFileServer::deliver(Pair &pair, int side, const QJsonObject &json, const QByteArray &data)
{
    const int action = json.value(QStringLiteral("action")).toInt();
    DevFileSession *target = pair.sides[side];
    if (!target) {
        // At the limit the new message is dropped and the earlier ones stay, so the absent side
        // still gets the start of the exchange in order.
        if (pair.queued[side].size() >= kMaxQueued) {
            DevFileSession::log(
                QStringLiteral("file relay action=%1 dropped: too many kept for the absent side").arg(action));
            return;
        }
        pair.queued[side].append({ json, data });
        DevFileSession::log(QStringLiteral("file relay action=%1 kept until the %2 logs in")
                                .arg(action)
                                .arg(side == 0 ? QStringLiteral("sender") : QStringLiteral("receiver")));
        return;
    }
    DevFileSession::log(
        QStringLiteral("file relay action=%1 data=%2 to session=%3").arg(action).arg(data.size()).arg(target->id()));
    target->send(json, data);
}

// Both clients learn each other's addresses: the ones they reported, and the ones seen here.
void DevFileServer::offerDirectLink(Pair &pair)
{
    DevFileSession *sender = pair.sides[0];
    DevFileSession *receiver = pair.sides[1];
    // The offer needs transfer type 0 on both sides. Without it nothing is sent and the two
    // clients go on through the relay.
    if (!m_faults.direct() || sender->transferType() != 0 || receiver->transferType() != 0)
        return;
    const QJsonObject link { { QStringLiteral("action"), kDirectLink },
        { QStringLiteral("sendp2pip"), sender->intranetAddress() },
        { QStringLiteral("sendp2pport"), sender->intranetPort() },
        { QStringLiteral("recvp2pip"), receiver->intranetAddress() },
        { QStringLiteral("recvp2pport"), receiver->intranetPort() },
        { QStringLiteral("extsendip"), sender->peerAddress() }, { QStringLiteral("extsendport"), sender->peerPort() },
        { QStringLiteral("extrecvip"), receiver->peerAddress() },
        { QStringLiteral("extrecvport"), receiver->peerPort() } };
    DevFileSession::log(QStringLiteral("file direct link offered cid=%1 sessions=%2,%3")
                            .arg(sender->sessionId())
                            .arg(sender->id())
                            .arg(receiver->id()));
    // Both sides get the same object, and the key names tell a client which addresses belong to
    // the other one.
    sender->send(link);
    receiver->send(link);
}

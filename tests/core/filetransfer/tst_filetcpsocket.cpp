/*
 * Tests one FileTcpSocket at a time through real sockets on the loopback address: its direct link
 * to a peer, its errors, the delivery of answers and the order of uploaded chunks. Messages go in
 * by sendData or sendFrame, and what comes back reaches a Listener that records it. One fake file
 * server serves the whole run; its host and port stand in DataManager, where a connection finds
 * its destination. A test that points the port elsewhere therefore sets it back at its end.
 */
#include "ekfilemessage.h"
#include "ekfiletranstypes.h"
#include "ekpackager.h"
#include "ektest.h"
#include "ektimings.h"
#include "fakefileserver.h"
#include "filetcpsocket.h"
#include "i_filenetwork.h"
#include "sdkdatamanager.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>

using namespace EKSDK_NAMESPACE;

namespace {
// An upper limit in milliseconds; the waits end as soon as their condition holds.
const int kWait = 10000;

class Listener : public I_FileNetWork
{
public:
    void onFileReceive(QJsonObject json, QByteArray, FileTcpSocket *) override { received.append(json); }
    void onFileError(QAbstractSocket::SocketError, FileTcpSocket *) override { }
    void onBytesProgress(int, long long) override { }
    // The return value decides the way: true keeps the answer here, false makes the link hand over
    // the same message as a JSON object through onFileReceive. startPos is recorded as text
    // because the usual message carries it so, which lets a record be compared directly with the
    // sent fields.
    bool onChunkAnswer(const EkFileMessage::ChunkAnswer &answer, FileTcpSocket *) override
    {
        if (takesAnswers)
            answers.append({ { "cid", QString(answer.cid) }, { "error", answer.error },
                { "startPos", QString::number(answer.startPos) } });
        return takesAnswers;
    }
    QList<QJsonObject> received;
    bool takesAnswers = false;
    QList<QJsonObject> answers; // chunk answers taken without a JSON object
};

// The far side of a direct link, as a test drives it.
class Peer : public QObject
{
public:
    explicit Peer(const QString &bindAddress)
    {
        if (!bindAddress.isEmpty())
            socket.bind(QHostAddress(bindAddress), 0);
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            packager.appendData(socket.readAll());
            // One read may bring part of a frame or several frames. A null result means that no
            // whole frame is left and ends the loop; an empty but non-null one is passed over and
            // the loop goes on, so isNull and isEmpty must not be swapped.
            for (QByteArray payload = packager.unpack(); !payload.isNull(); payload = packager.unpack())
                if (!payload.isEmpty())
                    received.append(EkFileMessage::decode(payload));
        });
    }
    void send(const EkFileMessage &message) { socket.write(packager.pack(message.encode())); }

    QTcpSocket socket;
    EkPackager packager;
    QList<EkFileMessage> received;
};
} // namespace

class TestFileTcpSocket : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void directLinkTakesOnlyTheAnnouncedPeer_data();
    void directLinkTakesOnlyTheAnnouncedPeer();
    void unreachableFileServerReportsNetworkDown();
    void answersReachTheListener_data();
    void answersReachTheListener();
    void uploadChunksArriveInOrderPastFullBuffers();

private:
    FakeFileServer *m_server = nullptr;
    // Counts up over the rows, so each gets a session id of its own; the shared server finds
    // messages by that id and would otherwise mix up the rows.
    int m_cid = 0;
};

void TestFileTcpSocket::initTestCase()
{
    EkTimings::setScale(0.5);
    m_server = new FakeFileServer(this);
    DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
    DataManager::getInstance()->fileServerPort = m_server->port();
}

void TestFileTcpSocket::directLinkTakesOnlyTheAnnouncedPeer_data()
{
    QTest::addColumn<QString>("peerAddress"); // the address the peer connects from
    QTest::addColumn<QString>("greeting"); // "right", "other" (another session id), "data", "none"
    QTest::addColumn<bool>("taken");
    QTest::newRow("announced peer greets") << "127.0.0.1"
                                           << "right" << true;
    QTest::newRow("stranger address") << "127.0.0.2"
                                      << "right" << false;
    QTest::newRow("another session id") << "127.0.0.1"
                                        << "other" << false;
    QTest::newRow("data before the greeting") << "127.0.0.1"
                                              << "data" << false;
    QTest::newRow("no greeting") << "127.0.0.1"
                                 << "none" << false;
}

// The side logs in (so its direct link listens on the port of its server connection), learns the
// peer's address 127.0.0.1, and is then reached by a connection as the row gives it.
void TestFileTcpSocket::directLinkTakesOnlyTheAnnouncedPeer()
{
    QFETCH(QString, peerAddress);
    QFETCH(QString, greeting);
    QFETCH(bool, taken);
    const QString cid = QStringLiteral("p2p-%1").arg(++m_cid);
    Listener listener;
    FileTcpSocket connection(nullptr, &listener);
    QSignalSpy linked(&connection, &FileTcpSocket::signal_p2pConnected);
    connection.sendData(
        EkFileMessage(ActionLogin, { { "sessionid", cid }, { "loadType", 2 }, { "filetrantype", 0 } }).encode());
    QVERIFY(EkTest::waitUntil([&] { return !m_server->messages(cid, 2, ActionLogin).isEmpty(); }, kWait));
    // The link itself adds recvp2pport to the log-in, with the local port of its server
    // connection; the peer needs it to know where to connect.
    const quint16 localPort = quint16(m_server->messages(cid, 2, ActionLogin).value(0).number("recvp2pport"));
    QVERIFY(localPort != 0);
    // The announced port is 1, while the peer comes from a port the system chose, so the address
    // decides and not the port.
    connection.setP2PAddressData({ { "intranetip", "127.0.0.1" }, { "intranetport", 1 } });
    connection.startP2PConnect(false);

    Peer peer(peerAddress);
    peer.socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), localPort);
    QVERIFY(peer.socket.waitForConnected(kWait));
    // A proper greeting is a heartbeat with the right session id and send 1. The value none
    // matches no branch, so that peer connects and stays silent.
    if (greeting == "right" || greeting == "other")
        peer.send(
            EkFileMessage(ActionHeartbeat, { { "cid", greeting == "right" ? cid : "p2p-foreign" }, { "send", 1 } }));
    else if (greeting == "data")
        peer.send(EkFileMessage(ActionOnlineData, { { "cid", cid }, { "startPos", 0 }, { "finish", 0 } }, "xyz"));

    if (taken) {
        QVERIFY(linked.wait(kWait));
        QVERIFY(connection.getP2PSocketConnected());
        QVERIFY(EkTest::waitUntil([&] { return peer.received.size() >= 2; }, kWait));
        // The link sends two heartbeats, the first with send 1 and the second with send 0. Whole
        // objects are compared, so an extra field would fail too.
        QCOMPARE(peer.received[0].json(), (QJsonObject { { "action", 16 }, { "cid", cid }, { "send", 1 } }));
        QCOMPARE(peer.received[1].json(), (QJsonObject { { "action", 16 }, { "cid", cid }, { "send", 0 } }));
        // From now on the peer's messages reach the listener.
        peer.send(EkFileMessage(ActionOnlineData, { { "cid", cid }, { "startPos", "0" } }));
        QVERIFY(EkTest::waitUntil(
            [&] {
                return !listener.received.isEmpty()
                    && listener.received.last().value("action").toInt() == ActionOnlineData;
            },
            kWait));
    } else {
        // The link has to hang up by itself, on a silent peer as well. The loop below makes sure
        // that data sent without a greeting was not passed on before that.
        QVERIFY(EkTest::waitUntil([&] { return peer.socket.state() == QAbstractSocket::UnconnectedState; }, kWait));
        QCOMPARE(linked.count(), 0);
        QVERIFY(!connection.getP2PSocketConnected());
        for (const QJsonObject &json : qAsConst(listener.received))
            QVERIFY(json.value("action").toInt() != ActionOnlineData);
    }
}

void TestFileTcpSocket::unreachableFileServerReportsNetworkDown()
{
    // Listening and closing again yields a port that was free a moment ago and has no listener, so
    // the connection attempt is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const quint16 port = closed.serverPort();
    closed.close();
    DataManager::getInstance()->fileServerPort = port;
    Listener listener;
    FileTcpSocket connection(nullptr, &listener);
    connection.sendData(EkFileMessage(ActionLogin, { { "sessionid", "nowhere" }, { "loadType", 1 } }).encode());
    QVERIFY(EkTest::waitUntil([&] { return !listener.received.isEmpty(); }, kWait));
    QCOMPARE(
        listener.received.first(), (QJsonObject { { "action", ActionLocalError }, { "error", ResultNetworkDown } }));
    DataManager::getInstance()->fileServerPort = m_server->port();
}

void TestFileTcpSocket::answersReachTheListener_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("takesAnswers");
    QTest::addColumn<QString>("way"); // "answer", "json" or "refused"
    QTest::addColumn<QJsonObject>("expected");

    // These three fields are what Listener records, so rows with the way "answer" are compared
    // with them alone. Rows with the way "json" expect json() of the whole message, which also
    // carries the action.
    const QJsonObject answer { { "cid", "srv-1" }, { "error", 0 }, { "startPos", "64000" } };
    const QJsonObject refusal { { "cid", "srv-1" }, { "error", 13 }, { "startPos", "0" } };
    const QByteArray answerBytes = EkFileMessage(ActionUploadData, answer).encode();
    QTest::newRow("a chunk's answer") << answerBytes << true << "answer" << answer;
    QTest::newRow("a chunk's refusal") << EkFileMessage(ActionUploadData, refusal).encode() << true << "answer"
                                       << refusal;
    QTest::newRow("a chunk's answer the listener leaves")
        << answerBytes << false << "json" << EkFileMessage(ActionUploadData, answer).json();
    // startPos as a number instead of text is enough to leave the short way, even with a listener
    // that takes answers.
    const QJsonObject numberPosition { { "cid", "srv-1" }, { "error", 0 }, { "startPos", 64000 } };
    QTest::newRow("another shape of answer") << EkFileMessage(ActionUploadData, numberPosition).encode() << true
                                             << "json" << EkFileMessage(ActionUploadData, numberPosition).json();
    const QByteArray cut = "{\"action\":4,\"cid\":\"srv-1\",\"error\":0,\"startPos\":\"1\"";
    // Built by hand to get an object without its closing brace. The payload is a length of two
    // bytes, low byte first, the JSON text and two zero bytes: here 50 is stored as 0x32 0x00 and
    // the whole has 54 bytes. The length is right, so only the missing brace makes it malformed.
    QByteArray cutPayload(2, '\0');
    qToLittleEndian<quint16>(quint16(cut.size()), cutPayload.data());
    cutPayload += cut + QByteArray(2, '\0');
    QTest::newRow("a malformed answer") << cutPayload << true << "refused"
                                        << QJsonObject { { "action", ActionLocalError }, { "error", 21 } };
}

// Through the receive path of the server link: an upload chunk's answer in its usual shape reaches
// a listener that takes it without a JSON object; any other shape comes as a JSON object, and a
// malformed one as the link's own error.
void TestFileTcpSocket::answersReachTheListener()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, takesAnswers);
    QFETCH(QString, way);
    QFETCH(QJsonObject, expected);
    const QString cid = QStringLiteral("answers-%1").arg(++m_cid);
    Listener listener;
    listener.takesAnswers = takesAnswers;
    FileTcpSocket connection(nullptr, &listener);
    connection.sendData(EkFileMessage(ActionLogin, { { "sessionid", cid }, { "loadType", 1 } }).encode());
    // The link's own errors (a loaded machine may leave the log-in unanswered past the receive
    // watch) may come in between; what is looked for is the message itself.
    const auto receivedAction = [&](int action) {
        return std::any_of(listener.received.cbegin(), listener.received.cend(),
            [action](const QJsonObject &json) { return json.value("action").toInt(-1) == action; });
    };
    // The log-in answer shows that the connection stands on both sides, so the payload pushed next
    // has a link to go out on.
    QVERIFY(EkTest::waitUntil([&] { return receivedAction(ActionLogin); }, kWait));
    QVERIFY(m_server->pushPayload(cid, 1, payload));
    if (way == "answer") {
        QVERIFY(EkTest::waitUntil([&] { return !listener.answers.isEmpty(); }, kWait));
        QCOMPARE(listener.answers, QList<QJsonObject> { expected });
        // An answer taken by the listener must not come a second time as JSON.
        QVERIFY(!receivedAction(ActionUploadData));
    } else {
        QVERIFY(EkTest::waitUntil([&] { return listener.received.contains(expected); }, kWait));
        QVERIFY(listener.answers.isEmpty());
    }
}

// Upload chunks go to the system directly while Qt's write buffer is empty; a file server that
// reads nothing for a while fills the system's buffers, so later chunks are taken in part, then go
// to Qt's buffer, then wait in the queue. Every chunk must arrive whole and in order all the same.
void TestFileTcpSocket::uploadChunksArriveInOrderPastFullBuffers()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    DataManager::getInstance()->fileServerPort = server.serverPort();
    Listener listener;
    FileTcpSocket connection(nullptr, &listener);
    connection.sendData(EkFileMessage(ActionLogin, { { "sessionid", "full-buffers" }, { "loadType", 1 } }).encode());
    QVERIFY(EkTest::waitUntil([&] { return server.hasPendingConnections(); }, kWait));
    QTcpSocket *far = server.nextPendingConnection();
    // A small receive buffer on the far side fills after fewer chunks. Nothing is read from this
    // socket until all chunks are handed over.
    far->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 65536);

    const int chunks = 300; // about 9.6 MB: past the system's buffers and the link's write-ahead
    QList<QByteArray> sent;
    EkPackager packer;
    bool heldByQt = false;
    for (int i = 0; i < chunks; ++i) {
        QByteArray payload(32000, char('a' + i % 26));
        // The letters repeat after 26 chunks, so chunk 0 and chunk 26 would be alike but for the
        // number in front; with it a lost or swapped chunk shows.
        payload.prepend(QByteArray::number(i) + ':');
        sent.append(payload);
        connection.sendFrame(ActionUploadData, packer.pack(payload));
        heldByQt = heldByQt || connection.queueLength() > 0;
    }
    // Without this check the test could pass although no chunk ever waited in the queue, and would
    // prove nothing about that path.
    QVERIFY2(heldByQt, "the system took every chunk: the test did not fill its buffers");

    EkPackager unpacker;
    QList<QByteArray> received;
    const auto readAll = [&] {
        unpacker.appendData(far->readAll());
        for (QByteArray payload = unpacker.unpack(); !payload.isNull(); payload = unpacker.unpack())
            if (!payload.isEmpty())
                received.append(payload);
        // One more than the chunks, for the log-in that went out first; it is taken off below so
        // that both lists line up by index.
        return received.size() >= chunks + 1;
    };
    QVERIFY(EkTest::waitUntil(readAll, 30000));
    QCOMPARE(EkFileMessage::decode(received.takeFirst()).action(), int(ActionLogin));
    QCOMPARE(received.size(), sent.size());
    // Compared one by one, so that a failure names the chunk instead of printing its 32000 bytes.
    for (int i = 0; i < chunks; ++i)
        QVERIFY2(received.at(i) == sent.at(i), qPrintable(QStringLiteral("chunk %1 differs").arg(i)));
    DataManager::getInstance()->fileServerPort = m_server->port();
}

EK_TEST_GUILESS_MAIN(TestFileTcpSocket)
#include "tst_filetcpsocket.moc"

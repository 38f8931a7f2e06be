/*
 * Drives one FileTcpNetwork link against a bare server end in the same process, with shortened
 * timings. A test usually calls sendData on the link, looks at what arrived with next() on the
 * server, and sends an answer back, which the link reports through sigParseData. The end of a
 * connection comes out through sigNetworkTimeOut, whose bool tells the cases apart: false after
 * silence, true after a close by the server. Server and link are made anew for each run, so
 * connections count from 1.
 */
#include "ekfilemessage.h"
#include "ekpackager.h"
#include "ektest.h"
#include "ektimings.h"
#include "filetcpnetwork.h"
#include "filewireserver.h"
#include "transfersession.h"

#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;

namespace {
const QString kSession = QStringLiteral("{pooled-link}");

// The link takes its session id from the sessionid of this message, and its heartbeats carry the
// same id as cid. Of the transfer types used here, 0 and 1 make the link online and 2 does not.
QByteArray login(int transType, int loadType)
{
    return EkFileMessage(ActionLogin,
        { { QStringLiteral("ekid"), QStringLiteral("10001") }, { QStringLiteral("password"), QStringLiteral("pw") },
            { QStringLiteral("platform"), 54 }, { QStringLiteral("sessionid"), kSession },
            { QStringLiteral("orgid"), QStringLiteral("1001") }, { QStringLiteral("filetrantype"), transType },
            { QStringLiteral("loadType"), loadType } })
        .encode();
}

// The number marks a message, so that the server side can tell which one arrived and in what
// order.
QByteArray ask(int number)
{
    return EkFileMessage(ActionAsk, { { QStringLiteral("cid"), kSession }, { QStringLiteral("number"), number } })
        .encode();
}

int numberOf(const FileWireServer::Received &received)
{
    return int(received.message.number(QStringLiteral("number")));
}
} // namespace

// The file-server connection of one worker of the pooled stack, against a bare server end.
class TestFileTcpNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginCarriesTheLocalEndOnlyWhenOnline_data();
    void loginCarriesTheLocalEndOnlyWhenOnline();
    void messagesGoOutOneAtATimeInTheirOrder();
    void idleLinkSendsHeartbeatsWithTheSessionId();
    void silenceAfterTheLastArrivalClosesTheLink();
    void waitForThePeerOutlastsTheWatchUntilTheNextSend();
    void damagedFrameDoesNotHoldBackTheNextOne();
    void closingSendsWhatWaitsExceptFileDataThenConnectsAgain();
    void serverCloseEndsTheTransfer_data();
    void serverCloseEndsTheTransfer();
    void directLinkInUseLeavesTheServerAlone();

private:
    // Members are destroyed in reverse order, the link before the server, which is also the order
    // cleanup() keeps; the link thus does not outlive the server it talks to.
    std::unique_ptr<FileWireServer> m_server;
    std::unique_ptr<FileTcpNetwork> m_link;
};

void TestFileTcpNetwork::initTestCase()
{
    // Heartbeat after 200 ms, silence noticed after 1200 ms.
    EkTimings::setScale(0.1);
}

// The server has to listen first, because its port must be handed to TransferSession before the
// link is made. Qt Test calls this before each data row too, and skips the test for that row when
// a check here fails.
void TestFileTcpNetwork::init()
{
    m_server = std::make_unique<FileWireServer>();
    QVERIFY(m_server->server.isListening());
    TransferSession::useFileServer(m_server->port());
    m_link = std::make_unique<FileTcpNetwork>();
}

void TestFileTcpNetwork::cleanup()
{
    m_link.reset();
    m_server.reset();
}

void TestFileTcpNetwork::loginCarriesTheLocalEndOnlyWhenOnline_data()
{
    QTest::addColumn<int>("transType");
    QTest::addColumn<int>("loadType");
    QTest::addColumn<QString>("ownPair"); // the pair that names the local end; empty: none added
    QTest::addColumn<QString>("otherPair");
    QTest::newRow("through the server") << 2 << 1 << QString() << QString();
    QTest::newRow("online, sending") << 0 << 1 << QStringLiteral("send") << QStringLiteral("recv");
    QTest::newRow("online, receiving") << 1 << 2 << QStringLiteral("recv") << QStringLiteral("send");
}

void TestFileTcpNetwork::loginCarriesTheLocalEndOnlyWhenOnline()
{
    QFETCH(int, transType);
    QFETCH(int, loadType);
    QFETCH(QString, ownPair);
    QFETCH(QString, otherPair);
    const QByteArray sent = login(transType, loadType);
    m_link->sendData(sent);
    const FileWireServer::Received got = m_server->next();
    QCOMPARE(got.message.action(), int(ActionLogin));
    QCOMPARE(m_link->sessionId(), kSession);
    QCOMPARE(m_link->isOnline(), !ownPair.isEmpty());
    // The expectation starts from the message as sent and gains only the four address fields, so
    // comparing whole objects also catches a field lost or added on the way. When sending,
    // sendp2pip and sendp2pport hold the local end, while recvp2pip is empty and recvp2pport is 0.
    QJsonObject expected = EkFileMessage::decode(sent).json();
    if (!ownPair.isEmpty()) {
        // The local end of the connection, as the server sees the client.
        const QTcpSocket *client = m_server->socket();
        expected.insert(ownPair + QStringLiteral("p2pip"), client->peerAddress().toString());
        expected.insert(ownPair + QStringLiteral("p2pport"), int(client->peerPort()));
        expected.insert(otherPair + QStringLiteral("p2pip"), QString());
        expected.insert(otherPair + QStringLiteral("p2pport"), 0);
    }
    QCOMPARE(got.message.json(), expected);
}

void TestFileTcpNetwork::messagesGoOutOneAtATimeInTheirOrder()
{
    // The four are handed over in one go, before the server side is read, so their order on
    // arrival comes from the link and not from the pace of the test.
    for (int i = 1; i <= 4; ++i)
        m_link->sendData(ask(i));
    for (int i = 1; i <= 4; ++i) {
        const FileWireServer::Received got = m_server->next();
        QCOMPARE(numberOf(got), i);
        QCOMPARE(got.connection, 1);
    }
}

void TestFileTcpNetwork::idleLinkSendsHeartbeatsWithTheSessionId()
{
    m_link->sendData(login(2, 1));
    QCOMPARE(m_server->next().message.action(), int(ActionLogin));
    m_server->send(EkFileMessage(ActionLogin, { { QStringLiteral("error"), 0 } }));
    // Two beats, since a single one would not show that they go on after an answer.
    for (int beat = 0; beat < 2; ++beat) {
        const FileWireServer::Received got = m_server->next();
        QCOMPARE(got.message.action(), int(ActionHeartbeat));
        QCOMPARE(got.message.text(QStringLiteral("cid")), kSession);
        // Keeps the receive watch of the link from ending it.
        m_server->send(EkFileMessage(ActionHeartbeat, { { QStringLiteral("cid"), kSession } }));
    }
    QVERIFY(m_link->isServerConnected());
}

void TestFileTcpNetwork::silenceAfterTheLastArrivalClosesTheLink()
{
    QSignalSpy arrived(m_link.get(), &FileTcpNetwork::sigParseData);
    QSignalSpy lost(m_link.get(), &FileTcpNetwork::sigNetworkTimeOut);
    m_link->sendData(login(2, 2));
    QCOMPARE(m_server->next().message.action(), int(ActionLogin));
    // The last arrival. The heartbeats the link sends itself do not count as one, so the watch
    // runs out 1200 ms later, well inside the five seconds that wait() allows by default.
    m_server->send(EkFileMessage(ActionLogin, { { QStringLiteral("error"), 0 } }));
    QVERIFY(arrived.wait());
    QVERIFY(lost.wait());
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.first().first().toBool(), false);
    QVERIFY(!m_link->isServerConnected());
    QVERIFY(m_server->waitClosed(1));
}

// An online transfer waiting for a person: unanswered heartbeats keep the link past the receive
// watch; the next message sent watches for its answer again.
void TestFileTcpNetwork::waitForThePeerOutlastsTheWatchUntilTheNextSend()
{
    QSignalSpy arrived(m_link.get(), &FileTcpNetwork::sigParseData);
    QSignalSpy lost(m_link.get(), &FileTcpNetwork::sigNetworkTimeOut);
    // waitForPeer runs as soon as the log-in answer is reported and lifts the receive watch; the
    // server answers none of the heartbeats that follow.
    connect(m_link.get(), &FileTcpNetwork::sigParseData, m_link.get(), &FileTcpNetwork::waitForPeer);
    m_link->sendData(login(1, 2));
    QCOMPARE(m_server->next().message.action(), int(ActionLogin));
    m_server->send(EkFileMessage(ActionLogin, { { QStringLiteral("error"), 0 } }));
    QVERIFY(arrived.wait());
    // Eight heartbeats, 200 ms apart, outlast the 1200 ms watch.
    for (int beat = 0; beat < 8; ++beat)
        QCOMPARE(m_server->next().message.action(), int(ActionHeartbeat));
    QCOMPARE(lost.count(), 0);
    QVERIFY(m_link->isServerConnected());

    // Sending a message puts the watch back in force. No answer comes, so the link ends as it does
    // after plain silence.
    m_link->sendData(ask(1));
    QCOMPARE(numberOf(m_server->next()), 1);
    QVERIFY(lost.wait());
    QCOMPARE(lost.first().first().toBool(), false);
    QVERIFY(!m_link->isServerConnected());
}

void TestFileTcpNetwork::damagedFrameDoesNotHoldBackTheNextOne()
{
    QSignalSpy arrived(m_link.get(), &FileTcpNetwork::sigParseData);
    m_link->sendData(ask(1));
    QCOMPARE(numberOf(m_server->next()), 1);
    // A frame start with a version no packager speaks, then a whole frame, in one write.
    EkPackager packager;
    const QByteArray good = EkFileMessage(ActionAsk, { { QStringLiteral("error"), 0 } }).encode();
    // The length 3 is given because the bytes end in a zero, which a plain C string would drop.
    // With both parts in one write, the link has to find the good frame behind the damaged bytes.
    m_server->sendRaw(QByteArray("\x02\x07\x00", 3) + packager.pack(good));
    QVERIFY(arrived.wait());
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(arrived.first().first().toByteArray(), good);
}

// A cancel or log-out queued behind a write still reaches the server when the link is closed;
// queued chunks of file data do not.
void TestFileTcpNetwork::closingSendsWhatWaitsExceptFileDataThenConnectsAgain()
{
    m_link->sendData(ask(1));
    m_link->sendData(
        EkFileMessage(ActionUploadData, { { QStringLiteral("number"), 2 } }, QByteArray(100, 'd')).encode());
    m_link->sendData(EkFileMessage(ActionCancel, { { QStringLiteral("number"), 3 } }).encode());
    m_link->closeTcpSocket();
    QVERIFY(m_server->waitClosed(1));
    m_link->sendData(ask(4));
    QVERIFY(m_server->waitForConnection(2));
    // The four messages sent leave three here. Nothing was taken with next(), so they stand in
    // order of arrival: had the chunk gone out, it would be at index 1 in place of the cancel.
    QVERIFY(EkTest::waitUntil([this] { return m_server->received.size() >= 3; }, 5000));
    QCOMPARE(m_server->received.size(), 3);
    QCOMPARE(numberOf(m_server->received.at(0)), 1);
    QCOMPARE(m_server->received.at(1).message.action(), int(ActionCancel));
    QCOMPARE(m_server->received.at(1).connection, 1);
    QCOMPARE(numberOf(m_server->received.at(2)), 4);
    QCOMPARE(m_server->received.at(2).connection, 2);
}

void TestFileTcpNetwork::serverCloseEndsTheTransfer_data()
{
    QTest::addColumn<int>("transType");
    QTest::addColumn<bool>("reported");
    QTest::newRow("through the server") << 2 << true;
    // Relayed through the server: its close ends the send too (the receiver is told the same).
    QTest::newRow("online") << 1 << true;
}

void TestFileTcpNetwork::serverCloseEndsTheTransfer()
{
    QFETCH(int, transType);
    QFETCH(bool, reported);
    QSignalSpy lost(m_link.get(), &FileTcpNetwork::sigNetworkTimeOut);
    m_link->sendData(login(transType, 1));
    QCOMPARE(m_server->next().message.action(), int(ActionLogin));
    m_server->socket()->disconnectFromHost();
    // The signal has to be out by the time the link shows as unconnected, since the count is read
    // without a further wait.
    QTRY_VERIFY(!m_link->isServerConnected());
    QCOMPARE(lost.count(), reported ? 1 : 0);
    if (reported)
        QCOMPARE(lost.first().first().toBool(), true);
}

// Once the direct link carries the transfer, messages go there (and, without a connected direct
// link, nowhere): the server connection is neither used nor opened again.
void TestFileTcpNetwork::directLinkInUseLeavesTheServerAlone()
{
    m_link->sendData(login(0, 1));
    QCOMPARE(m_server->next().message.action(), int(ActionLogin));
    m_link->switchToDirect();
    QVERIFY(m_link->isDirect());
    QVERIFY(!m_link->isOnline());
    QVERIFY(m_server->waitClosed(1));
    m_link->sendData(ask(5));
    QVERIFY(!m_link->isServerConnected());
    QCOMPARE(m_server->connections(), 1);
    // next() has already taken the log-in out of this list, so anything in it would be a message
    // sent after the switch.
    QVERIFY(m_server->received.isEmpty());
}

EK_TEST_GUILESS_MAIN(TestFileTcpNetwork)
#include "tst_filetcpnetwork.moc"

/*
 * Runs a development server inside the test and checks how it passes on calls and joins
 * remote-control connections. Call packets travel as datagrams: an account logs in over TCP, then
 * a heartbeat from its UDP socket tells the server which endpoint belongs to it, and only then can
 * calls go out as that account's or reach it. The relay service works over TCP and hands out a
 * port on which two programs meet. Each test gets a server of its own from init().
 */
#include "devlog.h"
#include "devseed.h"
#include "devserver.h"
#include "devtestclient.h"
#include "ektest.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QTcpSocket>
#include <QUuid>

#include <memory>

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

const QString kPassword = QStringLiteral("seed-pw");
// The accounts are numbered in sequence from the first seeded one; the expected log text
// "to=10003" for kCarol puts kAlice at 10001 and kBob at 10002.
const quint32 kAlice = DevSeed::kFirstEkid;
const quint32 kBob = DevSeed::kFirstEkid + 1;
const quint32 kCarol = DevSeed::kFirstEkid + 2;

QByteArray loginRequest(quint32 ekid)
{
    return EkWireWriter()
        .u8(39)
        .u8(54)
        .text8("5.6.20170118")
        .u8(0)
        .u32(ekid)
        .text8(kPassword.toUtf8())
        .text8(QUuid::createUuid().toByteArray())
        .packet();
}

// The default is evaluated at each call, so a heartbeat without a named device comes from a new
// one every time.
QByteArray heartbeat(quint32 ekid, const QString &device = QUuid::createUuid().toString())
{
    return EkWireWriter().u8(44).u32(ekid).u32(DevSeed::kOrgId).text8(device.toLatin1()).packet();
}

// Bytes 1 to 4 hold the sender, the part the server overwrites; the receiver, the command and the
// signed number after them must arrive unchanged.
QByteArray callCommand(quint32 from, quint32 to, quint8 cmd, qint32 ssid)
{
    return EkWireWriter().u8(5).u32(from).u32(to).u8(cmd).i32(ssid).packet();
}

// A logged-in account: its connection and its datagram socket, known to the stand-in.
struct Account
{
    std::unique_ptr<DevTestClient> connection;
    std::unique_ptr<DevTestDatagrams> datagrams;
};

// Everything that came in, once the socket had time for what is on its way.
QByteArray readAll(QTcpSocket &socket, int expected)
{
    // TCP may deliver the bytes in pieces, so they are gathered until the expected number is
    // there. After 5 seconds whatever came is returned, and the caller's comparison fails.
    QByteArray bytes;
    EkTest::waitUntil(
        [&] {
            bytes += socket.readAll();
            return bytes.size() >= expected;
        },
        5000);
    return bytes;
}

// The relay's answer: text up to and with its NUL.
QByteArray readAnswer(QTcpSocket &socket)
{
    QByteArray bytes;
    EkTest::waitUntil(
        [&] {
            bytes += socket.readAll();
            return bytes.contains('\0');
        },
        5000);
    return bytes;
}

} // namespace

class TestDevCallRelay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void callPacketsReachTheReceiverAsTheSendersOwn();
    void callPacketsThatCannotBeRelayedAreDropped_data();
    void callPacketsThatCannotBeRelayedAreDropped();
    void relayServiceAnswersAPortAndJoinsTwoPrograms();
    void twoDevicesOfAnAccountKeepTheirEndpoints();

private:
    bool logIn(quint32 ekid, Account &account);
    bool logHas(const QString &text) const;

    std::unique_ptr<DevServer> m_server;
    QStringList m_log;
};

void TestDevCallRelay::init()
{
    // The server's log lines go into m_log through a reference, so m_log has to live until
    // cleanup() has removed the sink.
    DevServerSettings settings = devTestSettings(kPassword);
    QString error;
    m_server = startDevTestServer(settings, m_log, &error);
    QVERIFY2(m_server, qPrintable(error));
}

void TestDevCallRelay::cleanup()
{
    stopDevTestServer(m_server);
}

bool TestDevCallRelay::logHas(const QString &text) const
{
    for (const QString &line : m_log) {
        if (line.contains(text))
            return true;
    }
    return false;
}

bool TestDevCallRelay::logIn(quint32 ekid, Account &account)
{
    account.connection = std::make_unique<DevTestClient>(m_server->subPort());
    if (!account.connection->connected())
        return false;
    account.connection->send(loginRequest(ekid));
    // Waiting for the login's answer before the heartbeat makes sure that the server knows the
    // account by the time its datagram arrives.
    if (!account.connection->next().startsWith(char(39)))
        return false;
    account.datagrams = std::make_unique<DevTestDatagrams>(m_server->subPort());
    account.datagrams->send(heartbeat(ekid));
    // The heartbeat's answer is the single byte 44. Once it is here the endpoint is known, and the
    // tests can send calls without racing the registration.
    return account.datagrams->next() == QByteArray(1, char(44));
}

// The receiver gets the packet as it was sent, with the sender the stand-in knows from the
// datagram's endpoint in place of the one the packet names.
void TestDevCallRelay::callPacketsReachTheReceiverAsTheSendersOwn()
{
    Account alice;
    Account bob;
    QVERIFY(logIn(kAlice, alice));
    QVERIFY(logIn(kBob, bob));

    // Alice's socket claims to be Carol. Bob must see Alice's number, and the negative number
    // shows that the sign survives the way.
    alice.datagrams->send(callCommand(kCarol, kBob, 1, -123456));
    QCOMPARE(bob.datagrams->next().toHex(), callCommand(kAlice, kBob, 1, -123456).toHex());

    const QByteArray audio = EkWireWriter().u8(5).u32(0).u32(kAlice).u8(9).u8(4).u8(3).u8(2).bytes("ab\x01z\0").packet();
    bob.datagrams->send(audio);
    QByteArray expected = audio;
    // Replaces the sender 0 at bytes 1 to 4 with Bob's number; every other byte, the sound data
    // included, must come through as sent.
    expected.replace(1, 4, EkWireWriter().u32(kBob).packet());
    QCOMPARE(alice.datagrams->next().toHex(), expected.toHex());
    QVERIFY(alice.datagrams->received.isEmpty() && bob.datagrams->received.isEmpty());
}

void TestDevCallRelay::callPacketsThatCannotBeRelayedAreDropped_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("fromStranger");
    QTest::addColumn<QString>("logged");
    QTest::newRow("absent receiver") << callCommand(kAlice, kCarol, 1, 7) << false << "to=10003 endpoints=0";
    // Nine bytes: the command 5, sender 10001 and receiver 10002. The packet ends where the call
    // command should follow.
    QTest::newRow("no call command") << QByteArray::fromHex("05 11270000 12270000") << false << "malformed call packet";
    // The packet names Alice, who is logged in, but leaves from a socket that sent no heartbeat,
    // so the name alone must not be enough.
    QTest::newRow("sender not logged in") << callCommand(kAlice, kBob, 1, 7) << true << "not logged in";
}

void TestDevCallRelay::callPacketsThatCannotBeRelayedAreDropped()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, fromStranger);
    QFETCH(QString, logged);
    Account alice;
    Account bob;
    QVERIFY(logIn(kAlice, alice));
    QVERIFY(logIn(kBob, bob));
    DevTestDatagrams stranger(m_server->subPort());
    (fromStranger ? stranger : *alice.datagrams).send(packet);
    // A dropped packet gets no answer, so the log line is the sign that the server has dealt with
    // it.
    QVERIFY2(EkTest::waitUntil([&] { return logHas(logged); }, 5000), qPrintable(m_log.join(QLatin1Char('\n'))));
    // Still relaying afterwards; nothing else arrived.
    alice.datagrams->send(callCommand(kAlice, kBob, 7, 7));
    // The command 7 tells this packet from the dropped ones, which have 1 or none; had one of
    // those been relayed, it would come out of next() first.
    QCOMPARE(bob.datagrams->next(), callCommand(kAlice, kBob, 7, 7));
    QVERIFY(bob.datagrams->received.isEmpty() && stranger.received.isEmpty());
}

// Two devices of one account on one host (the program and a peer of the same account): each
// heartbeat names its device, which keeps its own endpoint, so a call packet from the one whose
// heartbeat came first still goes out as that account's.
void TestDevCallRelay::twoDevicesOfAnAccountKeepTheirEndpoints()
{
    Account bob;
    QVERIFY(logIn(kBob, bob));
    const QString first = QUuid::createUuid().toString();
    const QString second = QUuid::createUuid().toString();
    // The log-in and the heartbeat below must name the same device, since that is what ties the
    // endpoint to this connection.
    const auto firstConnection = devTestLoggedIn(*m_server, kAlice, kPassword, first);
    const auto secondConnection = devTestLoggedIn(*m_server, kAlice, kPassword, second);
    QVERIFY(firstConnection && secondConnection);
    DevTestDatagrams firstDatagrams(m_server->subPort());
    DevTestDatagrams secondDatagrams(m_server->subPort());
    firstDatagrams.send(heartbeat(kAlice, first));
    QCOMPARE(firstDatagrams.next(), QByteArray(1, char(44)));
    secondDatagrams.send(heartbeat(kAlice, second));
    QCOMPARE(secondDatagrams.next(), QByteArray(1, char(44)));

    // Sent after the second device's heartbeat on purpose: if an account had room for one
    // endpoint, the later one would have replaced this one and the packet would be dropped.
    firstDatagrams.send(callCommand(kAlice, kBob, 1, 7));
    QCOMPARE(bob.datagrams->next().toHex(), callCommand(kAlice, kBob, 1, 7).toHex());
    secondDatagrams.send(callCommand(kAlice, kBob, 7, 7));
    QCOMPARE(bob.datagrams->next().toHex(), callCommand(kAlice, kBob, 7, 7).toHex());
}

void TestDevCallRelay::relayServiceAnswersAPortAndJoinsTwoPrograms()
{
    // A missing "relay" entry would turn into 0, which the next line catches before a connection
    // is tried.
    const quint16 service = quint16(m_server->portsJson().value(QStringLiteral("relay")).toInt());
    QVERIFY(service != 0);
    QTcpSocket ask;
    ask.connectToHost(QHostAddress::LocalHost, service);
    const QByteArray answer = readAnswer(ask);
    QVERIFY2(answer.endsWith('\0'), answer.constData());
    bool ok = false;
    // The answer is the port in decimal digits, and its closing NUL is cut off before the
    // conversion.
    const quint16 port = quint16(answer.left(answer.size() - 1).toUInt(&ok));
    QVERIFY(ok && port != 0 && port != service);

    QTcpSocket server; // the remote-control server connecting out
    QTcpSocket viewer;
    server.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(server.waitForConnected(5000));
    // The relay has to keep these 12 bytes until the viewer connects, or the viewer would miss the
    // greeting.
    server.write("RFB 003.008\n"); // before the other side came
    viewer.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(viewer.waitForConnected(5000));
    QCOMPARE(readAll(viewer, 12), QByteArray("RFB 003.008\n"));
    viewer.write("hello server");
    QCOMPARE(readAll(server, 12), QByteArray("hello server"));

    // A second request gets a port of its own.
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, service);
    const QByteArray second = readAnswer(again);
    QVERIFY(second.endsWith('\0'));
    // The first pair is still connected here, so sharing its port would mix two sessions.
    QVERIFY(second.left(second.size() - 1).toUInt() != port);
}

EK_TEST_GUILESS_MAIN(TestDevCallRelay)
#include "tst_devcallrelay.moc"

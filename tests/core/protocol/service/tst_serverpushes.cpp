/*
 * Drives the handlers for two server pushes, command 126 with the file server's address and
 * command 45 asking for a new log-in, through the shared Core and DataManager. Both are obeyed
 * only when the packet is marked as coming from the current sub connection; a scope object sets
 * that mark here, and a loopback server brings it about over real sockets. Outcomes are read from
 * the stored address, the log and the packets the loopback server collected. State outlives each
 * test function, so later ones set up the log-in state and ports they need.
 */
#include "csocket.h"
#include "ekpacketorigin.h"
#include "ekpaths.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekwirewriter.h"
#include "loopbackserver.h"
#include "protocol_getcircle.h"
#include "protocol_relogin.h"
#include "protocol_serverinfo.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;

namespace {

const QString kIgnored = QStringLiteral("not from the session's sub-server connection, ignored");
const QString kLoginHost = QStringLiteral("127.0.0.1");
// init() puts this host and port 1234 in place, values no packet here carries, so a change to them
// shows.
const QString kUntouchedHost = QStringLiteral("untouched.example");
const quint16 kUntouchedPort = 1234;

DataManager *data()
{
    return DataManager::getInstance();
}

Core *core()
{
    return Core::getInstance();
}

QString logText()
{
    // An unreadable log gives an empty text, so the counts built on it are 0. Callers compare a
    // count taken before with one taken after, as the log may already hold lines from earlier
    // rows.
    QFile log(QDir(EkPaths::logFolder()).filePath(QStringLiteral("eksdk.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

int ignoredLines()
{
    return logText().count(kIgnored);
}

QByteArray serverInfo(const QByteArray &json)
{
    // Byte 0 is the command, 1 to 4 the number, 5 to 8 the text's length; the JSON starts at
    // offset 9, which fileServerAddress() relies on.
    return EkWireWriter().u8(126).u32(10001).text32(json).packet();
}

QByteArray serverInfoOf(const QString &host, int port)
{
    return serverInfo(QJsonDocument(QJsonObject { { "ftpip", host }, { "ftpport", port } }).toJson());
}

void resetFileServer()
{
    data()->fileServerHost = kUntouchedHost;
    data()->fileServerPort = kUntouchedPort;
}

bool fileServerIs(const QString &host, quint16 port)
{
    return data()->fileServerHost.get() == host && data()->fileServerPort == port;
}

// A packet handed on as though it came on the current TCP socket's sub connection.
bool parseFromSub(Protocol *handler, const QByteArray &packet)
{
    // The mark lasts as long as this object, so parse() must run inside its scope. getTcp() is
    // asked at each call, hence after recreateSocket() the new socket is the one marked.
    const EkPacketOrigin::Scope origin(core()->getTcp());
    return handler->parse(packet);
}

bool isOrgLogIn(const QByteArray &packet)
{
    // The size test comes first because offset 5, just behind the command and a 4-byte number, is
    // read next. Command 87 alone is not enough: the byte there must be 12.
    return packet.size() > 5 && quint8(packet.at(0)) == 87 && quint8(packet.at(5)) == 12;
}

int orgLogIns(const LoopbackServer &server)
{
    int count = 0;
    for (const QByteArray &packet : server.tcpPackets)
        count += isOrgLogIn(packet) ? 1 : 0;
    return count;
}

} // namespace

class TestServerPushes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileServerAddress_data();
    void fileServerAddress();
    void refusedInformationChangesNothing_data();
    void refusedInformationChangesNothing();
    void onlyTheCurrentSubConnectionCounts();
    void reLoginSendsTheOrganisationLogInAgain();
    void pushesOverTheSocketsFromElsewhereAreIgnored();
};

void TestServerPushes::initTestCase()
{
    EkTimings::setScale(0.1);
    data()->user.update([](EkUser &user) { user.setEkid(10001); });
    data()->loginHost = kLoginHost;
    data()->loginPort = LoopbackServer::closedPort();
    data()->orgIdText = QStringLiteral("1001");
    data()->orgUserNo = QStringLiteral("zhangwei");
    data()->orgPassword = QStringLiteral("pw");
}

void TestServerPushes::init()
{
    // Qt Test calls this before each data row too, so a row never sees the address the previous
    // one stored.
    resetFileServer();
}

void TestServerPushes::fileServerAddress_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // A port is taken from 1001 to 65535 and replaced by 4667 outside that range, while the host
    // is kept either way. So 1000 gives 4667 and 1001 stays 1001.
    QTest::newRow("host and port") << serverInfoOf("10.0.0.5", 6000) << "10.0.0.5" << 6000;
    QTest::newRow("port as text") << serverInfo(R"({"ftpip":"10.0.0.5","ftpport":"6000"})") << "10.0.0.5" << 6000;
    QTest::newRow("port 80: the default") << serverInfoOf("10.0.0.5", 80) << "10.0.0.5" << 4667;
    QTest::newRow("port 1000: the default") << serverInfoOf("h", 1000) << "h" << 4667;
    QTest::newRow("port 1001") << serverInfoOf("h", 1001) << "h" << 1001;
    QTest::newRow("no port can be 70000") << serverInfoOf("h", 70000) << "h" << 4667;
    QTest::newRow("port text not all digits") << serverInfo(R"({"ftpip":"h","ftpport":"60x0"})") << "h" << 4667;
    // Numbers no port can be, some beyond every integer type: the default port.
    for (const char *number : { "1e190", "1e300", "-1e300", "9223372036854775808", "-1", "65536", "\"NaN\"" })
        QTest::addRow("ftpport %s", number) << serverInfo(QByteArray(R"({"ftpip":"h","ftpport":)") + number + "}")
                                            << "h" << 4667;
    QTest::newRow("ftpport 65535") << serverInfo(R"({"ftpip":"h","ftpport":65535})") << "h" << 65535;
    QTest::newRow("ftpport 6000.9: the fraction dropped") << serverInfo(R"({"ftpip":"h","ftpport":6000.9})") << "h"
                                                           << 6000;
    // Text that does not parse as a whole loses its readable host as well, so host h is not used
    // and the log-in host takes its place.
    QTest::newRow("ftpport NaN is no JSON") << serverInfo(R"({"ftpip":"h","ftpport":NaN})") << kLoginHost << 4667;
    QTest::newRow("empty text: the log-in server") << serverInfo(QByteArray()) << kLoginHost << 4667;
    QTest::newRow("no JSON: the log-in server") << serverInfo("not json") << kLoginHost << 4667;
    QTest::newRow("nothing after the length") << QByteArray::fromHex("7e1127000000000000") << kLoginHost << 4667;
}

void TestServerPushes::fileServerAddress()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, host);
    QFETCH(int, port);
    auto *handler = core()->protocol<Protocol_ServerInfo>(Protocol::ServerInfo);
    QVERIFY(handler);
    QSignalSpy spy(handler, &Protocol_ServerInfo::recvServerInfo);
    QVERIFY(parseFromSub(handler, packet));
    QCOMPARE(data()->fileServerHost.get(), host);
    QCOMPARE(int(data()->fileServerPort), port);
    QCOMPARE(spy.count(), 1);
    // Unreadable JSON gives a null document on both sides, so the signal is expected even when the
    // fallback address was used.
    QCOMPARE(spy.at(0).at(0).value<QJsonDocument>(), QJsonDocument::fromJson(packet.mid(9)));
}

void TestServerPushes::refusedInformationChangesNothing_data()
{
    QTest::addColumn<QByteArray>("packet");
    // ffffffff is a length of -1; the next row claims 16 bytes where the two of {} follow.
    QTest::newRow("negative") << QByteArray::fromHex("7e11270000ffffffff7b7d");
    QTest::newRow("beyond the packet") << QByteArray::fromHex("7e11270000100000007b7d");
    // A host that is no text, or none, would leave uploads without a server: the last good stays.
    QTest::newRow("no host") << serverInfo(R"({"ftpport":6000})");
    QTest::newRow("empty host") << serverInfo(R"({"ftpip":" ","ftpport":6000})");
    QTest::newRow("host a number") << serverInfo(R"({"ftpip":10,"ftpport":6000})");
    QTest::newRow("host an object") << serverInfo(R"({"ftpip":{"a":1},"ftpport":6000})");
    QTest::newRow("port an array") << serverInfo(R"({"ftpip":"10.0.0.5","ftpport":[6000]})");
    QTest::newRow("port true") << serverInfo(R"({"ftpip":"10.0.0.5","ftpport":true})");
}

void TestServerPushes::refusedInformationChangesNothing()
{
    QFETCH(QByteArray, packet);
    auto *handler = core()->protocol<Protocol_ServerInfo>(Protocol::ServerInfo);
    // The space after the length ends the number, so a count for 11 bytes does not take in lines
    // for 110.
    const int before = logText().count(QStringLiteral("protocol:126 length:%1 ").arg(packet.size()));
    QVERIFY(!parseFromSub(handler, packet));
    QVERIFY(fileServerIs(kUntouchedHost, kUntouchedPort));
    QCOMPARE(logText().count(QStringLiteral("protocol:126 length:%1 ").arg(packet.size())), before + 1);
}

void TestServerPushes::onlyTheCurrentSubConnectionCounts()
{
    auto *handler = core()->protocol<Protocol_ServerInfo>(Protocol::ServerInfo);
    const QByteArray packet = serverInfoOf("10.0.0.9", 6000);
    const int before = ignoredLines();
    // A direct hand-over (as from the UDP socket or the main connection) carries no mark.
    QVERIFY(!handler->parse(packet));
    // The outcome of this call is not checked here; the refusal shows as one of the three log
    // lines counted below.
    core()->onReceive(packet);
    // A socket that was replaced still serves a while; its packets are no longer the session's.
    CSocket *retired = core()->getTcp();
    // The old pointer has to be fetched before this call, since getTcp() returns the new socket
    // afterwards.
    core()->recreateSocket(1);
    {
        const EkPacketOrigin::Scope origin(retired);
        QVERIFY(!handler->parse(packet));
    }
    QVERIFY(fileServerIs(kUntouchedHost, kUntouchedPort));
    QCOMPARE(ignoredLines(), before + 3);
    QVERIFY(parseFromSub(handler, packet));
    QVERIFY(fileServerIs("10.0.0.9", 6000));
}

void TestServerPushes::reLoginSendsTheOrganisationLogInAgain()
{
    LoopbackServer sub(false);
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = sub.port();
    // Logged in: the service asks for the log-in again.
    data()->loginState = 1;
    core()->recreateSocket(-1);
    auto *handler = core()->protocol<Protocol_reLogin>(Protocol::ReLogin);
    QVERIFY(handler);
    const int ignored = ignoredLines();
    QVERIFY(!handler->parse(QByteArray(1, char(45))));
    QCOMPARE(ignoredLines(), ignored + 1);
    QVERIFY(parseFromSub(handler, QByteArray::fromHex("2d01020304")));
    // A request after it marks the end of what the two pushes queued.
    core()->sendTcp(Protocol_getCircle::getCircleRequest(QVariantMap { { "type", 0 } }));
    QTRY_VERIFY(sub.tcpCommands().contains(93));
    QCOMPARE(orgLogIns(sub), 1);
    // tcpCommands() is used as a list parallel to tcpPackets, so the position of the first 87
    // picks its packet.
    const QByteArray login = sub.tcpPackets.at(sub.tcpCommands().indexOf(87));
    QVERIFY(login.contains("\"firstlogin\": 1"));
    QVERIFY(login.contains("zhangwei"));
}

// Over real sockets: the sub connection's push counts; the same pushes on the main connection
// (in front of the sub-server answer) and as a datagram from the sub-server are ignored.
void TestServerPushes::pushesOverTheSocketsFromElsewhereAreIgnored()
{
    LoopbackServer server(true);
    // One server plays both roles: with no sub-server stored, the core first asks with command
    // 102, and the answer names the same port again. That is why the first two commands must be
    // 102 and 93.
    data()->clearSubServer();
    data()->loginPort = server.port();
    data()->loginState = 2;
    core()->recreateSocket(-1);
    server.setAnswerer([](LoopbackServer &far, const QByteArray &packet, QTcpSocket *connection) {
        if (!connection)
            return;
        const int command = quint8(packet.at(0));
        if (command == 102) {
            // The main connection: a push, then the sub-server.
            connection->write(LoopbackServer::frame(serverInfoOf("6.6.6.6", 6666))
                + LoopbackServer::frame(EkWireWriter().u8(102).text32("127.0.0.1").u32(far.port()).packet()));
        } else if (command == 93) {
            far.writeFrame(connection, serverInfoOf("10.1.1.1", 6001));
        } else if (command == 94) {
            far.writeFrame(connection, QByteArray::fromHex("2d"));
        }
    });
    const int ignored = ignoredLines();
    core()->sendTcp(Protocol_getCircle::getCircleRequest(QVariantMap { { "type", 0 } }));
    QTRY_VERIFY(fileServerIs("10.1.1.1", 6001));
    // No waiting is needed: the push on the main connection came before the sub-server's address,
    // so it was handled before the one that set 10.1.1.1.
    QCOMPARE(ignoredLines(), ignored + 1);
    QCOMPARE(server.tcpCommands().mid(0, 2), QList<int>({ 102, 93 }));

    // A datagram from the sub-server reaches the core on the main thread, unmarked.
    core()->sendUdp(QByteArray::fromHex("2c0000000000"));
    // The server can send a datagram back only once it has learnt the client's port from one
    // received.
    QTRY_VERIFY(server.lastUdpSenderPort != 0);
    server.sendDatagram(LoopbackServer::frame(serverInfoOf("7.7.7.7", 7777)));
    server.sendDatagram(LoopbackServer::frame(QByteArray::fromHex("2d")));
    QTRY_COMPARE(ignoredLines(), ignored + 3);
    QVERIFY(fileServerIs("10.1.1.1", 6001));
    QCOMPARE(orgLogIns(server), 0);
    // The same push on the sub connection is taken, once logged in (logged out it is ignored).
    data()->loginState = 1;
    // 0x5e is 94, the request the answerer meets with the push 2d on the same connection.
    core()->sendTcp(QByteArray::fromHex("5e0000000000000000000000000000"));
    QTRY_COMPARE(orgLogIns(server), 1);
}

EK_TEST_GUILESS_MAIN(TestServerPushes)
#include "tst_serverpushes.moc"

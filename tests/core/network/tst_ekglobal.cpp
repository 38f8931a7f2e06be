/*
 * Drives the SDK's global object against loopback servers that record the packets they receive and
 * answer as a test tells them to. Requests go from the global object through the core's sockets to
 * such a server, and answers come back as signals while the test runs the event loop. Login state
 * (0 logging in, 1 logged in, 2 not logged in), addresses and account live in singletons shared by
 * the tests. For that reason init replaces the sockets, and tests set the state they depend on
 * before they act.
 */
#include "csocket.h"
#include "ekglobal.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "loopbackserver.h"
#include "protocol_heart.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

DataManager *data()
{
    return DataManager::getInstance();
}

Core *core()
{
    return Core::getInstance();
}

EkGlobal *global()
{
    return EkGlobal::getInstance();
}

Protocol_heart *heart()
{
    return core()->protocol<Protocol_heart>(Protocol::Heart);
}

// Builds an answer to a log-in: command 39, the user number 77 and the result. Only result 0 is
// followed by a phone number and the two bytes of JSON whose length stands before them; a refusal
// ends after the result.
QByteArray loginReply(quint8 result)
{
    EkWireWriter writer;
    writer.u8(39).u32(77).u8(result);
    if (result == 0)
        writer.text8("13800000000").u16(2).bytes("{}");
    return writer.packet();
}

// The account field of a log-in request: after command, platform, version and type.
QByteArray accountOf(const QByteArray &request)
{
    // Starting at 2 skips the command and the platform, one byte each; the version and the type
    // are then read only to move past them.
    EkWireReader reader(request, 2);
    reader.text8();
    reader.u8();
    return reader.text8();
}

// Picks the log-in requests, command 39, out of what the server has recorded since it was created,
// in order of arrival.
QList<QByteArray> logins(const LoopbackServer &server)
{
    QList<QByteArray> found;
    for (const QByteArray &packet : server.tcpPackets)
        if (quint8(packet.at(0)) == 39)
            found.append(packet);
    return found;
}

} // namespace

class TestEkGlobal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void notLoggedInBeforeAnyLogin();
    void initGlobalContextRegistersTheRecords();
    void serverAddressReadsBack();
    void setServerAddressRebuildsOnlyOnChange_data();
    void setServerAddressRebuildsOnlyOnChange();
    void clearAllWhileNotLoggedIn_data();
    void clearAllWhileNotLoggedIn();
    void clearAllWhileLoggedInLogsOutOnTheRetiredSocket();
    void clearAllLogsTheLastAccountInNoMore();
    void loginStoresItsArgumentsUnlessRelogin();
    void loginWithTooLongPasswordSendsNothing();
    void refusedLoginIsReportedAndStartsNothing();
    void eachAnswerIsReportedOnce();
    void subServerAnswerIsReportedOnce();
    void logoutStopsHeartbeatAndRelogin();

private:
    void useSubServer();

    std::unique_ptr<LoopbackServer> m_sub;
};

void TestEkGlobal::initTestCase()
{
    // Send tick 3 ms, heartbeat tick 50 ms, connect limit 1000 ms, retirement 275 ms.
    EkTimings::setScale(0.05);
    // Done once, ahead of the tests: it registers the record types that the signals carry, and a
    // later test reads 100001 back.
    global()->initGlobalContext(QStringLiteral("100001"));
}

void TestEkGlobal::init()
{
    m_sub.reset(new LoopbackServer(true));
    // Fresh sockets with empty queues for every test.
    core()->recreateSocket(-1);
}

void TestEkGlobal::cleanup()
{
    // The heartbeat belongs to a shared object, so one left running would carry on into the next
    // test.
    heart()->stopHeart();
    m_sub.reset();
}

// Stores the address directly, without a look-up at a login server. It has to be called again
// after anything that clears the sub-server, and in each test that needs it, since init creates a
// new server.
void TestEkGlobal::useSubServer()
{
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
}

void TestEkGlobal::notLoggedInBeforeAnyLogin()
{
    // Reads the state before any test has changed it. Qt Test runs the slots in the order of their
    // declaration, so this one has to stay ahead of those that log in.
    QCOMPARE(global()->getLoginStatus(), 2);
}

void TestEkGlobal::initGlobalContextRegistersTheRecords()
{
    for (const char *name : {"EkGetLoginServerArgs", "EkLoginResultArgs", "EkArgs", "EkObject", "EkContact"}) {
        const int id = QMetaType::type(name);
        QVERIFY2(id != QMetaType::UnknownType, name);
        // The name with its namespace must lead to the same type id as the short one, so that
        // either spelling finds the record.
        QCOMPARE(QMetaType::type(QByteArray("eksdk::") + name), id);
    }
    QCOMPARE(data()->contextText.get(), QStringLiteral("100001"));
}

void TestEkGlobal::serverAddressReadsBack()
{
    global()->setServerAddress(QStringLiteral("abc"), 4666);
    const QVariantMap address = global()->serverAddress();
    QCOMPARE(address.value(QStringLiteral("address")), QVariant(QStringLiteral("abc")));
    QCOMPARE(address.value(QStringLiteral("port")), QVariant(4666));
    // Comparing variants may convert between number types, so the stored type is checked
    // separately.
    QCOMPARE(address.value(QStringLiteral("port")).userType(), int(QMetaType::Int));
}

void TestEkGlobal::setServerAddressRebuildsOnlyOnChange_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("same address") << "login.test" << 4666 << false;
    QTest::newRow("other port") << "login.test" << 4667 << true;
    QTest::newRow("other host") << "login2.test" << 4666 << true;
}

void TestEkGlobal::setServerAddressRebuildsOnlyOnChange()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, rebuilt);
    global()->setServerAddress(QStringLiteral("login.test"), 4666);
    // Set after the first address, because a change of the login server clears the sub-server.
    // Whether it survives the second call then tells if the sockets were rebuilt.
    useSubServer();
    CSocket *tcp = core()->getTcp();
    CSocket *udp = core()->getUdp();
    global()->setServerAddress(host, quint16(port));
    QCOMPARE(core()->getTcp() != tcp, rebuilt);
    QCOMPARE(core()->getUdp() != udp, rebuilt);
    // For login.test with port 4667 the sub-server is forgotten; for the unchanged 4666 it is
    // kept.
    QCOMPARE(data()->subServerHost.get().isEmpty(), rebuilt);
    QCOMPARE(data()->loginHost.get(), host);
    QCOMPARE(int(data()->loginPort), port);
}

void TestEkGlobal::clearAllWhileNotLoggedIn_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("logging in") << 0;
    QTest::newRow("not logged in") << 2;
}

void TestEkGlobal::clearAllWhileNotLoggedIn()
{
    QFETCH(int, state);
    useSubServer();
    // Written directly, so no log-in is sent. State 1 has a test of its own, as clearAll logs out
    // there.
    data()->loginState = state;
    heart()->setReloginFlag(Protocol_heart::ReloginOn);
    CSocket *tcp = core()->getTcp();
    global()->clearAll();
    QCOMPARE(global()->getLoginStatus(), state); // no log-out
    // Needed for the row with state 2, where a log-out would leave the state unchanged and only
    // the flag would give it away.
    QCOMPARE(heart()->getReloginFlag(), Protocol_heart::ReloginOn);
    QVERIFY(data()->subServerHost.get().isEmpty());
    QCOMPARE(data()->subServerPort.load(), quint16(0));
    QVERIFY(core()->getTcp() != tcp);
}

void TestEkGlobal::clearAllWhileLoggedInLogsOutOnTheRetiredSocket()
{
    useSubServer();
    data()->loginState = 1;
    // 77 is 4d in hex; it appears as 4d000000, low byte first, in the log-out packet expected
    // below.
    data()->user.update([](EkUser &user) { user.setEkid(77); });
    // Opens the sub connection of the current socket.
    core()->sendTcp(QByteArray::fromHex("3401"));
    // 34 in hex is command 52. Waiting for it makes sure the connection is open before clearAll
    // needs it for the log-out.
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({52}));
    heart()->setReloginFlag(Protocol_heart::ReloginOn);
    heart()->startHeart();
    // A QPointer turns null when the socket is deleted, which the last check waits for.
    QPointer<CSocket> retired = core()->getTcp();
    // The log-out leaves on the retired socket's own thread, which a loaded machine can hold up
    // past the 275 ms of this case's scale: the socket would go with the log-out unsent. A
    // retirement of 2.75 s here.
    EkTimings::setScale(0.5);
    // Restores the scale even when a failed check returns early; otherwise the later tests would
    // run ten times slower.
    const auto restore = qScopeGuard([] { EkTimings::setScale(0.05); });

    global()->clearAll();
    // The old socket is still alive here, so the new one cannot have been given the same address.
    QVERIFY(core()->getTcp() != retired.data());
    QCOMPARE(global()->getLoginStatus(), 2);
    QVERIFY(!heart()->isActive());
    QCOMPARE(heart()->getReloginFlag(), Protocol_heart::ReloginOff);
    // The retired socket still sends the log-out before it goes.
    QTRY_VERIFY_WITH_TIMEOUT(m_sub->tcpPackets.contains(QByteArray::fromHex("234d000000")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(retired.isNull(), 20000);
}

// A log-out, then the next account's log-in: a request the program queues meanwhile, once the new
// log-in is on its way (state 0), went out behind a log-in of the last account, which the service
// accepted and the program took for the new one.
void TestEkGlobal::clearAllLogsTheLastAccountInNoMore()
{
    // State 1 makes clearAll go through the log-out; the three fields below are what a log-in of
    // this account would be built from.
    data()->loginState = 1;
    data()->orgIdText = QStringLiteral("1001");
    data()->orgUserNo = QStringLiteral("13800010001");
    data()->orgPassword = QStringLiteral("pw");
    global()->clearAll();
    QVERIFY(data()->orgIdText.get().isEmpty() && data()->orgUserNo.get().isEmpty() && data()->orgPassword.get().isEmpty());
    // Has to follow clearAll, which empties the sub-server address.
    useSubServer();
    data()->loginState = 0;
    const QByteArray request = EkWireWriter().u8(87).u32(10001).u8(28).i32(1).u8(0).packet();
    core()->sendTcp(request);
    QTRY_VERIFY(!m_sub->tcpPackets.isEmpty());
    // Compares the first packet and not just its presence: a log-in of the old account in front of
    // the request would take its place here.
    QCOMPARE(m_sub->tcpPackets.first(), request);
}

void TestEkGlobal::loginStoresItsArgumentsUnlessRelogin()
{
    data()->loginState = 2;
    global()->login(QStringLiteral("127.0.0.1"), m_sub->port(), QStringLiteral("12345"), QStringLiteral("pw"),
                    LoginTypePhone, false);
    QTRY_COMPARE(logins(*m_sub).size(), 1);
    // For a phone log-in 86 is put before the number, so 12345 becomes 8612345.
    QCOMPARE(accountOf(logins(*m_sub).at(0)), QByteArray("8612345"));
    // The server gives no answer here, so the state stays at logging in.
    QCOMPARE(global()->getLoginStatus(), 0);

    global()->login(QStringLiteral("10.0.0.1"), 1, QStringLiteral("999"), QStringLiteral("other"), LoginTypeAccount,
                    true);
    QTRY_COMPARE(logins(*m_sub).size(), 2);
    global()->reLogin();
    QTRY_COMPARE(logins(*m_sub).size(), 3);
    QCOMPARE(logins(*m_sub).at(1), logins(*m_sub).at(0));
    QCOMPARE(logins(*m_sub).at(2), logins(*m_sub).at(0));
    QCOMPARE(data()->subServerHost.get(), QStringLiteral("127.0.0.1"));

    // The default server is the stored sub-server.
    global()->loginDefaultServer(QStringLiteral("4321"), QStringLiteral("pw"), LoginTypeEkid, false);
    QTRY_COMPARE(logins(*m_sub).size(), 4);
    // An ekid log-in sends the account as a number: the type byte 00, then 4321, which is 10e1 in
    // hex, as four bytes with the lowest first.
    QCOMPARE(logins(*m_sub).at(3).mid(11, 5), QByteArray::fromHex("00e1100000"));
}

void TestEkGlobal::loginWithTooLongPasswordSendsNothing()
{
    data()->loginState = 2;
    // The length of the password travels in one byte, which ends at 255, so 256 characters are one
    // too many.
    global()->login(QStringLiteral("127.0.0.1"), m_sub->port(), QStringLiteral("1"), QString(256, QLatin1Char('p')),
                    LoginTypeEkid, false);
    QCOMPARE(global()->getLoginStatus(), 2);
    // A valid log-in afterwards shows that the rejected one left nothing in the queue: exactly one
    // packet arrives, with 02 as the length before pw.
    global()->login(QStringLiteral("127.0.0.1"), m_sub->port(), QStringLiteral("2"), QStringLiteral("pw"),
                    LoginTypeEkid, false);
    QTRY_COMPARE(logins(*m_sub).size(), 1);
    QVERIFY(logins(*m_sub).at(0).contains("\x02pw"));
    QCOMPARE(m_sub->tcpCommands(), QList<int>({39}));
}

void TestEkGlobal::refusedLoginIsReportedAndStartsNothing()
{
    m_sub->setAnswerer([](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (connection && quint8(packet.at(0)) == 39)
            server.writeFrame(connection, loginReply(3));
    });
    data()->loginState = 2;
    QSignalSpy results(global(), &EkGlobal::onLoginResult);
    global()->login(QStringLiteral("127.0.0.1"), m_sub->port(), QStringLiteral("1"), QStringLiteral("pw"),
                    LoginTypeEkid, false);
    QVERIFY(results.wait());
    const auto args = results.at(0).at(0).value<EkLoginResultArgs>();
    QCOMPARE(int(args.result), 3);
    QCOMPARE(args.contact.ekid, quint32(77));
    // A refusal carries neither phone nor JSON, so both fields stay empty.
    QVERIFY(args.contact.phone.isEmpty());
    QCOMPARE(args.contact.status, 2);
    QVERIFY(args.json.isEmpty());
    QCOMPARE(args.relogin, false);
    QCOMPARE(args.sender, static_cast<EkObject *>(global()));
    QVERIFY(!heart()->isActive());
    // A refusal does not move the state back to 2; it keeps the 0 that login set.
    QCOMPARE(global()->getLoginStatus(), 0);
}

void TestEkGlobal::eachAnswerIsReportedOnce()
{
    // Two log-ins are answered only once both have arrived, so that neither is dropped as sent
    // while logged in.
    m_sub->setAnswerer([](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        // The packet is already recorded when this runs. The first log-in makes the count 1 and
        // gets nothing; the second makes it 2 and triggers both answers. The re-logins further
        // down do the same with 3 and 4.
        if (connection && quint8(packet.at(0)) == 39 && logins(server).size() % 2 == 0) {
            server.writeFrame(connection, loginReply(0));
            server.writeFrame(connection, loginReply(0));
        }
    });
    data()->loginState = 2;
    // Turned off first, so that finding it on below proves that the successful log-in did it.
    heart()->setReloginFlag(Protocol_heart::ReloginOff);
    QSignalSpy results(global(), &EkGlobal::onLoginResult);
    QSignalSpy lost(global(), &EkGlobal::onHeartbeatTimeout);
    for (int i = 0; i < 2; ++i)
        global()->login(QStringLiteral("127.0.0.1"), m_sub->port(), QStringLiteral("1"), QStringLiteral("pw"),
                        LoginTypeEkid, false);
    // Two answers must give two reports. If each log-in connected the handler once more, two
    // connections times two answers would give four.
    QTRY_COMPARE(results.count(), 2);
    // The wait ends as soon as the count is 2, so one more round of events lets a surplus report
    // arrive.
    QCoreApplication::processEvents();
    QCOMPARE(results.count(), 2);
    const auto args = results.at(0).at(0).value<EkLoginResultArgs>();
    QCOMPARE(int(args.result), 0);
    QCOMPARE(args.contact.phone, QStringLiteral("13800000000"));
    QCOMPARE(args.json, QByteArray("{}"));
    QCOMPARE(global()->getLoginStatus(), 1);
    QVERIFY(heart()->isActive());
    QCOMPARE(heart()->getReloginFlag(), Protocol_heart::ReloginOn);

    // One loss, one report, after any number of log-ins.
    emit heart()->heartTimeout();
    QCOMPARE(lost.count(), 1);

    // A successful re-login leaves the heartbeat alone.
    heart()->stopHeart();
    // The first log-ins left the state at 1; it is set back so that the answers to the re-logins
    // are not dropped.
    data()->loginState = 0;
    global()->reLogin();
    global()->reLogin();
    QTRY_COMPARE(results.count(), 4);
    QVERIFY(results.at(3).at(0).value<EkLoginResultArgs>().relogin);
    QVERIFY(!heart()->isActive());
}

void TestEkGlobal::subServerAnswerIsReportedOnce()
{
    // The log-in server answers the first look-up only.
    LoopbackServer loginServer(false);
    loginServer.setAnswerer([](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        // The size is 1 only for the first packet, so the second look-up stays unanswered. The
        // port is sent as 32 bits and reported as 16.
        if (server.tcpPackets.size() == 1 && quint8(packet.at(0)) == 102)
            server.writeFrame(connection, EkWireWriter().u8(102).text32("10.1.2.3").u32(4762).packet());
    });
    QSignalSpy answers(global(), &EkGlobal::onGetLoginServer);
    global()->getLoginServerFrom(QStringLiteral("127.0.0.1"), loginServer.port());
    global()->getLoginServerFrom(QStringLiteral("127.0.0.1"), loginServer.port());
    QVERIFY(answers.wait());
    QCoreApplication::processEvents();
    // Two look-ups and one answer must give one signal; a connection made per look-up would give
    // two.
    QCOMPARE(answers.count(), 1);
    const auto args = answers.at(0).at(0).value<EkGetLoginServerArgs>();
    QCOMPARE(args.address, QStringLiteral("10.1.2.3"));
    QCOMPARE(args.port, quint16(4762));
    // The server that was asked becomes the login server, while the address in its answer becomes
    // the sub-server.
    QCOMPARE(data()->loginHost.get(), QStringLiteral("127.0.0.1"));
    QCOMPARE(data()->subServerHost.get(), QStringLiteral("10.1.2.3"));
}

void TestEkGlobal::logoutStopsHeartbeatAndRelogin()
{
    useSubServer();
    data()->loginState = 1;
    heart()->setReloginFlag(Protocol_heart::ReloginOn);
    heart()->startHeart();
    global()->logout();
    // Checked without running the event loop: logout changes the state, the heartbeat and the flag
    // at once and does not wait for the server.
    QCOMPARE(global()->getLoginStatus(), 2);
    QVERIFY(!heart()->isActive());
    QCOMPARE(heart()->getReloginFlag(), Protocol_heart::ReloginOff);
}

EK_TEST_GUILESS_MAIN(TestEkGlobal)
#include "tst_ekglobal.moc"

/*
 * Checks how a client logs in to an organisation, keeps its heartbeat going and logs in again by
 * itself after a loss. The tests compare two records: the signals a peer has printed and the
 * server's log, which the helpers search by pattern and index. A log line's trailing origin names
 * the connection, which ties a log-in to the packets and heartbeats on the same socket. Positions
 * in the log are noted before a step, so that what follows it can be told from what came earlier.
 */
#include "ektest.h"
#include "testscene.h"
#include "harness.h"
#include "orgsteps.h"

#include <QRegularExpression>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001;
const quint32 kBob = 10002;
const QString kAliceUserNo = QStringLiteral("zhangwei");
const QString kBobUserNo = QStringLiteral("wangfang");

QStringList serverArguments()
{
    return { QStringLiteral("--seed-password"), kPassword };
}

// "orglogin ekid=.. result=.. org=.. userno=.. firstlogin=.. <origin>"
QRegularExpression orgLoginLine(quint32 ekid, int result, const QString &userNo, const QString &firstLogin)
{
    // For Alice's first log-in this gives "^orglogin ekid=10001 result=0 org=1001 userno=zhangwei
    // firstlogin=0 (.+)$", and group 1 is the origin. The user number is escaped to match
    // literally. It is filled in together with the flag by one arg() call, so a percent sign in it
    // could not be taken for a place marker.
    return QRegularExpression(QStringLiteral("^orglogin ekid=%1 result=%2 org=1001 userno=%3 firstlogin=%4 (.+)$")
                                  .arg(ekid)
                                  .arg(result)
                                  .arg(QRegularExpression::escape(userNo), firstLogin));
}

// The log lines from a line on that match, with their indexes.
QList<int> matchingLines(const DevServerProcess &server, const QRegularExpression &pattern, int fromLine = 0)
{
    // The log is copied once, so lines that arrive during the search are not seen. The indexes
    // count from the start of the log even when fromLine is not 0, so they can go straight to
    // originOf. A fromLine past the end gives an empty list.
    QList<int> found;
    const QStringList lines = server.logLines();
    for (int i = fromLine; i < lines.size(); ++i) {
        if (pattern.match(lines.at(i)).hasMatch())
            found.append(i);
    }
    return found;
}

// The line has to be a valid index into the log. If it does not match the pattern, the result is
// an empty string.
QString originOf(const DevServerProcess &server, int line, const QRegularExpression &pattern)
{
    return pattern.match(server.logLines().at(line)).captured(1);
}

// Collects the values from everything the peer has printed so far, in order and without waiting. A
// caller that needs a certain value has to wait for its signal first. A signal without arguments
// counts as -1.
QList<int> heartStats(const PeerProcess &peer)
{
    QList<int> stats;
    for (const QJsonObject &line : peer.lines()) {
        if (line.value(QStringLiteral("signal")).toString() == QLatin1String("EkEnterprise.HeartStat"))
            stats.append(line.value(QStringLiteral("args")).toArray().at(0).toInt(-1));
    }
    return stats;
}

} // namespace

// The refused log-ins run as a data-driven test, so Qt Test calls that slot once for each row of
// its _data function, with a new Harness each time.
class TestOrgSession : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void loginOrgLogsInAndStartsTheHeartbeat();
    void refusedLoginKeepsTheLastGoodOneForRelogin_data();
    void refusedLoginKeepsTheLastGoodOneForRelogin();
    void lostHeartbeatLogsInAgainUntilLogout();
};

// Looks at one successful log-in from both sides: the result and signals at the peer, then the
// packets that the server received for it.
void TestOrgSession::loginOrgLogsInAndStartsTheHeartbeat()
{
    Harness harness;
    QVERIFY2(harness.start(1, serverArguments()), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    PeerProcess &peer = harness.peer(0);

    const QJsonObject result = OrgSteps::logIn(peer, kAliceUserNo, kPassword);
    QCOMPARE(result.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(result.value(QStringLiteral("ekid")).toDouble(), double(kAlice));
    QCOMPARE(result.value(QStringLiteral("orgid")).toInt(), 1001);
    QCOMPARE(result.value(QStringLiteral("name")).toString(), QStringLiteral("Ekvo 演示企业"));
    QCOMPARE(result.value(QStringLiteral("usertype")).toInt(-1), 0);
    // Kept now because the next matched signal moves lastSignalLine on, and the order of the two
    // is checked below.
    const int resultLine = peer.lastSignalLine();
    const QJsonObject json = result.value(QStringLiteral("json")).toObject();
    QCOMPARE(json.value(QStringLiteral("phone")).toString(), QStringLiteral("13800010001"));
    // The device list holds this device, under the identifier the library sent.
    const QJsonArray devices = json.value(QStringLiteral("uuidlist")).toArray();
    QCOMPARE(devices.size(), 1);
    const PeerReply uuid = peer.invoke(QStringLiteral("DataManager.createUuid"));
    QCOMPARE(devices.at(0).toObject().value(QStringLiteral("uuid")).toString(), uuid.result.toString());

    // HeartStat(0) came before the answer.
    QVERIFY(peer.waitForSignal(
        QStringLiteral("EkEnterprise.HeartStat"), [](const QJsonArray &args) { return args.at(0).toInt(-1) == 0; }, 0));
    QVERIFY(peer.lastSignalLine() < resultLine);
    // Status 1 is the logged-in state; the log-out test expects 2 after logging out.
    QCOMPARE(peer.invoke(QStringLiteral("EkGlobal.getLoginStatus")).result.toInt(-1), 1);

    // The sub-server look-up on the log-in port, then the organisation log-in on the sub-server,
    // sent by the program (firstlogin 0).
    QList<DevReceived> packets;
    // Heartbeats (command 44) are dropped because their number depends on timing. What remains has
    // to be exactly the look-up (102) followed by the log-in (87).
    for (const DevReceived &packet : server.received()) {
        if (packet.command != 44)
            packets.append(packet);
    }
    QCOMPARE(packets.size(), 2);
    QCOMPARE(packets.at(0).command, 102);
    QVERIFY(packets.at(0).origin.startsWith(QLatin1String("tcp/login ")));
    QCOMPARE(packets.at(1).command, 87);
    QVERIFY(packets.at(1).origin.startsWith(QLatin1String("tcp/sub ")));
    const QRegularExpression login = orgLoginLine(kAlice, 0, kAliceUserNo, QStringLiteral("0"));
    QCOMPARE(matchingLines(server, login).size(), 1);
    // The logged origin equals that of packet 87, so the log line and the packet belong to the
    // same connection.
    QCOMPARE(originOf(server, matchingLines(server, login).first(), login), packets.at(1).origin);

    // The heartbeat runs on both ways and is answered.
    const QString tcp = packets.at(1).origin;
    QVERIFY2(server.waitForReceived(tcp, 44, 3), qPrintable(server.log()));
    QVERIFY2(server.waitForLog(QRegularExpression(QStringLiteral("^udp endpoint ekid=%1 ").arg(kAlice))),
        qPrintable(server.log()));
    QVERIFY2(
        server.waitForLog(QRegularExpression(QStringLiteral("^send udp \\S+ cmd=44 ")), 2), qPrintable(server.log()));
    // Several answered heartbeats later there is still a single 0: the signal is not repeated
    // while the answers keep coming.
    QCOMPARE(heartStats(peer), QList<int> { 0 });
}

void TestOrgSession::refusedLoginKeepsTheLastGoodOneForRelogin_data()
{
    // The column types have to match the values streamed into the rows exactly, which is why the
    // organisation numbers carry the u suffix.
    QTest::addColumn<QString>("userNo");
    QTest::addColumn<QString>("password");
    QTest::addColumn<quint32>("orgId");
    QTest::addColumn<int>("result");

    // Each row is refused for a different reason and has its own code from 1 to 4. None of them
    // uses Alice's account, so a later log-in as Alice can only come from the stored values.
    QTest::newRow("failed: the employee left") << QStringLiteral("chenjing") << kPassword << 1001u << 1;
    QTest::newRow("no such account") << QStringLiteral("nobody") << kPassword << 1001u << 2;
    QTest::newRow("wrong password") << kBobUserNo << QStringLiteral("guess") << 1001u << 3;
    QTest::newRow("no such organisation") << kBobUserNo << kPassword << 4004u << 4;
}

// Tries the refused values twice, before and after a good log-in as Alice. The first time nothing
// may be stored; the second time her values have to survive and be the ones the automatic re-login
// sends.
void TestOrgSession::refusedLoginKeepsTheLastGoodOneForRelogin()
{
    QFETCH(QString, userNo);
    QFETCH(QString, password);
    QFETCH(quint32, orgId);
    QFETCH(int, result);
    Harness harness;
    QVERIFY2(harness.start(1, serverArguments()), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    PeerProcess &peer = harness.peer(0);

    // Refused as a first log-in: the code, no HeartStat, no session values.
    const QJsonObject first = OrgSteps::logIn(peer, userNo, password, orgId);
    QCOMPARE(first.value(QStringLiteral("result")).toInt(-1), result);
    QCOMPARE(peer.invoke(QStringLiteral("DataManager.orgLogin")).result.toObject(),
        (QJsonObject { { QStringLiteral("orgid"), QString() }, { QStringLiteral("userno"), QString() } }));
    QCOMPARE(heartStats(peer), QList<int>());

    QCOMPARE(OrgSteps::logIn(peer, kAliceUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    // The stored organisation number is text, although the log-in result carries it as a number.
    const QJsonObject good { { QStringLiteral("orgid"), QStringLiteral("1001") },
        { QStringLiteral("userno"), kAliceUserNo } };
    QCOMPARE(peer.invoke(QStringLiteral("DataManager.orgLogin")).result.toObject(), good);

    // Refused while logged in: the stored values stay those of the last good log-in.
    const int mark = server.logLines().size();
    const QJsonObject refused = OrgSteps::logIn(peer, userNo, password, orgId);
    QCOMPARE(refused.value(QStringLiteral("result")).toInt(-1), result);
    QCOMPARE(peer.invoke(QStringLiteral("DataManager.orgLogin")).result.toObject(), good);

    // The refusal ended the log-in on the service's side, so the heartbeat goes unanswered; the
    // automatic re-login then logs in again with the last good values.
    QVERIFY(peer.waitForSignal(
        QStringLiteral("EkEnterprise.HeartStat"), [](const QJsonArray &args) { return args.at(0).toInt(-1) == 1; }));
    const QRegularExpression relogin = orgLoginLine(kAlice, 0, kAliceUserNo, QStringLiteral("1"));
    QVERIFY2(server.waitForLog(relogin), qPrintable(server.log()));
    const QJsonObject again = OrgSteps::firstObject(peer.waitForSignal(QStringLiteral("EkEnterprise.loginOrgResult")));
    QCOMPARE(again.value(QStringLiteral("result")).toInt(-1), 0);
    // The 0 of the good log-in, the 1 of the loss and the 0 of the re-login. Neither refusal adds
    // an entry.
    QCOMPARE(heartStats(peer), (QList<int> { 0, 1, 0 }));
    // Every re-login since sent the good values.
    const QList<int> relogins
        = matchingLines(server, QRegularExpression(QStringLiteral("^orglogin .* firstlogin=1 ")), mark);
    QVERIFY(!relogins.isEmpty());
    for (int line : relogins)
        QVERIFY2(relogin.match(server.logLines().at(line)).hasMatch(), qPrintable(server.log()));
}

// Controls the loss from the server's side by muting its heartbeat answers, then compares the
// connections before and after. Bob logs in only for the last part, where his heartbeats measure
// how long Alice stays quiet.
void TestOrgSession::lostHeartbeatLogsInAgainUntilLogout()
{
    Harness harness;
    QVERIFY2(harness.start(2, serverArguments()), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    QCOMPARE(OrgSteps::logIn(alice, kAliceUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    QVERIFY(alice.waitForSignal(
        QStringLiteral("EkEnterprise.HeartStat"), [](const QJsonArray &args) { return args.at(0).toInt(-1) == 0; }, 0));
    const QRegularExpression firstLogin = orgLoginLine(kAlice, 0, kAliceUserNo, QStringLiteral("0"));
    const QString firstOrigin = originOf(server, matchingLines(server, firstLogin).value(0), firstLogin);
    QVERIFY(!firstOrigin.isEmpty());

    // Muted: the loss is reported once the heartbeats go unanswered.
    const int muted = server.logLines().size();
    // A missing key reads as false here and fails. The unmute check below passes true as the
    // default for the same reason, since it expects false.
    QCOMPARE(server.control(QStringLiteral("mute-heartbeat")).value(QStringLiteral("heartbeatMuted")).toBool(), true);
    QVERIFY(alice.waitForSignal(
        QStringLiteral("EkEnterprise.HeartStat"), [](const QJsonArray &args) { return args.at(0).toInt(-1) == 1; },
        5000));
    QVERIFY(server.countLogLines(QRegularExpression(QStringLiteral("^heartbeat muted, not answered$"))) >= 3);

    // Answering again: the re-login (flag 1) on new sockets, HeartStat(0), heartbeats answered.
    QCOMPARE(
        server.control(QStringLiteral("unmute-heartbeat")).value(QStringLiteral("heartbeatMuted")).toBool(true), false);
    const QRegularExpression relogin = orgLoginLine(kAlice, 0, kAliceUserNo, QStringLiteral("1"));
    QVERIFY2(server.waitForLog(relogin), qPrintable(server.log()));
    // The search starts at the muting, and first() is valid because the wait above has already
    // seen a match.
    const int reloginLine = matchingLines(server, relogin, muted).first();
    const QString reloginOrigin = originOf(server, reloginLine, relogin);
    QVERIFY2(reloginOrigin != firstOrigin, qPrintable(server.log()));
    QVERIFY(alice.waitForSignal(
        QStringLiteral("EkEnterprise.HeartStat"), [](const QJsonArray &args) { return args.at(0).toInt(-1) == 0; }));
    // Only the first three values are compared, so a later change of state would not fail this
    // check.
    QCOMPARE(heartStats(alice).mid(0, 3), (QList<int> { 0, 1, 0 }));
    // Counting from the re-login line, on the new origin, leaves out the heartbeats of the old
    // connection.
    QVERIFY2(server.waitForReceived(reloginOrigin, 44, 2, reloginLine), qPrintable(server.log()));
    QVERIFY2(server.waitForLog(
                 QRegularExpression(QStringLiteral("^send %1 cmd=44 ").arg(QRegularExpression::escape(reloginOrigin)))),
        qPrintable(server.log()));
    QCOMPARE(alice.invoke(QStringLiteral("EkGlobal.getLoginStatus")).result.toInt(-1), 1);

    // Log-out: the heartbeat stops and nothing logs in again. Bob's heartbeats are the clock:
    // a loss (3 periods) and the re-login wait (30 ticks, over 4 periods) fit in 9 of his periods.
    QCOMPARE(OrgSteps::logIn(bob, kBobUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    const QString bobOrigin
        = originOf(server, matchingLines(server, orgLoginLine(kBob, 0, kBobUserNo, QStringLiteral("0"))).value(0),
            orgLoginLine(kBob, 0, kBobUserNo, QStringLiteral("0")));
    // Counted before the log-out, so that the comparison at the end shows whether a loss was
    // reported after it.
    const int statsBefore = heartStats(alice).size();
    EK_CALL(alice, "EkGlobal.logout");
    QCOMPARE(alice.invoke(QStringLiteral("EkGlobal.getLoginStatus")).result.toInt(-1), 2);
    QVERIFY2(server.waitForLog(QRegularExpression(QStringLiteral("^logout ekid=%1 ").arg(kAlice))),
        qPrintable(server.log()));
    const int logoutLine
        = matchingLines(server, QRegularExpression(QStringLiteral("^logout ekid=%1 ").arg(kAlice))).last();
    // The loss and the wait together take a little over 7 periods, so 9 leave some margin. A
    // change to either timing in the client calls for a new count here.
    QVERIFY2(server.waitForReceived(bobOrigin, 44, 9, logoutLine, 20000), qPrintable(server.log()));
    // Commands 102 and 87 are the look-up and the log-in seen in the first test. Bob's own were
    // received before the log-out line, so they are not counted here.
    for (const DevReceived &packet : server.received(logoutLine))
        QVERIFY2(packet.command != 87 && packet.command != 102 && packet.command != 39, qPrintable(server.log()));
    QCOMPARE(heartStats(alice).size(), statsBefore);
    const QJsonArray logins = server.control(QStringLiteral("logins")).value(QStringLiteral("logins")).toArray();
    // Bob's entry alone remains, so the log-out also removed Alice from the server's list.
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.at(0).toObject().value(QStringLiteral("ekid")).toDouble(), double(kBob));
}

EK_TEST_GUILESS_MAIN(TestOrgSession)
#include "tst_orgsession.moc"

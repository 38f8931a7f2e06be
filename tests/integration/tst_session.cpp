#include "ektest.h"
#include "testscene.h"
#include "ekutils.h"
#include "harness.h"
#include "orgsteps.h"

#include <QDateTime>
#include <QRegularExpression>

using EKSDK_NAMESPACE::EkUtils;

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001;
const quint32 kBob = 10002;
const quint32 kAbsent = 10003; // seeded, never logged in here
const int kLoginTypeEkid = 0;
const int kLoginTypePhone = 1;

QStringList serverArguments()
{
    return { QStringLiteral("--seed-password"), kPassword };
}

QString phoneOf(quint32 ekid)
{
    return QStringLiteral("138000%1").arg(ekid);
}

QList<int> commandsOf(const QList<DevReceived> &packets)
{
    QList<int> commands;
    for (const DevReceived &packet : packets)
        commands.append(packet.command);
    return commands;
}

// Where the stand-in sees the account's connection and datagrams (after its log-in and first
// UDP heartbeat).
QString tcpOriginOf(const DevServerProcess &server, quint32 ekid)
{
    return OrgSteps::capturedFromLog(server, QStringLiteral("^login ekid=%1 result=0 (.+)$").arg(ekid));
}

QString udpOriginOf(const DevServerProcess &server, quint32 ekid)
{
    return OrgSteps::capturedFromLog(server, QStringLiteral("^udp endpoint ekid=%1 session=\\d+ (.+)$").arg(ekid));
}

// Runs a call that must succeed; the failure text otherwise.
QString callFails(PeerProcess &peer, const QString &method, const QJsonArray &args = {})
{
    const PeerReply reply = peer.invoke(method, args);
    return reply.ok() ? QString() : QStringLiteral("%1: %2").arg(method, reply.describe());
}

#define CALL(peer, method, ...)                                                                                        \
    do {                                                                                                               \
        const QString failure = callFails((peer), QStringLiteral(method), ##__VA_ARGS__);                              \
        QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                              \
    } while (0)

QJsonObject argumentObject(const std::optional<QJsonArray> &args, int index = 0)
{
    return args ? args->at(index).toObject() : QJsonObject();
}

// The whole of a log-in as the program makes it; the onLoginResult record, empty when none came.
QJsonObject logIn(PeerProcess &peer, const QString &account, const QString &password, int type)
{
    if (!callFails(peer, QStringLiteral("EkGlobal.initGlobalContext"), { QStringLiteral("123456") }).isEmpty())
        return QJsonObject();
    if (!callFails(peer, QStringLiteral("EkGlobal.loginDefaultServer"), { account, password, type, false }).isEmpty())
        return QJsonObject();
    return argumentObject(peer.waitForSignal(QStringLiteral("EkGlobal.onLoginResult")));
}

QJsonObject contactOf(const QJsonObject &loginResult)
{
    return loginResult.value(QStringLiteral("contact")).toObject();
}

double dayNumberNow()
{
    return EkUtils::datetimeToDouble(QDateTime::currentDateTime());
}

} // namespace

class TestSession : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void peersLogInAndExchangeMessagesWithReceipts();
    void pushesReachLoggedInPeersOnly();
    void mutedHeartbeatsAreReportedLost();
    void logoutEndsHeartbeatsAndLogsInNoMore();
    void refusedLoginLeavesNoSession_data();
    void refusedLoginLeavesNoSession();

private:
    // Alice (by ekid, after asking for the sub-server herself) and Bob (by phone, the TCP pair
    // asking for it) logged in, each with a UDP endpoint known to the stand-in.
    void logInAliceAndBob(Harness &harness, const PeerOptions &peerOptions);
};

void TestSession::logInAliceAndBob(Harness &harness, const PeerOptions &peerOptions)
{
    QVERIFY2(harness.start(2, serverArguments(), peerOptions), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    CALL(alice, "EkGlobal.getLoginServerFrom", { QStringLiteral("127.0.0.1"), int(server.loginPort()) });
    const QJsonObject subServer = argumentObject(alice.waitForSignal(QStringLiteral("EkGlobal.onGetLoginServer")));
    QCOMPARE(subServer.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(subServer.value(QStringLiteral("port")).toInt(), int(server.port(QStringLiteral("sub"))));

    const QJsonObject aliceLogin = logIn(alice, QString::number(kAlice), kPassword, kLoginTypeEkid);
    QCOMPARE(aliceLogin.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(contactOf(aliceLogin).value(QStringLiteral("ekid")).toDouble(), double(kAlice));
    QCOMPARE(contactOf(aliceLogin).value(QStringLiteral("phone")).toString(), phoneOf(kAlice));
    QCOMPARE(aliceLogin.value(QStringLiteral("relogin")).toBool(true), false);

    const QJsonObject bobLogin = logIn(bob, phoneOf(kBob), kPassword, kLoginTypePhone);
    QCOMPARE(bobLogin.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(contactOf(bobLogin).value(QStringLiteral("ekid")).toDouble(), double(kBob));

    // Each log-in went to the sub-server the log-in server named just before.
    QList<int> lookupsAndLogins;
    for (int command : commandsOf(server.received())) {
        if (command == 102 || command == 39)
            lookupsAndLogins.append(command);
    }
    QCOMPARE(lookupsAndLogins, (QList<int> { 102, 39, 102, 39 }));
    for (PeerProcess *peer : { &alice, &bob }) {
        const PeerReply status = peer->invoke(QStringLiteral("EkGlobal.getLoginStatus"));
        QCOMPARE(status.result.toInt(-1), 1);
    }
    // The heartbeat started with the log-in tells the stand-in where each one's datagrams come from.
    for (quint32 ekid : { kAlice, kBob }) {
        QVERIFY2(server.waitForLog(QRegularExpression(QStringLiteral("^udp endpoint ekid=%1 ").arg(ekid))),
            qPrintable(server.log()));
    }
}

void TestSession::peersLogInAndExchangeMessagesWithReceipts()
{
    Harness harness;
    // A re-login after a heartbeat loss would give a peer new sockets, and its UDP traffic would
    // come from an endpoint other than the one logged at its log-in.
    logInAliceAndBob(harness, Harness::realTimings());
    if (QTest::currentTestFailed())
        return;
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    const double before = dayNumberNow();
    CALL(alice, "Protocol_message.sendMsg", { double(kBob), 501, QStringLiteral("你好，王芳"), 0, QJsonArray() });
    const QStringList fileFields
        = { QStringLiteral("报告.pdf"), QStringLiteral("2048"), QStringLiteral("/files/7f3a"), QStringLiteral("pdf") };
    CALL(alice, "Protocol_message.sendMsg",
        { double(kBob), 502, QStringLiteral("文件"), 3, QJsonArray::fromStringList(fileFields) });

    const QJsonObject text = argumentObject(bob.waitForSignal(QStringLiteral("Protocol_message.recvMsg")));
    QCOMPARE(text.value(QStringLiteral("ekid")).toDouble(), double(kAlice));
    QCOMPARE(text.value(QStringLiteral("toekid")).toDouble(), double(kBob));
    QCOMPARE(text.value(QStringLiteral("msgid")).toInt(), 501);
    QCOMPARE(text.value(QStringLiteral("msg")).toString(), QStringLiteral("你好，王芳"));
    QCOMPARE(text.value(QStringLiteral("type")).toInt(-1), 0);
    QCOMPARE(text.value(QStringLiteral("extra")).toArray(), QJsonArray());
    // The service dates the message when it takes it (day numbers; a second is about 1.2e-5).
    const double sent = text.value(QStringLiteral("senddate")).toDouble();
    QVERIFY2(sent >= before - 1e-4 && sent <= dayNumberNow() + 1e-4, qPrintable(QString::number(sent, 'f', 8)));

    const QJsonObject file = argumentObject(bob.waitForSignal(QStringLiteral("Protocol_message.recvMsg")));
    QCOMPARE(file.value(QStringLiteral("msgid")).toInt(), 502);
    QCOMPARE(file.value(QStringLiteral("type")).toInt(), 3);
    QCOMPARE(file.value(QStringLiteral("extra")).toArray(), QJsonArray::fromStringList(fileFields));

    // The service's receipts: taken and handed to a live connection (subtype 0).
    for (int msgid : { 501, 502 }) {
        const QJsonObject receipt = argumentObject(alice.waitForSignal(QStringLiteral("Protocol_reply.recvReply"),
            [msgid](const QJsonArray &args) { return args.at(0).toObject().value(QStringLiteral("msgid")) == msgid; }));
        QCOMPARE(receipt.value(QStringLiteral("toekid")).toDouble(), double(kBob));
        QCOMPARE(receipt.value(QStringLiteral("type")).toInt(-1), 0);
        QCOMPARE(receipt.value(QStringLiteral("subtype")).toInt(-1), 0);
    }

    // Bob's client receipts go back over UDP: received (type 0) and read (type 2).
    CALL(bob, "Protocol_ccReply.sendCCReply", { double(kAlice), 0, 501 });
    CALL(bob, "Protocol_ccReply.sendCCReply", { double(kAlice), 2, 502 });
    for (const auto &[type, msgid] : { std::make_pair(0, 501), std::make_pair(2, 502) }) {
        const auto args
            = alice.waitForSignal(QStringLiteral("Protocol_ccReply.recvCCReply"), [msgid = msgid](const QJsonArray &a) {
                  return a.at(0).toObject().value(QStringLiteral("msgid")) == msgid;
              });
        QVERIFY2(args, qPrintable(QStringLiteral("no receipt for %1").arg(msgid)));
        const QJsonObject receipt = argumentObject(args);
        QCOMPARE(receipt.value(QStringLiteral("toekid")).toDouble(), double(kBob));
        QCOMPARE(receipt.value(QStringLiteral("ekid")).toDouble(), double(kAlice));
        QCOMPARE(receipt.value(QStringLiteral("type")).toInt(-1), type);
    }
    const QString bobUdp = udpOriginOf(harness.server(), kBob);
    QCOMPARE(harness.server().countReceived(bobUdp, 16), 2);
    // Nothing went to the sender's own side.
    QVERIFY(!alice.waitForSignal(QStringLiteral("Protocol_message.recvMsg"), {}, 0));
    QVERIFY(!bob.waitForSignal(QStringLiteral("Protocol_ccReply.recvCCReply"), {}, 0));
}

void TestSession::pushesReachLoggedInPeersOnly()
{
    Harness harness;
    // A re-login after a heartbeat loss would give a peer new sockets, and its UDP traffic would
    // come from an endpoint other than the one logged at its log-in.
    logInAliceAndBob(harness, Harness::realTimings());
    if (QTest::currentTestFailed())
        return;
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    CALL(alice, "Protocol_push.sendPush", { double(kBob), 0 });
    const auto pushed = bob.waitForSignal(QStringLiteral("Protocol_push.recvPush"));
    QVERIFY(pushed);
    QCOMPARE(*pushed, (QJsonArray { double(kAlice), 0, 1 }));
    const auto reached = alice.waitForSignal(QStringLiteral("Protocol_push.recvPush"));
    QVERIFY(reached);
    QCOMPARE(*reached, (QJsonArray { double(kBob), 0, 0 }));

    // An account that is not logged in: off line (push type 2), which ends a call attempt.
    CALL(alice, "Protocol_push.sendPush", { double(kAbsent), 0 });
    const auto offline = alice.waitForSignal(QStringLiteral("Protocol_push.recvPush"));
    QVERIFY(offline);
    QCOMPARE(*offline, (QJsonArray { double(kAbsent), 0, 2 }));
    QVERIFY(!bob.waitForSignal(QStringLiteral("Protocol_push.recvPush"), {}, 0));
}

void TestSession::mutedHeartbeatsAreReportedLost()
{
    Harness harness;
    // The loss starts the re-login countdown, whose end replaces the sockets: the last heartbeat must
    // leave over TCP before that, which at the harness's scale (600 ms) a starved machine missed.
    PeerOptions options;
    options.timingScale = 0.1;
    QVERIFY2(harness.start(1, serverArguments(), options), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    PeerProcess &peer = harness.peer(0);
    QCOMPARE(
        logIn(peer, QString::number(kAlice), kPassword, kLoginTypeEkid).value(QStringLiteral("result")).toInt(-1), 0);
    const QString tcp = tcpOriginOf(server, kAlice);
    QVERIFY(!tcp.isEmpty());

    // Beating: answered over TCP (and UDP) and no loss reported.
    QVERIFY2(server.waitForLog(
                 QRegularExpression(QStringLiteral("^send %1 cmd=44 ").arg(QRegularExpression::escape(tcp))), 3),
        qPrintable(server.log()));
    QVERIFY(!peer.waitForSignal(QStringLiteral("EkGlobal.onHeartbeatTimeout"), {}, 0));

    QCOMPARE(server.control(QStringLiteral("mute-heartbeat")).value(QStringLiteral("heartbeatMuted")).toBool(), true);
    // The stand-in's log goes apart from its answers: heartbeats it left unanswered may be read
    // before the answer, so they are counted from its own line of the command.
    const QRegularExpression muted(QStringLiteral("^control mute-heartbeat$"));
    QVERIFY2(server.waitForLog(muted), qPrintable(server.log()));
    const int mark = server.logLines().indexOf(muted);
    // Three periods of 7 ticks of 100 ms, then one more tick.
    QVERIFY(peer.waitForSignal(QStringLiteral("EkGlobal.onHeartbeatTimeout")));
    QVERIFY(peer.waitForSignal(QStringLiteral("Protocol_heart.heartTimeout")));
    // Each heartbeat goes over UDP and TCP. The re-login countdown's end replaces the sockets,
    // which on a starved machine may drop the last TCP copy not yet written: three heartbeats went
    // unanswered when either copy of each reached the stand-in.
    const QString udp = udpOriginOf(server, kAlice);
    QVERIFY2(QTest::qWaitFor([&] {
        return server.countReceived(tcp, 44, mark) >= 3 || server.countReceived(udp, 44, mark) >= 3;
    }, 20000),
        qPrintable(server.log()));
    // Re-login mode: the session counts as lost.
    QCOMPARE(peer.invoke(QStringLiteral("EkGlobal.getLoginStatus")).result.toInt(-1), 0);
    QVERIFY(!peer.waitForSignal(QStringLiteral("EkGlobal.onHeartbeatTimeout"), {}, 0));
}

void TestSession::logoutEndsHeartbeatsAndLogsInNoMore()
{
    Harness harness;
    // Bob's heartbeats are the clock here.
    logInAliceAndBob(harness, PeerOptions());
    if (QTest::currentTestFailed())
        return;
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    const QString aliceTcp = tcpOriginOf(server, kAlice);
    const QString aliceUdp = udpOriginOf(server, kAlice);
    const QString bobTcp = tcpOriginOf(server, kBob);
    QVERIFY(!aliceTcp.isEmpty() && !aliceUdp.isEmpty() && !bobTcp.isEmpty());

    CALL(alice, "EkGlobal.logout");
    QCOMPARE(alice.invoke(QStringLiteral("EkGlobal.getLoginStatus")).result.toInt(-1), 2);
    const QRegularExpression loggedOut(
        QStringLiteral("^logout ekid=%1 %2$").arg(kAlice).arg(QRegularExpression::escape(aliceTcp)));
    QVERIFY2(server.waitForLog(loggedOut), qPrintable(server.log()));
    const int logoutLine = server.logLines().lastIndexOf(loggedOut);
    QCOMPARE(server.countReceived(aliceTcp, 35), 1);

    // Bob keeps beating: his heartbeats are the clock. A heartbeat Alice had queued before the
    // log-out may still land just after it; from Bob's second heartbeat on, three more periods
    // must pass without anything from Alice.
    QVERIFY2(server.waitForReceived(bobTcp, 44, 2, logoutLine), qPrintable(server.log()));
    QList<int> bobBeats;
    for (const DevReceived &packet : server.received(logoutLine)) {
        if (packet.origin == bobTcp && packet.command == 44)
            bobBeats.append(packet.line);
    }
    const int windowStart = bobBeats.at(1);
    QVERIFY2(server.waitForReceived(bobTcp, 44, 4, windowStart), qPrintable(server.log()));

    for (const DevReceived &packet : server.received(logoutLine)) {
        QVERIFY2(packet.command != 39 && packet.command != 87, qPrintable(server.log()));
        if (packet.line > windowStart)
            QVERIFY2(packet.origin != aliceTcp && packet.origin != aliceUdp, qPrintable(server.log()));
    }
    const QJsonArray logins = server.control(QStringLiteral("logins")).value(QStringLiteral("logins")).toArray();
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.at(0).toObject().value(QStringLiteral("ekid")).toDouble(), double(kBob));
}

void TestSession::refusedLoginLeavesNoSession_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("ekid");

    QTest::newRow("wrong password, by ekid")
        << QString::number(kAlice) << kLoginTypeEkid << QStringLiteral("wrong") << 3 << double(kAlice);
    QTest::newRow("wrong password, by phone")
        << phoneOf(kAlice) << kLoginTypePhone << kPassword.toUpper() << 3 << double(kAlice);
    QTest::newRow("unknown account") << QStringLiteral("99999") << kLoginTypeEkid << kPassword << 2 << 0.0;
}

void TestSession::refusedLoginLeavesNoSession()
{
    QFETCH(QString, account);
    QFETCH(int, type);
    QFETCH(QString, password);
    QFETCH(int, result);
    QFETCH(double, ekid);
    Harness harness;
    // At the harness's scale the look-up answer and the connect to the sub-server get 400 ms
    // before the log-in queued behind them is dropped, which a loaded machine exceeds.
    QVERIFY2(harness.start(1, serverArguments(), Harness::realTimings()), qPrintable(harness.errorText()));
    DevServerProcess &server = harness.server();
    PeerProcess &peer = harness.peer(0);

    const QJsonObject refused = logIn(peer, account, password, type);
    QCOMPARE(refused.value(QStringLiteral("result")).toInt(-1), result);
    QCOMPARE(contactOf(refused).value(QStringLiteral("ekid")).toDouble(-1), ekid);
    QCOMPARE(contactOf(refused).value(QStringLiteral("phone")).toString(QStringLiteral("?")), QString());
    QCOMPARE(refused.value(QStringLiteral("json")).toString(QStringLiteral("?")), QString());
    QCOMPARE(peer.invoke(QStringLiteral("EkGlobal.getLoginStatus")).result.toInt(-1), 0);
    QCOMPARE(server.control(QStringLiteral("logins")).value(QStringLiteral("logins")).toArray(), QJsonArray());

    // The right password on the same connection then logs in, and only now does a heartbeat start.
    const QJsonObject accepted = logIn(peer, QString::number(kAlice), kPassword, kLoginTypeEkid);
    QCOMPARE(accepted.value(QStringLiteral("result")).toInt(-1), 0);
    const QString tcp = tcpOriginOf(server, kAlice);
    QVERIFY2(server.waitForReceived(tcp, 44), qPrintable(server.log()));
    const int loginLine = server.logLines().indexOf(QStringLiteral("login ekid=%1 result=0 %2").arg(kAlice).arg(tcp));
    for (const DevReceived &packet : server.received())
        QVERIFY2(packet.command != 44 || packet.line > loginLine, qPrintable(server.log()));
    QCOMPARE(server.control(QStringLiteral("logins")).value(QStringLiteral("logins")).toArray().size(), 1);
}

EK_TEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"

/*
 * Drives real client processes against a development server and follows what each one reports as
 * signals. The first test takes one circle through its whole life with three users, each step
 * using the circle id that the creation returned. The second has the server push commands to a
 * single client, over the session's connection and as datagrams, and tells the two apart by the
 * client's state and both logs. Calls are asynchronous: a step is made with EK_CALL and then
 * confirmed by waiting for a signal on every peer it concerns. The steps build on one another, so
 * their order matters.
 */
#include "ektest.h"
#include "testscene.h"
#include "harness.h"
#include "orgsteps.h"

#include <QFile>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Given to the server at start and used for every log-in, so both sides agree on it.
const QString kPassword = QStringLiteral("circle-seed");
const quint32 kAlice = 10001; // the organisation's administrator
// The ids belong to the accounts logged in on peers 1 and 2 of the circle test. The order of its
// user list has to match them.
const quint32 kBob = 10002;
const quint32 kCarol = 10003;
// Has to equal the client's own log text, since logCount() searches for it literally.
const QString kIgnored = QStringLiteral("not from the session's sub-server connection, ignored");

using Accept = std::function<bool(const QJsonArray &)>;

// Gives an empty object when the signal carried no arguments or its first one is not an object.
// The values read from it then fall back to their defaults.
QJsonObject first(const QJsonArray &args)
{
    return args.at(0).toObject();
}

// Builds a matcher that accepts a signal when at least one entry of the array under key has the
// given value. JSON comparison respects the type: the number 5 does not match the string "5". The
// arguments are captured by copy because the matcher runs after this function has returned.
Accept listing(const QString &key, const QString &entryKey, const QJsonValue &entryValue)
{
    return [key, entryKey, entryValue](const QJsonArray &args) {
        for (const QJsonValue &entry : first(args).value(key).toArray()) {
            if (entry.toObject().value(entryKey) == entryValue)
                return true;
        }
        return false;
    };
}

// The uuid is written as QUuid::toString() gives it, braces included, and the matchers and
// receivedWith() compare that same form. The circle id is a double because JSON numbers are.
QJsonObject message(
    double circleId, int msgid, const QUuid &guid, const QString &text, int type = 0, const QStringList &extra = {})
{
    return { { "circleid", circleId }, { "msgid", msgid }, { "uuid", guid.toString() }, { "msg", text },
        { "type", type }, { "extraList", QJsonArray::fromStringList(extra) } };
}

// The circle messages with that guid the peer reported so far.
int receivedWith(const PeerProcess &peer, const QUuid &guid)
{
    // Looks through everything reported up to now without waiting. A count of 0 or 1 therefore
    // proves something only once a later event is known to have arrived.
    int count = 0;
    for (const QJsonObject &line : peer.lines()) {
        if (line.value(QStringLiteral("signal")).toString() == QLatin1String("EkCircle.sigRecvCircleMsg")
            && first(line.value(QStringLiteral("args")).toArray()).value(QStringLiteral("uuid")).toString()
                == guid.toString())
            ++count;
    }
    return count;
}

// Counts occurrences of the text, not lines. A log that cannot be opened, for instance because it
// does not exist yet, counts as 0, so the function can be polled.
int logCount(const PeerProcess &peer, const QString &text)
{
    QFile log(peer.home() + QStringLiteral("/Documents/Ekvo Enterprise/log/eksdk.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count(text) : 0;
}

// Asks the peer anew on each call, so QTRY_COMPARE sees the state change while it repeats the
// expression.
QJsonObject fileSession(PeerProcess &peer)
{
    return peer.invoke(QStringLiteral("DataManager.fileSession")).result.toObject();
}

} // namespace

class TestCircles : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void circleFromCreationToDissolution();
    void serverPushesFromTheSubServerOnly();
};

void TestCircles::circleFromCreationToDissolution()
{
    Harness harness;
    // Nothing here waits for a peer's timer. At the harness's scale a peer held up for half a
    // second by a loaded machine loses its session, and what it sends during the re-login fails.
    QVERIFY2(harness.start(3, { QStringLiteral("--seed-password"), kPassword }, Harness::realTimings()),
        qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    PeerProcess &carol = harness.peer(2);
    const QStringList users = { QStringLiteral("zhangwei"), QStringLiteral("wangfang"), QStringLiteral("lina") };
    // The default of -1 makes a missing result fail instead of passing as 0, the value for
    // success. Later checks use it in the same way.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(OrgSteps::logIn(harness.peer(i), users.at(i), kPassword).value(QStringLiteral("result")).toInt(-1), 0);

    // Alice creates a circle, then adds Bob, who hears of it.
    EK_CALL(alice, "EkCircle.saveCircle",
        { QJsonObject { { "type", 1 }, { "name", QStringLiteral("研发群") }, { "roomtype", 5 }, { "property", 1 },
            { "orgid", 1001 } } });
    const QJsonObject saved = OrgSteps::firstObject(alice.waitForSignal(QStringLiteral("EkCircle.saveResult")));
    QCOMPARE(saved.value(QStringLiteral("result")).toInt(-1), 0);
    const double circleId = saved.value(QStringLiteral("circleid")).toDouble();
    QVERIFY(circleId > 0);
    // Some signals are matched with the id as a string, others with the number. Going through
    // qint64 keeps every digit: QString::number on the double 12345678 would give "1.23457e+07".
    const QString circleText = QString::number(qint64(circleId));
    const QJsonArray members = { QJsonObject {
        { "userekid", double(kBob) }, { "usertype", 0 }, { "name", QStringLiteral("王芳:开发工程师") } } };
    EK_CALL(alice, "EkCircle.manageCircleUser",
        { QJsonObject { { "type", 0 }, { "circleid", circleId }, { "userlist", members } } });
    QVERIFY(alice.waitForSignal(
        QStringLiteral("EkCircle.manageUserResult"), OrgSteps::with({ { "circleid", circleText }, { "result", 0 } })));
    // One signal reports several membership changes. In this test type 2 with edittype 0 is
    // someone being added, type 0 one's own leaving and type 1 another member's leaving.
    QVERIFY(bob.waitForSignal(QStringLiteral("EkCircle.quitResult"),
        OrgSteps::with({ { "type", 2 }, { "edittype", 0 }, { "ekid", QString::number(kBob) }, { "circleid", circleId } })));

    // Carol finds it among the organisation's circles and asks to join; Alice agrees.
    EK_CALL(carol, "EkCircle.getEnCircle", { QJsonObject { { "orgid", 1001 } } });
    // The circle is looked for inside the returned list, since the answer's top level names just
    // the organisation.
    const auto listed
        = carol.waitForSignal(QStringLiteral("EkCircle.recvEnCircle"), listing("circlelist", "circleid", circleId));
    QVERIFY(listed);
    QCOMPARE(first(*listed).value(QStringLiteral("orgid")).toString(), QStringLiteral("1001"));
    EK_CALL(carol, "EkCircle.applyCircle",
        { QJsonObject { { "circleid", circleId }, { "authinfo", QStringLiteral("我是李娜") } } });
    QVERIFY(carol.waitForSignal(
        QStringLiteral("EkCircle.applySendResult"), OrgSteps::with({ { "circleid", circleText }, { "result", 0 } })));
    const auto request = alice.waitForSignal(
        QStringLiteral("EkCircle.applyRequest"), OrgSteps::with({ { "circleid", circleId }, { "sendekid", double(kCarol) } }));
    QVERIFY(request);
    QCOMPARE(first(*request).value(QStringLiteral("authinfo")).toString(), QStringLiteral("我是李娜"));
    QCOMPARE(first(*request).value(QStringLiteral("name")).toString(), QStringLiteral("李娜"));
    EK_CALL(alice, "EkCircle.applyCircleReply",
        { QJsonObject { { "circleid", circleId }, { "toekid", double(kCarol) }, { "reply", 0 }, { "id", 1 } } });
    QVERIFY(alice.waitForSignal(
        QStringLiteral("EkCircle.applyReplyResult"), OrgSteps::with({ { "circleid", circleId }, { "result", 0 } })));
    QVERIFY(
        carol.waitForSignal(QStringLiteral("EkCircle.applyReply"), OrgSteps::with({ { "circleid", circleId }, { "reply", 0 } })));
    // Matched by Carol's id, because Bob has already had the same kind of signal about himself.
    QVERIFY(bob.waitForSignal(QStringLiteral("EkCircle.quitResult"),
        OrgSteps::with({ { "type", 2 }, { "edittype", 0 }, { "ekid", QString::number(kCarol) } })));
    EK_CALL(carol, "EkCircle.getCircleUser", { QJsonObject { { "circleid", circleId } } });
    const auto circleUsers
        = carol.waitForSignal(QStringLiteral("EkCircle.recvCircleUser"), OrgSteps::with({ { "circleid", circleId } }));
    QVERIFY(circleUsers);
    QStringList memberIds;
    for (const QJsonValue &member : first(*circleUsers).value(QStringLiteral("circleuserlist")).toArray())
        memberIds << member.toObject().value(QStringLiteral("userekid")).toString();
    // Compares the order as well as the members. The ids are read as strings, so a number in that
    // place would give an empty entry and fail.
    QCOMPARE(memberIds, QStringList({ "10001", "10002", "10003" }));

    // A message from Alice reaches Bob and Carol once each; Alice gets the verdict.
    const QUuid hello = QUuid::createUuid();
    EK_CALL(alice, "EkCircle.sendCircleMsg", { message(circleId, 1, hello, QStringLiteral("大家好")) });
    // Status 2 is the accepted outcome; the message Bob sends after leaving ends with status 3.
    QVERIFY(alice.waitForSignal(QStringLiteral("EkCircle.sigSendStatusChanged"),
        OrgSteps::with({ { "uuid", hello.toString() }, { "status", 2 }, { "circleid", circleId } })));
    for (PeerProcess *member : { &bob, &carol }) {
        const auto received = member->waitForSignal(
            QStringLiteral("EkCircle.sigRecvCircleMsg"), OrgSteps::with({ { "uuid", hello.toString() } }));
        QVERIFY(received);
        QCOMPARE(first(*received).value(QStringLiteral("msg")).toString(), QStringLiteral("大家好"));
        QCOMPARE(first(*received).value(QStringLiteral("senderEkid")).toInt(), int(kAlice));
        QCOMPARE(first(*received).value(QStringLiteral("status")).toInt(-1), 0);
    }
    // A picture after it: once it is there, anything of the first would be too.
    const QUuid picture = QUuid::createUuid();
    // The sender passes name and suffix as separate entries, "photo" first and "png" fourth. The
    // receivers report them joined as "photo.png" in the first entry.
    EK_CALL(alice, "EkCircle.sendCircleMsg",
        { message(circleId, 2, picture, QString(), 2, { "photo", "1024", "/f/x", "png" }) });
    for (PeerProcess *member : { &bob, &carol }) {
        const auto received = member->waitForSignal(
            QStringLiteral("EkCircle.sigRecvCircleMsg"), OrgSteps::with({ { "uuid", picture.toString() } }));
        QVERIFY(received);
        QCOMPARE(first(*received).value(QStringLiteral("extraList")).toArray().at(0).toString(),
            QStringLiteral("photo.png"));
        // Counted after the picture has arrived, so a second copy of the greeting sent before it
        // would already show.
        QCOMPARE(receivedWith(*member, hello), 1);
    }
    // The sender learns of its message through the status signal and must not get it back as a
    // received one.
    QCOMPARE(receivedWith(alice, hello), 0);
    // The receipt names the original sender and the message's guid. The server logs known=1 for
    // it, and the anchored pattern requires the whole line to agree, ids included.
    EK_CALL(bob, "EkCircle.sendCircleMsgReply",
        { QJsonObject {
            { "circleid", circleId }, { "msgid", 1 }, { "sendekid", double(kAlice) }, { "guid", hello.toString() } } });
    QVERIFY(harness.server().waitForLog(QRegularExpression(
        QStringLiteral("^circle receipt ekid=%1 circle=%2 from=%3 known=1$").arg(kBob).arg(circleText).arg(kAlice))));

    // The administrator renames it; a member may not dissolve it.
    EK_CALL(alice, "EkCircle.manageCircle",
        { QJsonObject { { "circleid", circleId }, { "type", 0 }, { "info", QStringLiteral("新名字") } } });
    QVERIFY(alice.waitForSignal(
        QStringLiteral("EkCircle.manageResult"), OrgSteps::with({ { "circleid", circleText }, { "result", 0 } })));
    EK_CALL(carol, "EkCircle.cancelCircle", { QJsonObject { { "circleid", circleId } } });
    const auto refused = carol.waitForSignal(QStringLiteral("EkCircle.cancelResult"), OrgSteps::with({ { "type", 0 } }));
    QVERIFY(refused);
    // The plain toInt() turns a missing result into 0, which fails here. The refusal has to carry
    // an actual error value.
    QVERIFY(first(*refused).value(QStringLiteral("result")).toInt() != 0);

    // Bob leaves: Alice and Carol hear of it.
    EK_CALL(bob, "EkCircle.quitCircle", { QJsonObject { { "circleid", circleId } } });
    QVERIFY(bob.waitForSignal(QStringLiteral("EkCircle.quitResult"),
        OrgSteps::with({ { "type", 0 }, { "result", 0 }, { "ekid", QString::number(kBob) }, { "circleid", circleId } })));
    for (PeerProcess *member : { &alice, &carol })
        QVERIFY(member->waitForSignal(QStringLiteral("EkCircle.quitResult"),
            OrgSteps::with({ { "type", 1 }, { "ekid", QString::number(kBob) }, { "circleid", circleId }, { "result", 0 } })));
    // A message from him now is refused.
    const QUuid late = QUuid::createUuid();
    // The sender is no longer a member, so the outcome must arrive as a failed status for this
    // very uuid.
    EK_CALL(bob, "EkCircle.sendCircleMsg", { message(circleId, 9, late, QStringLiteral("还在吗")) });
    QVERIFY(bob.waitForSignal(
        QStringLiteral("EkCircle.sigSendStatusChanged"), OrgSteps::with({ { "uuid", late.toString() }, { "status", 3 } })));

    // Alice dissolves it: Carol hears of it, with its creator and name.
    EK_CALL(alice, "EkCircle.cancelCircle", { QJsonObject { { "circleid", circleId } } });
    QVERIFY(alice.waitForSignal(
        QStringLiteral("EkCircle.cancelResult"), OrgSteps::with({ { "type", 0 }, { "result", 0 }, { "circleid", circleId } })));
    // The text is the name given by the earlier rename, so this also shows that the rename was
    // stored and not merely acknowledged.
    QVERIFY(carol.waitForSignal(QStringLiteral("EkCircle.cancelResult"),
        OrgSteps::with({ { "type", 1 }, { "circleid", circleId }, { "createekid", double(kAlice) },
            { "text", QStringLiteral("新名字") } })));
    EK_CALL(carol, "EkCircle.getEnCircle", { QJsonObject { { "orgid", 1001 } } });
    // Waits without a matcher because the expected list is empty, and listing() can accept only an
    // answer that has an entry.
    const auto after = carol.waitForSignal(QStringLiteral("EkCircle.recvEnCircle"));
    QVERIFY(after);
    QVERIFY(first(*after).value(QStringLiteral("circlelist")).toArray().isEmpty());
    // Bob left before the circle was dissolved, so he must not hear of it. The zero timeout looks
    // at what he has reported so far, after Carol's later request has been answered.
    QVERIFY(!bob.waitForSignal(QStringLiteral("EkCircle.cancelResult"), {}, 0));
}

// Sends the same commands along both routes. The datagrams have to leave the client's state alone,
// while the pushes on the connection have to change it or start a new log-in.
void TestCircles::serverPushesFromTheSubServerOnly()
{
    Harness harness;
    QVERIFY2(harness.start(1, { QStringLiteral("--seed-password"), kPassword }), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    DevServerProcess &server = harness.server();
    QCOMPARE(
        OrgSteps::logIn(alice, QStringLiteral("zhangwei"), kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    // Sets a file server that differs from the one about to be pushed. Otherwise the right port
    // could be left over from the log-in and the check would prove nothing.
    EK_CALL(alice, "DataManager.setFileServer", { QStringLiteral("10.9.9.9"), 9999 });

    // 126 on the session's connection: the stand-in's own file server.
    QCOMPARE(server.control(QStringLiteral("server-info %1").arg(kAlice)).value(QStringLiteral("sent")).toInt(), 1);
    const int filePort = server.port(QStringLiteral("file"));
    // A missing value also reads as 0, so a port of 0 would let the comparison below pass without
    // any push.
    QVERIFY(filePort > 0);
    // The "sent" count confirms the sending alone. The client handles the push later, so its state
    // is polled.
    QTRY_COMPARE(fileSession(alice).value(QStringLiteral("fileServerPort")).toInt(), filePort);
    QCOMPARE(fileSession(alice).value(QStringLiteral("fileServerHost")).toString(), QStringLiteral("127.0.0.1"));

    // The same pushes as datagrams from the sub-server port are ignored.
    QVERIFY(server.waitForLog(QRegularExpression(QStringLiteral("^udp endpoint ekid=%1 ").arg(kAlice))));
    const QRegularExpression relogin(QStringLiteral("^orglogin ekid=%1 result=0 .*firstlogin=1 ").arg(kAlice));
    // Sets the baseline: the ordinary log-in at the start does not match the pattern, so any later
    // match comes from a relogin push.
    QCOMPARE(server.countLogLines(relogin), 0);
    QCOMPARE(server.control(QStringLiteral("server-info %1 udp {\"ftpip\":\"6.6.6.6\",\"ftpport\":6666}").arg(kAlice))
                 .value(QStringLiteral("sent"))
                 .toInt(),
        1);
    QCOMPARE(server.control(QStringLiteral("relogin %1 udp").arg(kAlice)).value(QStringLiteral("sent")).toInt(), 1);
    // Waits for one ignored line per datagram. Both have then been handled, and the unchanged file
    // port below is a result and not just an early look.
    QTRY_COMPARE(logCount(alice, kIgnored), 2);
    QCOMPARE(fileSession(alice).value(QStringLiteral("fileServerPort")).toInt(), filePort);

    // 45 on the session's connection: the organisation log-in again, "firstlogin" 1, answered as
    // an ordinary log-in result.
    QCOMPARE(server.control(QStringLiteral("relogin %1").arg(kAlice)).value(QStringLiteral("sent")).toInt(), 1);
    QVERIFY(server.waitForLog(relogin));
    const auto again = alice.waitForSignal(QStringLiteral("EkEnterprise.loginOrgResult"));
    QVERIFY(again);
    QCOMPARE(first(*again).value(QStringLiteral("result")).toInt(-1), 0);
    // Exactly one: the push on the connection caused it and the earlier datagram added none.
    QCOMPARE(server.countLogLines(relogin), 1);

    // 22 has no handler: dropped, the session goes on.
    QCOMPARE(server.control(QStringLiteral("online-stat %1 1").arg(kAlice)).value(QStringLiteral("sent")).toInt(), 1);
    // The answered ping shows that the peer still runs after the unhandled command, and the login
    // state below that its session was kept.
    QCOMPARE(alice.invoke(QStringLiteral("peer.ping")).result.toString(), QStringLiteral("pong"));
    QCOMPARE(fileSession(alice).value(QStringLiteral("loginState")).toInt(), 1);
}

EK_TEST_GUILESS_MAIN(TestCircles)
#include "tst_circles.moc"

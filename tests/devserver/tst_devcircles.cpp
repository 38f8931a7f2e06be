/*
 * Runs a development server inside the test process and drives its circle commands through real
 * client connections, checking the answers field by field. Each test logs in accounts, sends
 * payloads made by the builder functions, and reads back what the acting client and the other
 * members receive. Most payloads start with a command byte and a four-byte account, so readers
 * usually begin at offset 5. Tests that make a circle through circleWith start with its notices
 * already consumed, and got proves that something did not arrive. The last tests steer the server
 * through DevControl's text commands and follow its log.
 */
#include "devcontrol.h"
#include "devlog.h"
#include "devseed.h"
#include "devserver.h"
#include "devtestclient.h"
#include "ektest.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <memory>

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

// Goes both into the server's settings and into each login, so the two always agree.
const QString kPassword = QStringLiteral("seed-pw");
const quint32 kOrg = DevSeed::kOrgId;
const quint32 kAlice = DevSeed::kFirstEkid; // the organisation's administrator
const quint32 kBob = DevSeed::kFirstEkid + 1;
const quint32 kCarol = DevSeed::kFirstEkid + 2;
const quint32 kDave = DevSeed::kFirstEkid + 3;

// [command][an account the stand-in must not trust]
EkWireWriter request(quint8 command)
{
    // The answers are checked against the account that logged in: createCircle sends 4242 here,
    // yet Alice's answer must carry kAlice. 4242 also serves as a number that belongs to nobody in
    // the member and seeding tests.
    EkWireWriter writer;
    writer.u8(command).u32(4242);
    return writer;
}

// The fields travel as one length-prefixed block after the kind byte. The defaults give a valid
// circle of the seeded organisation; tests change kind or orgId to be refused.
QByteArray createCircle(const QString &name, quint8 kind = 1, qint32 orgId = qint32(kOrg))
{
    EkWireWriter fields;
    fields.text8(name.toUtf8()).u8(5).u8(1);
    // Only kind 1 carries an organisation number; for kind 0 the block ends after the two bytes
    // that follow the name.
    if (kind == 1)
        fields.i32(orgId);
    return request(91).u8(kind).block32(fields).packet();
}

// Change 0 adds members. The number of entries goes before the block, and each entry is its index,
// the account, a zero byte and the member's text. An empty list is valid and sends a count of 0
// with an empty block.
QByteArray manageMembers(quint8 change, qint32 circleId, const QList<QPair<quint32, QString>> &members)
{
    EkWireWriter entries;
    // The index is a single byte, so it would wrap to 0 at the 257th member.
    for (int i = 0; i < members.size(); ++i)
        entries.u8(quint8(i)).i32(qint32(members.at(i).first)).u8(0).text32(members.at(i).second.toUtf8());
    return request(92).u8(change).i32(circleId).i32(members.size()).block32(entries).packet();
}

// The kind comes right after the account, which makes it the sub-command that "hold 93/1" picks
// out. As in createCircle, the organisation follows for kind 1 only.
QByteArray listCircles(quint8 kind)
{
    EkWireWriter writer = request(93);
    writer.u8(kind).i32(0);
    if (kind == 1)
        writer.i32(qint32(kOrg));
    return writer.packet();
}

// The byte after the circle number tells what a 97 payload is: 0 a message, 2 the server's verdict
// to the sender, 4 a receipt. Sending the same msgid and guid twice is how the tests repeat a
// message.
QByteArray circleMessage(qint32 circleId, qint32 msgid, const QString &text, const QUuid &guid)
{
    // The two texts must reach the members as the same bytes, and come back from the history as
    // objects keyed "1" and "2".
    EkWireWriter attributes;
    attributes.text32("a.txt").text32("12");
    return request(97)
        .i32(circleId)
        .u8(0)
        .i32(msgid)
        .text32(text.toUtf8())
        .u8(3)
        .block32(attributes)
        .uuid(guid)
        .packet();
}

// 87/30 with the circle's number as "roomid".
QByteArray circleHistory(qint32 roomId, int count = 20)
{
    // Both numbers are written as JSON strings, and the history entries give roomid back as a
    // string too. Room 0 asks for all circles of the account.
    const QJsonObject query { { QStringLiteral("roomid"), QString::number(roomId) },
        { QStringLiteral("count"), QString::number(count) } };
    // The query is wrapped twice: the JSON is a text16 after the organisation, and that whole
    // packet becomes the text32 behind sub-command 30.
    const QByteArray body = EkWireWriter().i32(qint32(kOrg)).text16(QJsonDocument(query).toJson()).packet();
    return EkWireWriter().u8(87).u32(4242).u8(30).text32(body).packet();
}

// The entries of a circle history answer; empty when it is not one.
QJsonArray historyEntries(const QByteArray &payload)
{
    // Five bytes are skipped: one for the command and four for the account.
    EkWireReader reader(payload, 5);
    if (reader.u8() != 30)
        return {};
    reader.u32();
    const QJsonObject json = QJsonDocument::fromJson(reader.text16()).object();
    // The default of -1 keeps an answer without "result" apart from success, because a plain
    // toInt() would give 0 for both. A refusal therefore looks the same to the caller as a history
    // without entries.
    return reader.failed() || json.value(QStringLiteral("result")).toInt(-1) != 0
        ? QJsonArray()
        : json.value(QStringLiteral("msg")).toArray();
}

// The answer's fields after [command][ekid].
struct Answer
{
    quint32 ekid = 0;
    // Reads nothing until answerOf puts a reader over the real payload here.
    EkWireReader fields { QByteArray() };
};

// Splits off the account so that tests can check it, then leaves the reader on the first field
// after it.
Answer answerOf(const QByteArray &payload)
{
    Answer answer;
    EkWireReader header(payload, 1);
    answer.ekid = header.u32();
    // The offset is kept within the payload: one of 3 bytes gives a reader at its end rather than
    // beyond it.
    answer.fields = EkWireReader(payload, qMin(5, payload.size()));
    return answer;
}

// The circles of a list answer (93) by name: {number, member count, viewer's role}.
struct Listed
{
    qint32 id = 0;
    qint32 members = 0;
    // The roles seen in the answers are 0 for a member, 1 for the administrator and 2 for a viewer
    // outside the circle. QHash::value returns a default Listed for an unknown name, so -1 keeps a
    // missing circle from passing as role 0.
    int role = -1;
};

// Fields have no names on the wire, so the unused ones must be read as well to reach the next.
// Circles are keyed by name, and a second one with the same name replaces the first.
QHash<QString, Listed> circlesOf(const QByteArray &payload)
{
    QHash<QString, Listed> circles;
    EkWireReader reader(payload, 5);
    const quint8 kind = reader.u8();
    // The organisation number is present only in a kind 1 answer, just as in the request from
    // listCircles.
    if (kind == 1)
        reader.i32();
    reader.u8();
    reader.i32();
    const qint32 count = reader.i32();
    // Stopping on a failed read keeps a wrong count from running the loop far beyond the data.
    for (int i = 0; i < count && !reader.failed(); ++i) {
        Listed listed;
        reader.u8();
        listed.id = reader.i32();
        reader.i32();
        const QString name = QString::fromUtf8(reader.text8());
        reader.u8();
        reader.u8();
        reader.i32();
        reader.f64();
        listed.role = reader.u8();
        listed.members = reader.i32();
        reader.text8();
        circles.insert(name, listed);
    }
    // Leftover bytes count as an error too: a layout that differs by one field gives an empty
    // result instead of plausible but shifted values.
    return reader.failed() || !reader.atEnd() ? QHash<QString, Listed>() : circles;
}

} // namespace

// Qt Test calls init before and cleanup after each test slot, so circles made in one test do not
// show up in the next. The clients are locals of the test functions and are gone before cleanup
// stops the server they talk to.
class TestDevCircles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void circlesAreCreatedListedAndSearched();
    void onlyTheAdministratorChangesACircle();
    void messagesReachTheOtherMembersOnce();
    void historyHoldsTheCircleMessagesForMembers();
    void joinRequestsGoThroughTheAdministrator();
    void leavingAndDissolvingReachTheMembers();
    void controlPushes();
    void heldListsAreAnsweredWhenLetGo();
    void seededCircleIsListedToItsMembers();

private:
    // The tests check the returned pointer before using it, since a login can fail.
    std::unique_ptr<DevTestClient> loggedIn(quint32 ekid) { return devTestLoggedIn(*m_server, ekid, kPassword); }
    static QByteArray take(DevTestClient &client, quint8 command) { return client.take(command); }
    // The client's circle list of that kind (0 its own, 1 the organisation's) by name.
    static QHash<QString, Listed> listed(DevTestClient &client, quint8 kind)
    {
        client.send(listCircles(kind));
        return circlesOf(take(client, 93));
    }
    // Whether the client got a payload of that command before the answer to a request it sends now.
    bool got(DevTestClient &client, quint8 command);
    // A circle of Alice's with these members besides her; its number.
    qint32 circleWith(DevTestClient &alice, const QList<DevTestClient *> &members, const QList<quint32> &ekids);
    // Searches the whole log, so a line written before the call also counts. Where the same line
    // appears several times, the tests compare the number of matches instead.
    bool waitForLog(const QString &part)
    {
        return EkTest::waitUntil([&] { return m_log.filter(part).size() > 0; }, 5000);
    }

    std::unique_ptr<DevServer> m_server;
    // Handed to the server at start and searched by waitForLog and the counting checks.
    QStringList m_log;
};

void TestDevCircles::init()
{
    DevServerSettings settings = devTestSettings(kPassword);
    QString error;
    // A failed check in init makes Qt Test skip the test function, so loggedIn does not
    // dereference a null m_server.
    m_server = startDevTestServer(settings, m_log, &error);
    QVERIFY2(m_server, qPrintable(error));
}

void TestDevCircles::cleanup()
{
    stopDevTestServer(m_server);
}

// Sends a list request as a marker, waits for its answer and then looks through what is left in
// received. It cannot be asked about 93 itself, nor used while 93 is held. For something another
// client caused, take that client's answer first, so that the server has dealt with the cause
// before the marker arrives.
bool TestDevCircles::got(DevTestClient &client, quint8 command)
{
    // Answers come in order on the connection: what was sent before is there by then.
    client.send(request(93).u8(0).i32(0).packet());
    take(client, 93);
    for (const QByteArray &payload : client.received) {
        if (quint8(payload.at(0)) == command)
            return true;
    }
    return false;
}

// The ekids are the accounts to add, while members are the connected clients whose notices must be
// consumed. The two differ when an account is offline: Dave is added by number but has no client
// to wait for. Returns 0 when the creation is refused, which callers check.
qint32 TestDevCircles::circleWith(
    DevTestClient &alice, const QList<DevTestClient *> &members, const QList<quint32> &ekids)
{
    alice.send(createCircle(QStringLiteral("研发群")));
    Answer created = answerOf(take(alice, 91));
    // Skips the kind; the next byte is the verdict, and the circle number is read only when that
    // is 0.
    created.fields.u8();
    if (created.fields.u8() != 0)
        return 0;
    const qint32 circleId = created.fields.i32();
    QList<QPair<quint32, QString>> entries;
    for (quint32 ekid : ekids)
        entries.append({ ekid, QStringLiteral("card of %1:x").arg(ekid) });
    alice.send(manageMembers(0, circleId, entries));
    take(alice, 92);
    // Each member hears of every one added.
    for (DevTestClient *member : members) {
        // With Bob and Dave added, Bob takes two notices. One left behind would be mistaken for a
        // later 96, such as the answer to Bob's own leaving.
        for (int i = 0; i < ekids.size(); ++i)
            take(*member, 96);
    }
    return circleId;
}

void TestDevCircles::circlesAreCreatedListedAndSearched()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    auto carol = loggedIn(kCarol);
    QVERIFY(alice && bob && carol);

    alice->send(createCircle(QStringLiteral("研发群")));
    Answer created = answerOf(take(*alice, 91));
    QCOMPARE(created.ekid, kAlice);
    QCOMPARE(created.fields.u8(), quint8(1));
    // After the echoed kind comes the verdict, 0 for success.
    QCOMPARE(created.fields.u8(), quint8(0));
    const qint32 circleId = created.fields.i32();
    QVERIFY(circleId > 0);
    QCOMPARE(created.fields.i32(), 1);

    // Bob added: he hears of it with his phone.
    alice->send(manageMembers(0, circleId, { { kBob, QStringLiteral("王芳:开发工程师") } }));
    Answer managed = answerOf(take(*alice, 92));
    QCOMPARE(managed.fields.u8(), quint8(0));
    QCOMPARE(managed.fields.i32(), circleId);
    QCOMPARE(managed.fields.u8(), quint8(0));
    Answer notice = answerOf(take(*bob, 96));
    // The account in a 96 names the member concerned, not the receiver; here they are the same
    // person. When Carol joins later, Bob's notice carries her number.
    QCOMPARE(notice.ekid, kBob);
    // This byte tells the three uses of 96 apart: 2 for a member added, 1 for a member who left, 0
    // for the answer to one's own leaving.
    QCOMPARE(notice.fields.u8(), quint8(2));
    QCOMPARE(notice.fields.u8(), quint8(0));
    QCOMPARE(notice.fields.i32(), circleId);
    QCOMPARE(QString::fromUtf8(notice.fields.text8()), DevSeed::phoneOf(kBob));
    QVERIFY(!got(*carol, 96));

    // Lists: the organisation's for everyone in it, the own ones for the members.
    QCOMPARE(listed(*alice, 1).value(QStringLiteral("研发群")).role, 1);
    // Carol sees the circle because she belongs to the organisation, with role 2 since she is not
    // in it; her own list stays empty.
    const Listed seen = listed(*carol, 1).value(QStringLiteral("研发群"));
    QCOMPARE(seen.id, circleId);
    QCOMPARE(seen.members, 2);
    QCOMPARE(seen.role, 2);
    QVERIFY(listed(*carol, 0).isEmpty());
    QCOMPARE(listed(*bob, 0).value(QStringLiteral("研发群")).role, 0);

    // Members with the texts they were added with; the creator with the card the service made, in
    // the fields a client sends (name, sex, post, organisation, address, phone, tel).
    carol->send(request(94).u8(0).i32(circleId).i32(0).packet());
    EkWireReader members(take(*carol, 94), 5);
    members.u8();
    QCOMPARE(members.i32(), circleId);
    QCOMPARE(members.u8(), quint8(0));
    members.i32();
    QCOMPARE(members.i32(), 2);
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        members.bytes(5);
        const quint32 ekid = members.u32();
        const quint8 role = members.u8();
        names << QStringLiteral("%1/%2/%3").arg(ekid).arg(role).arg(QString::fromUtf8(members.text32()));
    }
    QVERIFY(members.atEnd() && !members.failed());
    // The creator comes first, then the added member. The parentheses around the list are needed
    // because the preprocessor would split the macro's arguments at commas that stand only inside
    // braces.
    QCOMPARE(names,
        QStringList({ QStringLiteral("%1/1/张伟:0:总经理:Ekvo::13800010001:010-62800001").arg(kAlice),
            QStringLiteral("%1/0/王芳:开发工程师").arg(kBob) }));

    // Search by part of the name, by number; users by name.
    for (const QString &text : { QStringLiteral("研发"), QString::number(circleId) }) {
        // The first byte chooses what is searched, 0 for circles and 1 for users. The same text
        // field takes a part of the name or the circle number in digits.
        carol->send(request(95).u8(0).u8(1).u8(0).text8(text.toUtf8()).packet());
        EkWireReader found(take(*carol, 95), 5);
        QCOMPARE(found.u8(), quint8(0));
        QCOMPARE(found.u8(), quint8(0));
        QCOMPARE(found.i32(), 1);
        found.u8();
        QCOMPARE(found.i32(), circleId);
    }
    carol->send(request(95).u8(0).u8(1).u8(0).text8("nothing like it").packet());
    // Starts at 7 to step over the echoed search type and the verdict as well, directly at the
    // number of hits.
    EkWireReader none(take(*carol, 95), 7);
    QCOMPARE(none.i32(), 0);
    carol->send(request(95).u8(1).u8(1).u8(0).text8(QStringLiteral("王芳").toUtf8()).packet());
    EkWireReader users(take(*carol, 95), 5);
    QCOMPARE(users.u8(), quint8(1));
    QCOMPARE(users.u8(), quint8(0));
    QCOMPARE(users.i32(), 1);
    users.u8();
    QCOMPARE(users.u32(), kBob);
    QCOMPARE(QString::fromUtf8(users.text8()), QStringLiteral("王芳"));
    QCOMPARE(QString::fromUtf8(users.text8()), DevSeed::phoneOf(kBob));
}

void TestDevCircles::onlyTheAdministratorChangesACircle()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    QVERIFY(alice && bob);
    const qint32 circleId = circleWith(*alice, { bob.get() }, { kBob });
    QVERIFY(circleId > 0);

    bob->send(manageMembers(0, circleId, { { kCarol, QStringLiteral("李娜") } }));
    Answer added = answerOf(take(*bob, 92));
    // Skips the change byte and the four-byte circle number to reach the verdict. A 2 means
    // refused here, whether for lack of rights or for an unsupported kind; 3 is given for an
    // unknown member.
    added.fields.bytes(5);
    QCOMPARE(added.fields.u8(), quint8(2));
    bob->send(request(99).i32(circleId).i32(77).u8(1).u8(0).text8("mine").packet());
    Answer renamed = answerOf(take(*bob, 99));
    QCOMPARE(renamed.fields.i32(), circleId);
    // The 77 comes back from the request, so the client can match the answer to it.
    QCOMPARE(renamed.fields.i32(), 77);
    QCOMPARE(renamed.fields.u8(), quint8(2));
    bob->send(request(112).u8(0).i32(circleId).u8(0).packet());
    Answer dissolved = answerOf(take(*bob, 112));
    dissolved.fields.bytes(5);
    QCOMPARE(dissolved.fields.u8(), quint8(2));
    // The administrator dissolves rather than leaves.
    alice->send(request(96).u8(0).i32(circleId).packet());
    Answer left = answerOf(take(*alice, 96));
    left.fields.bytes(5);
    QCOMPARE(left.fields.u8(), quint8(2));
    // A member from elsewhere, a circle of another organisation, another kind.
    alice->send(manageMembers(0, circleId, { { 4242, QStringLiteral("x") } }));
    Answer unknown = answerOf(take(*alice, 92));
    unknown.fields.bytes(5);
    QCOMPARE(unknown.fields.u8(), quint8(3));
    alice->send(createCircle(QStringLiteral("x"), 1, 9999));
    Answer foreign = answerOf(take(*alice, 91));
    foreign.fields.u8();
    QCOMPARE(foreign.fields.u8(), quint8(2));
    alice->send(createCircle(QStringLiteral("x"), 0));
    Answer kind = answerOf(take(*alice, 91));
    kind.fields.u8();
    QCOMPARE(kind.fields.u8(), quint8(2));

    // The administrator renames it; the list shows the new name.
    alice->send(request(99).i32(circleId).i32(78).u8(1).u8(0).text8(QStringLiteral("新名字").toUtf8()).packet());
    Answer done = answerOf(take(*alice, 99));
    // Skips two four-byte numbers, the circle and the 78 sent with the request.
    done.fields.bytes(8);
    QCOMPARE(done.fields.u8(), quint8(0));
    // Read through Bob's connection, so the new name must be what the server now lists to other
    // members too.
    QCOMPARE(listed(*bob, 0).value(QStringLiteral("新名字")).id, circleId);
}

void TestDevCircles::messagesReachTheOtherMembersOnce()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    auto carol = loggedIn(kCarol);
    QVERIFY(alice && bob && carol);
    // Dave is a member who is not logged in.
    const qint32 circleId = circleWith(*alice, { bob.get() }, { kBob, kDave });
    QVERIFY(circleId > 0);

    const QUuid guid = QUuid::createUuid();
    alice->send(circleMessage(circleId, 5, QStringLiteral("大家好"), guid));
    // The sender's verdict repeats the msgid and guid, which tie it to the message sent. The time
    // in between varies and is only read past.
    EkWireReader verdict(take(*alice, 97), 5);
    QCOMPARE(verdict.i32(), circleId);
    QCOMPARE(verdict.u8(), quint8(2));
    QCOMPARE(verdict.i32(), 5);
    QCOMPARE(verdict.u8(), quint8(0));
    verdict.f64();
    QCOMPARE(verdict.uuid(), guid);
    QVERIFY(verdict.atEnd());

    const QByteArray relayed = take(*bob, 97);
    EkWireReader message(relayed, 5);
    QCOMPARE(message.i32(), circleId);
    QCOMPARE(message.u8(), quint8(0));
    QCOMPARE(message.i32(), 5);
    // The sender is the logged-in account, although the request carried 4242.
    QCOMPARE(message.u32(), kAlice);
    QCOMPARE(QString::fromUtf8(message.text32()), QStringLiteral("大家好"));
    message.f64();
    QCOMPARE(message.u8(), quint8(3));
    // The attributes are compared as a whole block against one built by the same writer, so their
    // order and lengths must be unchanged.
    QCOMPARE(message.text32(), EkWireWriter().text32("a.txt").text32("12").packet());
    QCOMPARE(message.uuid(), guid);
    QVERIFY(message.atEnd() && !message.failed());

    // Sent again: answered again, passed on once.
    alice->send(circleMessage(circleId, 5, QStringLiteral("大家好"), guid));
    // Alice's second answer shows that the server has taken up the repeat before got asks on Bob's
    // connection.
    take(*alice, 97);
    QVERIFY(!got(*bob, 97));
    QVERIFY(!got(*carol, 97));
    QVERIFY(waitForLog(QStringLiteral("sessions=again")));

    // Not a member: refused.
    carol->send(circleMessage(circleId, 1, QStringLiteral("hi"), QUuid::createUuid()));
    // Offset 14 is the header of 5, the circle number of 4, the type byte and the msgid of 4,
    // which leads to the verdict.
    EkWireReader refused(take(*carol, 97), 14);
    QCOMPARE(refused.u8(), quint8(1));

    // Bob's receipt is noted for Alice's message.
    bob->send(request(97).i32(circleId).u8(4).i32(5).u32(kAlice).uuid(guid).packet());
    QVERIFY(waitForLog(
        QStringLiteral("circle receipt ekid=%1 circle=%2 from=%3 known=1").arg(kBob).arg(circleId).arg(kAlice)));

    // Dave gets it when he logs in.
    auto dave = loggedIn(kDave);
    QVERIFY(dave);
    // The same offset of 14 lands on the sender here, because a relayed message has the sender's
    // account where a verdict has its result.
    EkWireReader kept(take(*dave, 97), 14);
    QCOMPARE(kept.u32(), kAlice);
}

// Three messages are sent in a fixed order: a1 in the first circle, a2 in the second, b1 in the
// first. Bob may see a1 and b1, Alice all three, Carol nothing.
void TestDevCircles::historyHoldsTheCircleMessagesForMembers()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    auto carol = loggedIn(kCarol);
    QVERIFY(alice && bob && carol);
    const qint32 first = circleWith(*alice, { bob.get() }, { kBob });
    QVERIFY(first > 0);
    const QUuid a1 = QUuid::createUuid();
    alice->send(circleMessage(first, 1, QStringLiteral("第一条"), a1));
    // Both takes matter for the order: Alice and Bob use separate connections, so each message
    // must be dealt with before the next is sent.
    take(*alice, 97);
    take(*bob, 97);
    // A circle with Alice alone; the request to add members goes out with no entries.
    const qint32 second = circleWith(*alice, {}, {});
    const QUuid a2 = QUuid::createUuid();
    alice->send(circleMessage(second, 2, QStringLiteral("second"), a2));
    take(*alice, 97);
    const QUuid b1 = QUuid::createUuid();
    // Bob uses msgid 1 as Alice did in the same circle, and both messages must be kept.
    bob->send(circleMessage(first, 1, QStringLiteral("reply"), b1));
    take(*bob, 97);
    take(*alice, 97);

    // One circle, in the order taken, each entry in full.
    bob->send(circleHistory(first));
    const QJsonArray bobs = historyEntries(take(*bob, 87));
    QCOMPARE(bobs.size(), 2);
    const QJsonObject entry = bobs.at(0).toObject();
    QCOMPARE(entry.value(QStringLiteral("roomid")).toString(), QString::number(first));
    QCOMPARE(entry.value(QStringLiteral("guid")).toString(), a1.toString());
    QCOMPARE(entry.value(QStringLiteral("msgtype")).toInt(), 3);
    QCOMPARE(entry.value(QStringLiteral("fromekid")).toString(), QString::number(kAlice));
    QCOMPARE(entry.value(QStringLiteral("msgtxt")).toString(), QStringLiteral("第一条"));
    QVERIFY(QDateTime::fromString(entry.value(QStringLiteral("sendtime")).toString(), Qt::ISODate).isValid());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(entry.value(QStringLiteral("ex")).toArray(),
        (QJsonArray { QJsonObject { { QStringLiteral("1"), QStringLiteral("a.txt") } },
            QJsonObject { { QStringLiteral("2"), QStringLiteral("12") } } }));
    QCOMPARE(bobs.at(1).toObject().value(QStringLiteral("guid")).toString(), b1.toString());

    // Room 0: every circle of the account; count keeps the newest.
    alice->send(circleHistory(0));
    const QJsonArray all = historyEntries(take(*alice, 87));
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(1).toObject().value(QStringLiteral("roomid")).toString(), QString::number(second));
    alice->send(circleHistory(0, 1));
    const QJsonArray newest = historyEntries(take(*alice, 87));
    // Of a1, a2 and b1 a count of 1 leaves b1, the last one taken.
    QCOMPARE(newest.size(), 1);
    QCOMPARE(newest.at(0).toObject().value(QStringLiteral("guid")).toString(), b1.toString());

    // Bob is no member of the second circle, Carol of none.
    bob->send(circleHistory(second));
    QCOMPARE(historyEntries(take(*bob, 87)), QJsonArray());
    carol->send(circleHistory(0));
    QCOMPARE(historyEntries(take(*carol, 87)), QJsonArray());
}

// The byte after the account marks the step of a 98: 0 asks, 1 brings the request to the
// administrator, 2 carries the decision and 3 confirms it to the administrator. The tests follow
// one request through all four.
void TestDevCircles::joinRequestsGoThroughTheAdministrator()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    auto carol = loggedIn(kCarol);
    QVERIFY(alice && bob && carol);
    const qint32 circleId = circleWith(*alice, { bob.get() }, { kBob });
    QVERIFY(circleId > 0);

    carol->send(request(98).u8(0).i32(circleId).text8(QStringLiteral("我是李娜").toUtf8()).packet());
    Answer sent = answerOf(take(*carol, 98));
    QCOMPARE(sent.fields.u8(), quint8(0));
    QCOMPARE(sent.fields.i32(), circleId);
    QCOMPARE(sent.fields.u8(), quint8(0));
    EkWireReader asked(take(*alice, 98), 5);
    QCOMPARE(asked.u8(), quint8(1));
    QCOMPARE(asked.i32(), circleId);
    QCOMPARE(asked.u32(), kCarol);
    QCOMPARE(QString::fromUtf8(asked.text8()), QStringLiteral("我是李娜"));
    asked.text8();
    QCOMPARE(QString::fromUtf8(asked.text8()), QStringLiteral("李娜"));
    QVERIFY(!got(*bob, 98));

    // Only the administrator answers.
    bob->send(request(98).u8(2).i32(circleId).u32(kCarol).u8(0).packet());
    // Offset 14 skips the header of 5, the step byte, the circle and the applicant, leaving the
    // verdict.
    EkWireReader notAdmin(take(*bob, 98), 14);
    QCOMPARE(notAdmin.u8(), quint8(2));
    alice->send(request(98).u8(2).i32(circleId).u32(kCarol).u8(0).packet());
    EkWireReader answered(take(*alice, 98), 5);
    QCOMPARE(answered.u8(), quint8(3));
    QCOMPARE(answered.i32(), circleId);
    QCOMPARE(answered.u32(), kCarol);
    QCOMPARE(answered.u8(), quint8(0));
    EkWireReader reply(take(*carol, 98), 5);
    QCOMPARE(reply.u8(), quint8(2));
    QCOMPARE(reply.i32(), circleId);
    QCOMPARE(reply.u32(), kAlice);
    QCOMPARE(reply.u8(), quint8(0));
    Answer joined = answerOf(take(*bob, 96));
    QCOMPARE(joined.ekid, kCarol);
    QCOMPARE(joined.fields.u8(), quint8(2));
    QCOMPARE(joined.fields.u8(), quint8(0));
    // Alice, Bob and now Carol make three.
    QCOMPARE(listed(*carol, 0).value(QStringLiteral("研发群")).members, 3);

    // The request is used up; a member cannot ask again.
    alice->send(request(98).u8(2).i32(circleId).u32(kCarol).u8(0).packet());
    // The accepted request no longer exists, so answering it again gives verdict 1 rather than
    // adding Carol twice.
    EkWireReader again(take(*alice, 98), 14);
    QCOMPARE(again.u8(), quint8(1));
    carol->send(request(98).u8(0).i32(circleId).text8("again").packet());
    // The answer to a request to join has no applicant, so the verdict is at 5 + 1 + 4 = 10.
    EkWireReader member(take(*carol, 98), 10);
    QCOMPARE(member.u8(), quint8(2));
}

void TestDevCircles::leavingAndDissolvingReachTheMembers()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    auto carol = loggedIn(kCarol);
    QVERIFY(alice && bob && carol);
    // circleWith takes two notices from each of Bob and Carol, so the 96 read next from either is
    // about the leaving.
    const qint32 circleId = circleWith(*alice, { bob.get(), carol.get() }, { kBob, kCarol });
    QVERIFY(circleId > 0);

    bob->send(request(96).u8(0).i32(circleId).packet());
    Answer left = answerOf(take(*bob, 96));
    QCOMPARE(left.ekid, kBob);
    QCOMPARE(left.fields.u8(), quint8(0));
    QCOMPARE(left.fields.i32(), circleId);
    QCOMPARE(left.fields.u8(), quint8(0));
    for (DevTestClient *member : { alice.get(), carol.get() }) {
        Answer heard = answerOf(take(*member, 96));
        QCOMPARE(heard.ekid, kBob);
        QCOMPARE(heard.fields.u8(), quint8(1));
        QCOMPARE(heard.fields.i32(), circleId);
    }

    alice->send(request(112).u8(0).i32(circleId).u8(0).packet());
    EkWireReader own(take(*alice, 112), 5);
    QCOMPARE(own.u8(), quint8(0));
    QCOMPARE(own.i32(), circleId);
    QCOMPARE(own.u8(), quint8(0));
    EkWireReader dissolved(take(*carol, 112), 5);
    // A 112 with 0 is the administrator's own answer; with 1 it tells a member who dissolved the
    // circle and its name, since the circle can no longer be looked up in a list.
    QCOMPARE(dissolved.u8(), quint8(1));
    QCOMPARE(dissolved.i32(), circleId);
    QCOMPARE(dissolved.u32(), kAlice);
    QCOMPARE(QString::fromUtf8(dissolved.text8()), QStringLiteral("研发群"));
    // Bob had left: nothing for him; the circle is gone.
    QVERIFY(!got(*bob, 112));
    // The organisation's list is empty as well, because this was the only circle on the server.
    QVERIFY(listed(*carol, 1).isEmpty());
}

void TestDevCircles::controlPushes()
{
    auto alice = loggedIn(kAlice);
    QVERIFY(alice);
    DevControl control(*m_server);
    // "sent" tells how many connections were reached: 1 for Alice, and 0 further down for Bob, who
    // is not logged in. That is not an error, while an unknown account is.
    QCOMPARE(control.execute(QStringLiteral("server-info %1").arg(kAlice)).value(QStringLiteral("sent")).toInt(), 1);
    EkWireReader info(take(*alice, 126), 1);
    QCOMPARE(info.u32(), kAlice);
    const QJsonObject json = QJsonDocument::fromJson(info.text32()).object();
    QCOMPARE(json.value(QStringLiteral("ftpip")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(json.value(QStringLiteral("ftpport")).toInt(), int(m_server->fileServer().port()));
    // A missing "ftpport" would also read as 0, so the comparison before this means something only
    // when the port is not 0.
    QVERIFY(m_server->fileServer().port() != 0);

    // JSON given after the account is sent as it stands, in place of the server's own details.
    control.execute(QStringLiteral("server-info %1 {}").arg(kAlice));
    EkWireReader empty(take(*alice, 126), 5);
    QCOMPARE(empty.text32(), QByteArray("{}"));
    QCOMPARE(control.execute(QStringLiteral("relogin %1").arg(kAlice)).value(QStringLiteral("sent")).toInt(), 1);
    QVERIFY(!take(*alice, 45).isNull());
    QCOMPARE(control.execute(QStringLiteral("online-stat %1 1").arg(kAlice)).value(QStringLiteral("sent")).toInt(), 1);
    QCOMPARE(take(*alice, 22).toHex(), EkWireWriter().u8(22).u32(kAlice).u8(1).packet().toHex());
    QCOMPARE(control.execute(QStringLiteral("relogin %1").arg(kBob)).value(QStringLiteral("sent")).toInt(), 0);
    QVERIFY(control.execute(QStringLiteral("relogin nobody")).contains(QStringLiteral("error")));
}

// A held list is answered after what came meanwhile, once let go; a held request whose connection
// closed is dropped.
void TestDevCircles::heldListsAreAnsweredWhenLetGo()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    QVERIFY(alice && bob);
    DevControl control(*m_server);
    // While 93 is held, listed and got cannot be used, since both wait for a 93 answer. The test
    // reads the log and the received payloads instead.
    QCOMPARE(control.execute(QStringLiteral("hold 93 on")).value(QStringLiteral("held")).toBool(), true);
    alice->send(listCircles(1));
    bob->send(listCircles(1));
    QVERIFY(waitForLog(QStringLiteral("command 93 held")));
    QTRY_COMPARE(m_log.filter(QStringLiteral("command 93 held")).size(), 2);
    // Closed sessions are counted from here, so the next check waits for Bob's connection alone.
    const int closedBefore = m_log.filter(QStringLiteral("closed session=")).size();
    bob.reset();
    // The server must have noticed the closing before the hold ends, or Bob's request could still
    // be counted among the answered ones.
    QTRY_COMPARE(m_log.filter(QStringLiteral("closed session=")).size(), closedBefore + 1);
    // Meanwhile a circle is made: the list answered afterwards holds it.
    alice->send(createCircle(QStringLiteral("后来的群")));
    // Alice's list request went out before this one on the same connection, so once 91 is
    // answered, a 93 that was not held would already be in received.
    take(*alice, 91);
    for (const QByteArray &payload : qAsConst(alice->received))
        QVERIFY(quint8(payload.at(0)) != 93);
    const QJsonObject letGo = control.execute(QStringLiteral("hold 93 off"));
    // Two requests were held, but Bob's went with his connection.
    QCOMPARE(letGo.value(QStringLiteral("answered")).toInt(), 1);
    QVERIFY(circlesOf(take(*alice, 93)).contains(QStringLiteral("后来的群")));
    // Let go, the command answers at once again.
    QVERIFY(listed(*alice, 1).contains(QStringLiteral("后来的群")));
    QVERIFY(control.execute(QStringLiteral("hold 93")).contains(QStringLiteral("error")));

    // One sub-command held (the byte after the account: here the list's kind), the others answer.
    QCOMPARE(control.execute(QStringLiteral("hold 93/1 on")).value(QStringLiteral("subCommand")).toInt(), 1);
    alice->send(listCircles(1));
    QVERIFY(waitForLog(QStringLiteral("command 93/1 held")));
    // Kind 0 is answered although a kind 1 request from the same client is still kept.
    QVERIFY(listed(*alice, 0).contains(QStringLiteral("后来的群")));
    QCOMPARE(control.execute(QStringLiteral("hold 93/1 off")).value(QStringLiteral("answered")).toInt(), 1);
    QVERIFY(circlesOf(take(*alice, 93)).contains(QStringLiteral("后来的群")));
    QVERIFY(control.execute(QStringLiteral("hold 93/x on")).contains(QStringLiteral("error")));
    QVERIFY(control.execute(QStringLiteral("hold 93 later")).contains(QStringLiteral("error")));

    // "next" answers the oldest kept request alone: the others stay kept, and so do later ones.
    control.execute(QStringLiteral("hold 93/1 on"));
    alice->send(listCircles(1));
    alice->send(listCircles(1));
    QTRY_COMPARE(m_log.filter(QStringLiteral("command 93/1 held")).size(), 3);
    // The first held list, of the sub-command part above, was let go there.
    const QJsonObject oldest = control.execute(QStringLiteral("hold 93/1 next"));
    // Two requests are kept at this point. "next" leaves one, the request sent below makes it two,
    // another "next" leaves one, and "off" answers that last one. A further "next" finds nothing
    // and reports 0.
    QCOMPARE(oldest.value(QStringLiteral("answered")).toInt(), 1);
    QVERIFY(circlesOf(take(*alice, 93)).contains(QStringLiteral("后来的群")));
    alice->send(listCircles(1));
    QTRY_COMPARE(m_log.filter(QStringLiteral("command 93/1 held")).size(), 4);
    QCOMPARE(control.execute(QStringLiteral("hold 93/1 next")).value(QStringLiteral("answered")).toInt(), 1);
    QVERIFY(!take(*alice, 93).isNull());
    QCOMPARE(control.execute(QStringLiteral("hold 93/1 off")).value(QStringLiteral("answered")).toInt(), 1);
    QVERIFY(!take(*alice, 93).isNull());
    QCOMPARE(control.execute(QStringLiteral("hold 93/1 next")).value(QStringLiteral("answered")).toInt(), 0);

    // "faults-off", as after a failed test: the held list is answered, a silenced list answers
    // again, and so do the circle lists that were made to fail.
    const int heldBefore = m_log.filter(QStringLiteral("command 93/1 held")).size();
    control.execute(QStringLiteral("hold 93/1 on"));
    alice->send(listCircles(1));
    QTRY_COMPARE(m_log.filter(QStringLiteral("command 93/1 held")).size(), heldBefore + 1);
    control.execute(QStringLiteral("silence 93 on"));
    control.execute(QStringLiteral("circle-list-fail on"));
    // The request was held before the silence and the failure were set, and must still get a full
    // list, so both have to be lifted along with the hold.
    QCOMPARE(control.execute(QStringLiteral("faults-off")).value(QStringLiteral("answered")).toInt(), 1);
    QVERIFY(circlesOf(take(*alice, 93)).contains(QStringLiteral("后来的群")));
    QVERIFY(listed(*alice, 1).contains(QStringLiteral("后来的群")));
}

// A circle seeded for a test is the creator's, with its members, as if the creator's client had
// made it; a member from elsewhere or a missing name is refused.
void TestDevCircles::seededCircleIsListedToItsMembers()
{
    DevControl control(*m_server);
    // The arguments are the creator, the members and then the name, which runs to the end of the
    // command and may contain a space. A "-" stands for no members.
    const QJsonObject seeded = control.execute(QStringLiteral("circle-seed %1 %2 周会 群").arg(kBob).arg(kAlice));
    const qint32 circleId = seeded.value(QStringLiteral("circleid")).toInt();
    QVERIFY(circleId > 0);
    QVERIFY(control.execute(QStringLiteral("circle-seed %1 4242 外人群").arg(kBob)).contains(QStringLiteral("error")));
    QVERIFY(control.execute(QStringLiteral("circle-seed %1 -").arg(kBob)).contains(QStringLiteral("error")));
    QVERIFY(control.execute(QStringLiteral("circle-seed 4242 - 无主群")).contains(QStringLiteral("error")));

    auto alice = loggedIn(kAlice);
    auto carol = loggedIn(kCarol);
    QVERIFY(alice && carol);
    // Bob is the creator, so Alice is listed as a plain member with role 0, and the two of them
    // make the count of 2.
    const Listed own = listed(*alice, 0).value(QStringLiteral("周会 群"));
    QCOMPARE(own.id, circleId);
    QCOMPARE(own.members, 2);
    QCOMPARE(own.role, 0);
    QVERIFY(listed(*carol, 0).isEmpty());
}

// The class with Q_OBJECT is declared in this source file, so the code moc generates for it has to
// be included after it.
EK_TEST_GUILESS_MAIN(TestDevCircles)
#include "tst_devcircles.moc"

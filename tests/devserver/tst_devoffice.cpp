#include "devcontrol.h"
#include "devlog.h"
#include "devseed.h"
#include "devserver.h"
#include "devtestclient.h"
#include "ekpackager.h"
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

const QString kPassword = QStringLiteral("seed-pw");
const qint32 kOrg = qint32(DevSeed::kOrgId);
// The four accounts follow one another from the first seeded ekid. Alice creates things, Bob is
// the one they name or the colleague who looks at them, Carol is a reviewer of plans and a
// stranger to schedules, and Dave has no part in a plan.
const quint32 kAlice = DevSeed::kFirstEkid;
const quint32 kBob = DevSeed::kFirstEkid + 1;
const quint32 kCarol = DevSeed::kFirstEkid + 2;
const quint32 kDave = DevSeed::kFirstEkid + 3;
// What every request writes as its account: the stand-in acts for the session instead.
const quint32 kForged = 4242;

// [command][orgid][account][sub-command][body length][body]
QByteArray office(
    quint8 command, quint8 subCommand, const EkWireWriter &body, qint32 orgId = kOrg, quint32 account = kForged)
{
    // block32 writes the length from the body itself, so requests built here carry a length that
    // fits. The rows that need a wrong length write it by hand instead.
    return EkWireWriter().u8(command).i32(orgId).u32(account).u8(subCommand).block32(body).packet();
}

// Notes have a shorter head than the other office commands: no organisation and no body length, so
// the fields start at byte 6.
QByteArray noteRequest(quint8 subCommand, const EkWireWriter &fields)
{
    return EkWireWriter().u8(122).u32(kForged).u8(subCommand).bytes(fields.packet()).packet();
}

// The answer repeats edit, id and the zero byte after it, six bytes in all, before the result;
// that is why the tests skip 6 to reach it. For edit, 0 creates, 1 changes and 2 deletes.
QByteArray manageNote(quint8 edit, qint32 id, const QByteArray &caption, const QByteArray &content)
{
    return noteRequest(0, EkWireWriter().u8(edit).i32(id).u8(0).text8(caption).text32(content).text32("x"));
}

// The body is 11 bytes: 8 for the date, 2 for the page and 1 for the count. Two of the malformed
// rows lean on that size by claiming 12 and 10. The notes' list does not use this layout, as it
// takes the date alone.
QByteArray listRequest(quint8 command, quint8 subCommand, double after = 0, quint16 page = 0, quint8 count = 0)
{
    return office(command, subCommand, EkWireWriter().f64(after).u16(page).u8(count));
}

QByteArray manageSchedule(
    quint8 edit, qint32 id, const QByteArray &caption, const QByteArray &users, qint32 orgId = kOrg)
{
    EkWireWriter body;
    // The order of the calls is the wire layout. The four bytes 1, 1, 0, 1 come back unchanged in
    // the list, so changing them here means changing the hex expected there.
    body.u8(edit).i32(id).text16(caption).text16("讨论").f64(42000.5).f64(42001.5).text16("2:zhangwei").text16(users);
    body.u8(1).u8(1).u8(0).u8(1).text32("e");
    return office(125, 0, body, orgId);
}

// users are those who carry the plan out, reviewers those who may only look at it; the two decide
// in which list an account finds the plan.
QByteArray managePlan(quint8 edit, qint32 id, const QByteArray &users, const QByteArray &reviewers)
{
    EkWireWriter body;
    body.u8(edit).i32(id).u8(2).text8("月计划").text16("目标").f64(42000.5).f64(42030.5).text16("").text16(users);
    body.text16(reviewers).text32("");
    return office(124, 0, body);
}

// Schedules take a report as sub-command 3 and plans as 4, with the same fields. claimedUser is
// deliberately someone else's in the tests, to show that the server files the report under the
// session's user.
QByteArray report(quint8 command, qint32 id, const QByteArray &claimedUser, quint8 rate, quint8 status)
{
    return office(command, command == 125 ? 3 : 4,
        EkWireWriter().i32(id).text8(claimedUser).text16("过半").u8(rate).u8(status).u8(1).text32("r"));
}

QByteArray diaryExtra(const QString &logId)
{
    // toJson writes the indented form with line breaks. Since the tests compare the extra byte for
    // byte, a server that parsed it and wrote it out compactly would fail them.
    return QJsonDocument(
        QJsonObject { { QStringLiteral("dailylogid"), logId }, { QStringLiteral("addr"), QStringLiteral("杭州") },
            { QStringLiteral("enclosure"), QJsonArray { QJsonObject { { QStringLiteral("name"), "a.txt" } } } } })
        .toJson();
}

QByteArray manageDiary(quint8 edit, qint32 id, const QByteArray &extra, const QByteArray &caption = "日志")
{
    // The extra goes out behind a four-byte length here, although the answer to this request
    // carries it behind a two-byte one.
    return office(
        123, 0, EkWireWriter().u8(edit).i32(id).u8(1).text8(caption).text32("今天").text16("lina").text32(extra));
}

// The fields of an answer after its head ([command][orgid][account][sub-command], or for notes
// [122][account][sub-command]).
struct Answer
{
    quint8 command = 0;
    qint32 orgId = 0;
    quint32 account = 0;
    quint8 subCommand = 0;
    // Holds an empty reader until answerOf puts one over the payload in its place.
    EkWireReader fields { QByteArray() };
};

Answer answerOf(const QByteArray &payload)
{
    Answer answer;
    EkWireReader reader(payload);
    answer.command = reader.u8();
    // orgId stays 0 for a note answer. Reading it there would take four bytes of the account and
    // shift everything after it.
    if (answer.command != 122)
        answer.orgId = reader.i32();
    answer.account = reader.u32();
    answer.subCommand = reader.u8();
    // A second reader starts where the head ended: at byte 6 for notes and byte 10 for the others.
    // If the head was cut short, it starts at 0.
    answer.fields = EkWireReader(payload, reader.failed() ? 0 : reader.pos());
    return answer;
}

} // namespace

// Each slot drives one behaviour from log-in to answer. The clients and the control object are
// locals of the slot, so they are gone before cleanup stops the server they use.
class TestDevOffice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void notesAreKeptPerAccount();
    void listsFitOneFrameAndGoOnAfterTheirDate();
    void schedulesReachThoseTheyName();
    void diaryRepeatsKeepTheirNumberAndCommentsComeFromTheSession();
    void plansAreOwnOrReviewed();
    void malformedRequestsAreDropped_data();
    void malformedRequestsAreDropped();
    void controlSendsRawOfficePackets();
    void oneSubCommandOfAnOfficeCommandIsHeld();

private:
    // Every test checks the returned pointer before it uses the client.
    std::unique_ptr<DevTestClient> loggedIn(quint32 ekid) { return devTestLoggedIn(*m_server, ekid, kPassword); }
    static QByteArray take(DevTestClient &client, quint8 command) { return client.take(command); }
    // Answers are matched by the command byte alone, so this is for one request at a time: with
    // another of the same command still open, its answer would be taken for this one. The request
    // must not be empty, since its first byte is read.
    QByteArray ask(DevTestClient &client, const QByteArray &request)
    {
        client.send(request);
        return take(client, quint8(request.at(0)));
    }

    std::unique_ptr<DevServer> m_server;
    QStringList m_log;
};

// Qt Test calls this before each test and before each data row, so every malformed request meets a
// fresh server as well.
void TestDevOffice::init()
{
    DevServerSettings settings = devTestSettings(kPassword);
    QString error;
    m_server = startDevTestServer(settings, m_log, &error);
    QVERIFY2(m_server, qPrintable(error));
}

void TestDevOffice::cleanup()
{
    stopDevTestServer(m_server);
}

// Follows one note through creation, change and deletion, and checks after each step what its
// owner's list says and that Bob gets nowhere with it.
void TestDevOffice::notesAreKeptPerAccount()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    QVERIFY(alice && bob);

    Answer created = answerOf(ask(*alice, manageNote(0, 0, "周报", "本周")));
    QCOMPARE(created.account, kAlice);
    QCOMPARE(created.subCommand, quint8(0));
    QCOMPARE(created.fields.u8(), quint8(0));
    const qint32 id = created.fields.i32();
    QVERIFY(id > 0);
    QCOMPARE(created.fields.u8(), quint8(0));
    QCOMPARE(created.fields.u8(), quint8(0)); // result
    const double createdAt = created.fields.f64();
    QVERIFY(createdAt > 42000 && created.fields.atEnd());

    Answer edited = answerOf(ask(*alice, manageNote(1, id, "周报2", "改过")));
    edited.fields.skip(6);
    QCOMPARE(edited.fields.u8(), quint8(0));
    const double editedAt = edited.fields.f64();
    // The dates must differ even when two changes follow at once. Lists go on strictly after a
    // date, so an edit carrying the creation's date would be missed by a client that had already
    // listed up to there.
    QVERIFY(editedAt > createdAt);

    // The whole list answer, byte for byte: the newest change in the head, two skipped bytes.
    const QByteArray expected = EkWireWriter()
                                    .u8(122)
                                    .u32(kAlice)
                                    .u8(1)
                                    .f64(editedAt)
                                    .u16(0)
                                    .u16(1)
                                    .i32(id)
                                    .f64(createdAt)
                                    .f64(editedAt)
                                    .u8(1)
                                    .u8(0)
                                    .text8("周报2")
                                    .text32("改过")
                                    .text32("x")
                                    .packet();
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(ask(*alice, noteRequest(1, EkWireWriter().f64(0))).toHex(), expected.toHex());
    // Nothing changed after that.
    QCOMPARE(ask(*alice, noteRequest(1, EkWireWriter().f64(editedAt))).toHex(),
        EkWireWriter().u8(122).u32(kAlice).u8(1).f64(editedAt).u16(0).u16(0).packet().toHex());
    // Another account neither sees nor changes it.
    Answer bobs = answerOf(ask(*bob, noteRequest(1, EkWireWriter().f64(0))));
    QCOMPARE(bobs.account, kBob);
    // The 12 bytes are the date, the two skipped bytes and the count; ending right there means no
    // note follows.
    bobs.fields.skip(12);
    QVERIFY(bobs.fields.atEnd());
    Answer refused = answerOf(ask(*bob, manageNote(2, id, "", "")));
    refused.fields.skip(6);
    QCOMPARE(refused.fields.u8(), quint8(1));

    // Deleted: listed as such, a repeated deletion answered alike, an edit refused.
    for (int i = 0; i < 2; ++i) {
        Answer deleted = answerOf(ask(*alice, manageNote(2, id, "", "")));
        deleted.fields.skip(6);
        QCOMPARE(deleted.fields.u8(), quint8(0));
    }
    Answer afterDeletion = answerOf(ask(*alice, noteRequest(1, EkWireWriter().f64(editedAt))));
    // Past the date and the two skipped bytes to the count. The later skip of 20 passes the number
    // and the two dates, to the byte that was 1 after the edit and is 2 now.
    afterDeletion.fields.skip(10);
    QCOMPARE(afterDeletion.fields.u16(), quint16(1));
    afterDeletion.fields.skip(20);
    QCOMPARE(afterDeletion.fields.u8(), quint8(2));
    Answer editOfDeleted = answerOf(ask(*alice, manageNote(1, id, "a", "b")));
    editOfDeleted.fields.skip(6);
    QCOMPARE(editOfDeleted.fields.u8(), quint8(1));
}

// Two limits are tested: a list too long for one frame is continued by the next request, and a
// note too long for any list is turned away when it is created.
void TestDevOffice::listsFitOneFrameAndGoOnAfterTheirDate()
{
    auto alice = loggedIn(kAlice);
    QVERIFY(alice);
    // With its 22 fixed bytes, caption and extra, such a note takes 30033 bytes in a list. Two and
    // the 18 bytes before them make 60084, a third would make 90117, so one frame of 65535 cannot
    // hold all three.
    const QByteArray content(30000, 'n');
    for (int i = 0; i < 3; ++i)
        ask(*alice, manageNote(0, 0, QByteArray::number(i), content));
    // A note that fits a request but could never be listed again is refused.
    const int room = EKSDK_NAMESPACE::EkPackager::maxPayloadSize();
    // The request comes to 25 bytes around the content, so room - 9 in total, and fits. Listed
    // alone, the same note needs 53 bytes around it, so room + 19, and does not.
    const QByteArray tooLargeRequest = manageNote(0, 0, "big", QByteArray(room - 34, 'n'));
    QVERIFY(tooLargeRequest.size() <= room);
    Answer tooLarge = answerOf(ask(*alice, tooLargeRequest));
    tooLarge.fields.skip(6);
    QCOMPARE(tooLarge.fields.u8(), quint8(1));

    QList<QByteArray> captions;
    double after = 0;
    // Each round asks for what changed after the date in the last answer's head. Three rounds are
    // more than the three notes need at two a frame, so the last one also shows that nothing is
    // listed twice.
    for (int round = 0; round < 3; ++round) {
        const QByteArray answer = ask(*alice, noteRequest(1, EkWireWriter().f64(after)));
        QVERIFY(answer.size() <= 65535);
        Answer list = answerOf(answer);
        after = list.fields.f64();
        list.fields.skip(2);
        const quint16 count = list.fields.u16();
        for (int i = 0; i < count; ++i) {
            // Number, two dates and two single bytes: 4 + 8 + 8 + 1 + 1.
            list.fields.skip(22);
            captions.append(list.fields.text8());
            list.fields.text32();
            list.fields.text32();
        }
        // Catches a wrong count both ways: too high and the reads run past the end, too low and
        // bytes are left over.
        QVERIFY(list.fields.atEnd() && !list.fields.failed());
    }
    QCOMPARE(captions, QList<QByteArray>({ "0", "1", "2" }));
}

// Bob is named in the schedule and Carol is not. Being named is enough to list it, reply to it and
// mark it read, but changing it is left to its creator.
void TestDevOffice::schedulesReachThoseTheyName()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    auto carol = loggedIn(kCarol);
    QVERIFY(alice && bob && carol);

    // A caption longer than the list's one-byte length is cut at a character boundary there.
    const QByteArray caption = "a" + QString(QStringLiteral("周")).repeated(90).toUtf8();
    Answer created = answerOf(ask(*alice, manageSchedule(0, 0, caption, "wangfang")));
    QCOMPARE(created.orgId, kOrg);
    QCOMPARE(created.account, kAlice);
    QCOMPARE(created.fields.u8(), quint8(0));
    const qint32 id = created.fields.i32();
    QCOMPARE(created.fields.u8(), quint8(0));
    QVERIFY(created.fields.atEnd());

    Answer listed = answerOf(ask(*bob, listRequest(125, 1)));
    QCOMPARE(listed.account, kBob);
    QCOMPARE(listed.fields.u16(), quint16(0));
    QCOMPARE(listed.fields.u16(), quint16(1));
    QCOMPARE(listed.fields.i32(), id);
    QCOMPARE(listed.fields.u32(), kAlice);
    // The caption is 1 + 90 × 3 = 271 bytes. Of the 255 a one-byte length allows, 254 remain after
    // the "a", which is room for 84 whole characters: 1 + 252 = 253. Cutting at 255 would split a
    // character.
    QCOMPARE(listed.fields.text8(), caption.left(253));
    QCOMPARE(listed.fields.text16(), QByteArray("讨论"));
    QCOMPARE(listed.fields.f64(), 42000.5);
    QCOMPARE(listed.fields.f64(), 42001.5);
    QCOMPARE(listed.fields.text16(), QByteArray("2:zhangwei"));
    QCOMPARE(listed.fields.text16(), QByteArray("wangfang"));
    QCOMPARE(listed.fields.u8(), quint8(0)); // state
    const double createdAt = listed.fields.f64();
    // Before anyone replies, the date of the last change equals the date of creation.
    QCOMPARE(listed.fields.f64(), createdAt);
    // The first byte is 0 because the schedule has only been created; the other four are as
    // manageSchedule sent them.
    QCOMPARE(listed.fields.bytes(5).toHex(), QByteArray("0001010001")); // edittype, importance, reminders
    QCOMPARE(listed.fields.text32(), QByteArray("e"));
    QVERIFY(listed.fields.atEnd());
    // Carol is not named: nothing for her; Bob, no creator, may not change it.
    Answer carols = answerOf(ask(*carol, listRequest(125, 1)));
    carols.fields.skip(2);
    // A list with nothing in it is still answered, with a count of 0.
    QCOMPARE(carols.fields.u16(), quint16(0));
    Answer bobEdits = answerOf(ask(*bob, manageSchedule(1, id, "x", "wangfang")));
    bobEdits.fields.skip(5);
    QCOMPARE(bobEdits.fields.u8(), quint8(1));
    // Another organisation in the head is refused.
    Answer elsewhere = answerOf(ask(*alice, manageSchedule(0, 0, "x", "", 2002)));
    elsewhere.fields.skip(5);
    // The request is well formed, so it is answered with result 1 and not dropped.
    QCOMPARE(elsewhere.fields.u8(), quint8(1));

    // Bob's reply is filed under his own user number, whatever the request claims.
    Answer replied = answerOf(ask(*bob, report(125, id, "zhangwei", 60, 1)));
    QCOMPARE(replied.subCommand, quint8(3));
    QCOMPARE(replied.fields.i32(), id);
    QCOMPARE(replied.fields.u8(), quint8(0));
    Answer byStranger = answerOf(ask(*carol, report(125, id, "lina", 10, 0)));
    byStranger.fields.skip(4);
    QCOMPARE(byStranger.fields.u8(), quint8(1));
    Answer details = answerOf(ask(*alice, office(125, 2, EkWireWriter().i32(id).f64(0).text32(""))));
    QCOMPARE(details.subCommand, quint8(2));
    QCOMPARE(details.fields.i32(), id);
    QCOMPARE(details.fields.u16(), quint16(1));
    // The request claimed another user; this is the one that belongs to Bob's session.
    QCOMPARE(details.fields.text8(), QByteArray("wangfang"));
    QCOMPARE(details.fields.text16(), QByteArray("过半"));
    QCOMPARE(details.fields.u8(), quint8(60));
    QVERIFY(details.fields.f64() > createdAt);
    QCOMPARE(details.fields.u8(), quint8(1));
    QCOMPARE(details.fields.text32(), QByteArray("r"));
    QVERIFY(details.fields.atEnd());
    // The reply set the state, and the list shows the change.
    Answer changed = answerOf(ask(*alice, office(125, 1, EkWireWriter().f64(createdAt).u16(0).u8(0))));
    changed.fields.skip(2);
    // The reply is dated later than createdAt, so the schedule is listed again to a client that
    // already knew it as created.
    QCOMPARE(changed.fields.u16(), quint16(1));

    // A read mark is answered under 4, the layout the client reads as readResult.
    Answer read = answerOf(ask(*bob, office(125, 5, EkWireWriter().i32(id).text8("wangfang"))));
    QCOMPARE(read.subCommand, quint8(4));
    QCOMPARE(read.fields.i32(), id);
    QCOMPARE(read.fields.u8(), quint8(0));
    Answer readByStranger = answerOf(ask(*carol, office(125, 5, EkWireWriter().i32(id).text8("lina"))));
    readByStranger.fields.skip(4);
    QCOMPARE(readByStranger.fields.u8(), quint8(1));
}

// Uses two diaries: the first is seen and commented on by Bob, which fixes it, and the second
// stays unread, so it can still be changed and deleted.
void TestDevOffice::diaryRepeatsKeepTheirNumberAndCommentsComeFromTheSession()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    QVERIFY(alice && bob);
    const QByteArray extra = diaryExtra(QStringLiteral("{d1}"));

    const QByteArray first = ask(*alice, manageDiary(0, 0, extra));
    Answer created = answerOf(first);
    QCOMPARE(created.fields.u8(), quint8(0));
    const qint32 id = created.fields.i32();
    // The byte sent after the number comes back ahead of the result. It is 1 here, so it cannot be
    // mistaken for the result of 0 that follows.
    QCOMPARE(created.fields.u8(), quint8(1));
    QCOMPARE(created.fields.u8(), quint8(0));
    const double createdAt = created.fields.f64();
    // The extra comes back as it went, behind a two-byte length.
    QCOMPARE(created.fields.text16(), extra);
    QVERIFY(created.fields.atEnd());
    // Sent again before its answer was seen: the same number, not a second diary.
    QCOMPARE(ask(*alice, manageDiary(0, 0, extra)).toHex(), first.toHex());

    Answer feed = answerOf(ask(*bob, listRequest(123, 1)));
    feed.fields.skip(2);
    QCOMPARE(feed.fields.u16(), quint16(1));
    QCOMPARE(feed.fields.text8(), DevSeed::phoneOf(kAlice).toUtf8());
    QCOMPARE(feed.fields.i32(), id);

    // Bob comments on Alice's diary, named by her phone; the head of the answer names her.
    const QByteArray comment
        = office(123, 4, EkWireWriter().text8(DevSeed::phoneOf(kAlice).toUtf8()).i32(id).text16("好").text32(""));
    Answer commented = answerOf(ask(*bob, comment));
    // Although Bob sent the comment, the head names the diary's author. For this answer the
    // account must not be read as the one that asked.
    QCOMPARE(commented.account, kAlice);
    QCOMPARE(commented.fields.i32(), id);
    QCOMPARE(commented.fields.u8(), quint8(0));
    // The comment list names the author in the head, by design, and lists Bob by his phone.
    const QByteArray details = ask(*bob, office(123, 5, EkWireWriter().i32(id).text32(""), kOrg, kAlice));
    Answer listed = answerOf(details);
    // This request puts Alice's ekid in its head instead of the forged one, because here the field
    // is read: together with the number it picks out the diary.
    QCOMPARE(listed.account, kAlice);
    QCOMPARE(listed.fields.i32(), id);
    QCOMPARE(listed.fields.u16(), quint16(1));
    QCOMPARE(listed.fields.text8(), DevSeed::phoneOf(kBob).toUtf8());
    QCOMPARE(listed.fields.text16(), QByteArray("好"));
    const double commentedAt = listed.fields.f64();
    QVERIFY(commentedAt > createdAt);
    QCOMPARE(listed.fields.text32(), QByteArray());
    QVERIFY(listed.fields.atEnd());
    // Named as another author, the diary is not found.
    Answer wrongAuthor = answerOf(ask(*bob, office(123, 5, EkWireWriter().i32(id).text32(""), kOrg, kBob)));
    wrongAuthor.fields.skip(4);
    // An author who does not match gives an empty list, not a missing answer.
    QCOMPARE(wrongAuthor.fields.u16(), quint16(0));

    // Bob's view of Alice's diaries tells his own comment; Alice's own list counts it.
    Answer colleague = answerOf(
        ask(*bob, office(123, 2, EkWireWriter().text8(DevSeed::phoneOf(kAlice).toUtf8()).f64(0).u16(0).u8(0))));
    QCOMPARE(colleague.fields.text8(), DevSeed::phoneOf(kAlice).toUtf8());
    colleague.fields.skip(2);
    QCOMPARE(colleague.fields.u16(), quint16(1));
    QCOMPARE(colleague.fields.i32(), id);
    colleague.fields.skip(18);
    QCOMPARE(colleague.fields.text8(), QByteArray("日志"));
    QCOMPARE(colleague.fields.text32(), QByteArray("今天"));
    QCOMPARE(colleague.fields.u8(), quint8(1));
    QCOMPARE(colleague.fields.text16(), QByteArray("好"));
    // The same date as in the comment list, so both answers draw on the one comment.
    QCOMPARE(colleague.fields.f64(), commentedAt);
    QCOMPARE(colleague.fields.text32(), extra);
    Answer own = answerOf(ask(*alice, listRequest(123, 3)));
    own.fields.skip(2);
    QCOMPARE(own.fields.u16(), quint16(1));
    own.fields.skip(22);
    own.fields.text8();
    own.fields.text32();
    QCOMPARE(own.fields.u8(), quint8(0));
    QCOMPARE(own.fields.text16(), QByteArray("lina"));
    // The author's own list carries the number of comments where a colleague's view carries the
    // colleague's own comment.
    QCOMPARE(own.fields.u16(), quint16(1));
    QCOMPARE(own.fields.text32(), extra);

    // Read by a colleague: a change or deletion is answered 3 and changes nothing; a creation sent
    // again is still answered with its number.
    for (quint8 editType : { quint8(1), quint8(2) }) {
        Answer refused = answerOf(ask(*alice, manageDiary(editType, id, extra, "改过")));
        refused.fields.skip(1);
        QCOMPARE(refused.fields.i32(), id);
        refused.fields.skip(1);
        // Result 3 stands apart from the plain refusal of 1, which Bob gets at the end for trying
        // to change this same diary.
        QCOMPARE(refused.fields.u8(), quint8(3));
    }
    QCOMPARE(ask(*alice, manageDiary(0, 0, extra)).toHex(), first.toHex());

    // An unread diary: edited by its dailylogid alone (the number not yet known), then deleted;
    // deleted twice is still answered 0, and a comment on it is refused.
    const QByteArray unread = diaryExtra(QStringLiteral("{d2}"));
    Answer second = answerOf(ask(*alice, manageDiary(0, 0, unread)));
    second.fields.skip(1);
    const qint32 secondId = second.fields.i32();
    // Number 0 alone finds nothing; the dailylogid inside the extra leads to the diary, and the
    // answer supplies its real number.
    Answer edited = answerOf(ask(*alice, manageDiary(1, 0, unread, "改过")));
    edited.fields.skip(1);
    QCOMPARE(edited.fields.i32(), secondId);
    edited.fields.skip(1);
    QCOMPARE(edited.fields.u8(), quint8(0));
    for (int i = 0; i < 2; ++i) {
        Answer deleted = answerOf(ask(*alice, manageDiary(2, secondId, unread)));
        deleted.fields.skip(6);
        // A client that lost the first answer can repeat the deletion and still be told it worked.
        QCOMPARE(deleted.fields.u8(), quint8(0));
    }
    const QByteArray lateComment = office(
        123, 4, EkWireWriter().text8(DevSeed::phoneOf(kAlice).toUtf8()).i32(secondId).text16("好").text32(""));
    Answer late = answerOf(ask(*bob, lateComment));
    late.fields.skip(4);
    QCOMPARE(late.fields.u8(), quint8(1));
    Answer edit = answerOf(ask(*bob, manageDiary(1, id, extra)));
    edit.fields.skip(6);
    QCOMPARE(edit.fields.u8(), quint8(1));
}

// Bob carries the plan out, Carol reviews it and Dave has nothing to do with it. Each of them asks
// for the same things, so the differing answers show what each role allows.
void TestDevOffice::plansAreOwnOrReviewed()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    auto carol = loggedIn(kCarol);
    auto dave = loggedIn(kDave);
    QVERIFY(alice && bob && carol && dave);

    Answer created = answerOf(ask(*alice, managePlan(0, 0, "wangfang", "lina")));
    created.fields.skip(1);
    const qint32 id = created.fields.i32();
    QCOMPARE(created.fields.u8(), quint8(0));

    // Sub-command 1 lists plans an account created or carries out, 2 those it reviews. The two
    // bytes skipped come before the count.
    const auto countOf = [&](DevTestClient &client, quint8 subCommand) {
        Answer list = answerOf(ask(client, listRequest(124, subCommand)));
        list.fields.skip(2);
        return int(list.fields.u16());
    };
    QCOMPARE(countOf(*alice, 1), 1);
    QCOMPARE(countOf(*bob, 1), 1);
    QCOMPARE(countOf(*bob, 2), 0);
    QCOMPARE(countOf(*carol, 1), 0);
    QCOMPARE(countOf(*carol, 2), 1);
    // Neither count can be negative, so a sum of 0 means both lists are empty.
    QCOMPARE(countOf(*dave, 1) + countOf(*dave, 2), 0);

    // The executor reports; a reviewer may read but not report.
    Answer reported = answerOf(ask(*bob, report(124, id, "lina", 55, 0)));
    QCOMPARE(reported.subCommand, quint8(4));
    reported.fields.skip(4);
    QCOMPARE(reported.fields.u8(), quint8(0));
    Answer byReviewer = answerOf(ask(*carol, report(124, id, "lina", 90, 1)));
    byReviewer.fields.skip(4);
    QCOMPARE(byReviewer.fields.u8(), quint8(1));
    const auto readBy = [&](DevTestClient &client) {
        Answer read = answerOf(ask(client, office(124, 5, EkWireWriter().i32(id).text8("x").text32(""))));
        read.fields.skip(4);
        return int(read.fields.u8());
    };
    QCOMPARE(readBy(*carol), 0);
    QCOMPARE(readBy(*dave), 1);

    // The list carries the latest report's rate and the report status.
    Answer plans = answerOf(ask(*carol, listRequest(124, 2)));
    plans.fields.skip(4);
    plans.fields.skip(10);
    QCOMPARE(plans.fields.text8(), QByteArray("月计划"));
    plans.fields.text16();
    plans.fields.skip(16);
    plans.fields.text16();
    QCOMPARE(plans.fields.text16(), QByteArray("wangfang"));
    QCOMPARE(plans.fields.text16(), QByteArray("lina"));
    // This is Bob's rate. Carol's refused report said 90 with status 1, so either of those here
    // would mean it had been stored after all.
    QCOMPARE(plans.fields.u8(), quint8(55));
    QCOMPARE(plans.fields.u8(), quint8(0));
    plans.fields.skip(16);
    QCOMPARE(plans.fields.u8(), quint8(1));
    QCOMPARE(plans.fields.text32(), QByteArray());
    QVERIFY(plans.fields.atEnd());

    Answer details = answerOf(ask(*alice, office(124, 3, EkWireWriter().i32(id).f64(0).text32(""))));
    details.fields.skip(4);
    // One report only, for the same reason: the reviewer's left no entry.
    QCOMPARE(details.fields.u16(), quint16(1));
    QCOMPARE(details.fields.text8(), QByteArray("wangfang"));
    // Only the creator edits.
    Answer bobEdits = answerOf(ask(*bob, managePlan(1, id, "wangfang", "")));
    bobEdits.fields.skip(5);
    QCOMPARE(bobEdits.fields.u8(), quint8(1));
}

// Each row breaks a single rule of the layout, so a failing row points at the check concerned.
void TestDevOffice::malformedRequestsAreDropped_data()
{
    QTest::addColumn<QByteArray>("request");

    // 0x7d is command 125. Four more bytes follow, which is the organisation, so the head ends
    // before the account.
    QTest::newRow("head only") << QByteArray::fromHex("7de9030000");
    QTest::newRow("body length too large")
        << EkWireWriter().u8(125).i32(kOrg).u32(0).u8(1).i32(12).f64(0).u16(0).u8(0).packet();
    QTest::newRow("body length too small")
        << EkWireWriter().u8(124).i32(kOrg).u32(0).u8(1).i32(10).f64(0).u16(0).u8(0).packet();
    // The body length is right, but the text claims 40 bytes and only 11 follow.
    QTest::newRow("text past the end") << office(123, 4, EkWireWriter().u8(40).bytes("13800010001"));
    // The fields take 11 bytes and the body holds 12. A request with bytes to spare is dropped
    // too, not read as far as it goes.
    QTest::newRow("bytes left over") << office(125, 1, EkWireWriter().f64(0).u16(0).u8(0).u8(9));
    QTest::newRow("note cut") << noteRequest(0, EkWireWriter().u8(0).i32(0));
    // The caption is empty and the content's length is -1. It must be refused as a length and not
    // used to move the reader backwards or turned into a huge size.
    QTest::newRow("negative text length") << noteRequest(0, EkWireWriter().u8(0).i32(0).u8(0).u8(0).i32(-1).i32(0));
    QTest::newRow("unknown sub-command") << office(124, 9, EkWireWriter());
}

// Silence cannot be waited for, so a valid request is sent after the bad one: if its answer comes
// first, the bad one got none and the connection outlived it.
void TestDevOffice::malformedRequestsAreDropped()
{
    QFETCH(QByteArray, request);

    auto alice = loggedIn(kAlice);
    QVERIFY(alice);
    alice->send(request);
    // Answers come in order: the next one is the answer to the request after.
    const QByteArray next = ask(*alice, listRequest(quint8(request.at(0)) == 122 ? 123 : quint8(request.at(0)), 1));
    QVERIFY(!next.isEmpty());
    // Sub-command 1 marks this as the list's answer. A malformed note is followed by a diary list,
    // since listRequest does not write the notes' layout.
    QCOMPARE(answerOf(next).subCommand, quint8(1));
    QCOMPARE(alice->received.size(), 0);
    QVERIFY(m_log.filter(QStringLiteral("cmd=%1").arg(quint8(request.at(0)))).filter(QStringLiteral("dropped")).size()
        == 1);

    // Not logged in: dropped as well.
    DevTestClient stranger(m_server->subPort());
    QVERIFY(stranger.connected());
    stranger.send(listRequest(124, 1));
    // Waiting for the log line comes first. Straight after the send, received would be empty even
    // if an answer were still on its way.
    QVERIFY(EkTest::waitUntil([&] { return !m_log.filter(QStringLiteral("not logged in")).isEmpty(); }, 5000));
    QVERIFY(stranger.received.isEmpty());
}

void TestDevOffice::controlSendsRawOfficePackets()
{
    auto alice = loggedIn(kAlice);
    QVERIFY(alice);
    DevControl control(*m_server);
    // 0x7b is command 123. The bytes reach the client exactly as given, even though they are too
    // short to be a real answer, so a client can be tried with broken packets.
    QCOMPARE(
        control.execute(QStringLiteral("office-send %1 7b0000").arg(kAlice)).value(QStringLiteral("sent")).toInt(), 1);
    QCOMPARE(take(*alice, 123).toHex(), QByteArray("7b0000"));
    // 0x57 is 87, which is not an office command, so the control command reports an error.
    QVERIFY(control.execute(QStringLiteral("office-send %1 5700").arg(kAlice)).contains(QStringLiteral("error")));
    // Bob never logged in here, so there is no connection to send to.
    QCOMPARE(control.execute(QStringLiteral("office-send %1 7c").arg(kBob)).value(QStringLiteral("sent")).toInt(), 0);
}

// An office command's sub-command follows its organisation and account: holding the plans'
// changes (124/0) keeps them while their lists answer; "next" answers the oldest change kept.
void TestDevOffice::oneSubCommandOfAnOfficeCommandIsHeld()
{
    auto alice = loggedIn(kAlice);
    QVERIFY(alice);
    DevControl control(*m_server);
    QCOMPARE(control.execute(QStringLiteral("hold 124/0 on")).value(QStringLiteral("held")).toBool(), true);
    // Sent without waiting for an answer, because none comes while the sub-command is held.
    alice->send(managePlan(0, 0, "wangfang", ""));
    alice->send(managePlan(0, 0, "lina", ""));
    // Both must be in the server's hands before "next" is used, or there might be nothing kept for
    // it to answer.
    QTRY_COMPARE(m_log.filter(QStringLiteral("command 124/0 held")).size(), 2);
    Answer list = answerOf(ask(*alice, listRequest(124, 1)));
    list.fields.skip(2);
    // The list is answered although it shares command 124, and its count of 0 shows that a held
    // change has not been carried out yet.
    QCOMPARE(list.fields.u16(), quint16(0));

    QCOMPARE(control.execute(QStringLiteral("hold 124/0 next")).value(QStringLiteral("answered")).toInt(), 1);
    QVERIFY(!take(*alice, 124).isNull());
    // The log line for a plan appears only when its request is let go: one after "next", and two
    // once "off" has answered the one that was left.
    QCOMPARE(m_log.filter(QStringLiteral("plan ekid=")).size(), 1);
    QCOMPARE(control.execute(QStringLiteral("hold 124/0 off")).value(QStringLiteral("answered")).toInt(), 1);
    QVERIFY(!take(*alice, 124).isNull());
    QCOMPARE(m_log.filter(QStringLiteral("plan ekid=")).size(), 2);
}

EK_TEST_GUILESS_MAIN(TestDevOffice)
#include "tst_devoffice.moc"

#include "ektest.h"
#include "testscene.h"
#include "ekwirewriter.h"
#include "harness.h"
#include "orgsteps.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

using EKSDK_NAMESPACE::EkWireWriter;

namespace {

const QString kPassword = QStringLiteral("office-seed");
// The ids are doubles so that they compare directly with JSON numbers. QString::number() on a
// double keeps six significant digits: 10001 prints as "10001", but a seven-digit id would come
// out in exponent form.
const double kAlice = 10001;
const double kBob = 10002;
const QString kAlicePhone = QStringLiteral("13800010001");
const QString kBobPhone = QStringLiteral("13800010002");
const double kOrg = 1001;
// The half is exact in binary, and so are kDay + 0.5 = 42001 and kDay + 30 = 42030.5. The dates
// can therefore be compared for equality after the round trip.
const double kDay = 42000.5;

using Accept = std::function<bool(const QJsonArray &)>;

// Without arguments this gives an empty object, so later lookups yield defaults.
QJsonObject first(const QJsonArray &args)
{
    return args.at(0).toObject();
}

// The first entry of the list under key whose field has the value; empty when none.
QJsonObject entryOf(const QJsonObject &map, const QString &key, const QString &field, const QJsonValue &value)
{
    // A missing key or a value that is not a list gives an empty array, and the search ends as if
    // nothing had matched.
    for (const QJsonValue &entry : map.value(key).toArray()) {
        if (entry.toObject().value(field) == value)
            return entry.toObject();
    }
    return {};
}

// Builds a filter for waitForSignal that passes over lists without the wanted entry. The values
// are captured by copy, since the filter outlives the arguments of this call.
Accept listing(const QString &key, const QString &field, const QJsonValue &value)
{
    return [=](const QJsonArray &args) { return !entryOf(first(args), key, field, value).isEmpty(); };
}

// Compared with sorted(), this checks the exact set of fields: one missing or one extra makes the
// test fail.
QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

// [command][orgid][account][sub-command]: the head of the replies of commands 123 to 125.
EkWireWriter officeHead(quint8 command, quint8 subCommand)
{
    // The ids are those of kOrg and kAlice. The head takes 1 + 4 + 4 + 1 = 10 bytes, so the
    // sub-command is byte 9 counted from zero. The writer is returned unfinished, for each case to
    // append its own fields.
    EkWireWriter writer;
    writer.u8(command).i32(1001).u32(10001).u8(subCommand);
    return writer;
}

// 张伟 logged in, then the stand-in sends him the office packet as it is.
bool sentToLoggedIn(Harness &harness, const QByteArray &packet)
{
    // The steps are chained, so the packet is sent only after the server runs and the login
    // succeeded. It travels as hex inside a text command, and the server must report that it was
    // sent once; a missing count reads as 0 and fails.
    return harness.start(1, { QStringLiteral("--seed-password"), kPassword })
        && OrgSteps::logIn(harness.peer(0), QStringLiteral("zhangwei"), kPassword).value("result").toInt(-1) == 0
        && harness.server()
                   .control(QStringLiteral("office-send 10001 %1").arg(QString::fromLatin1(packet.toHex())))
                   .value("sent")
                   .toInt()
            == 1;
}

// Peer 0 becomes Alice and peer 1 Bob. The start must come first, as there are no peers to log in
// before it.
bool startTwo(Harness &harness)
{
    if (!harness.start(2, { QStringLiteral("--seed-password"), kPassword }))
        return false;
    return OrgSteps::logIn(harness.peer(0), QStringLiteral("zhangwei"), kPassword).value("result").toInt(-1) == 0
        && OrgSteps::logIn(harness.peer(1), QStringLiteral("wangfang"), kPassword).value("result").toInt(-1) == 0;
}

} // namespace

// Four tests take one kind of entry each through its life between two accounts. The other two run
// over tables of raw packets sent to a single account, with a new harness for each row.
class TestOffice : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void noteCreatedEditedAndDeletedIsListedBack();
    void scheduleSharedWithBReachesB();
    void diaryWithExtraAndCommentRoundTrips();
    void projectPlanWithMembersAndProgressRoundTrips();
    void malformedRepliesAreRefusedWithoutACrash_data();
    void malformedRepliesAreRefusedWithoutACrash();
    void repliesOfAnotherLengthAreActedOnAsRead_data();
    void repliesOfAnotherLengthAreActedOnAsRead();
};

void TestOffice::noteCreatedEditedAndDeletedIsListedBack()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    // The edit type selects the action: 0 creates, 1 changes, 2 deletes. A new note goes out with
    // msgid 0, and the server's answer brings the real id that the later steps use.
    EK_CALL(alice, "EkNote.manageNotes",
        { QJsonObject { { "edittype", 0 }, { "msgid", 0 }, { "msgtype", 0 }, { "caption", QStringLiteral("周报") },
            { "content", QStringLiteral("本周完成接口") }, { "extra", "" } } });
    const QJsonObject created = OrgSteps::firstObject(alice.waitForSignal("EkNote.manageResult"));
    QCOMPARE(keysOf(created), sorted({ "edittype", "msgid", "msgtype", "result", "lastdate" }));
    QCOMPARE(created.value("result").toInt(-1), 0);
    const double id = created.value("msgid").toDouble();
    QVERIFY(id > 0);
    const double createdAt = created.value("lastdate").toDouble();

    EK_CALL(alice, "EkNote.manageNotes",
        { QJsonObject { { "edittype", 1 }, { "msgid", id }, { "msgtype", 0 },
            { "caption", QStringLiteral("周报（改）") }, { "content", QStringLiteral("下周计划") },
            { "extra", "e" } } });
    // Matching edit type 1 makes sure that the answer to the creation is not taken for the answer
    // to the edit.
    const QJsonObject edited
        = OrgSteps::firstObject(alice.waitForSignal("EkNote.manageResult", OrgSteps::with({ { "edittype", 1 } })));
    QCOMPARE(edited.value("result").toInt(-1), 0);
    QCOMPARE(edited.value("msgid").toDouble(), id);

    EK_CALL(alice, "EkNote.getNotes", { 0.0 });
    const QJsonObject listed = OrgSteps::firstObject(alice.waitForSignal("EkNote.recvNotes"));
    // The list as a whole carries the time of the latest change, here the edit. That value serves
    // below as the starting point for the next fetch.
    QCOMPARE(listed.value("lastdate").toDouble(), edited.value("lastdate").toDouble());
    const QJsonArray notes = listed.value("notelist").toArray();
    // The edit replaced the note and did not add a second one.
    QCOMPARE(notes.size(), 1);
    const QJsonObject note = notes.at(0).toObject();
    QCOMPARE(keysOf(note),
        sorted({ "msgid", "createdate", "lastdate", "edittype", "msgtype", "caption", "content", "extra" }));
    QCOMPARE(note.value("msgid").toDouble(), id);
    // Creation time stays as first answered, while the last date moves on to the edit.
    QCOMPARE(note.value("createdate").toDouble(), createdAt);
    QCOMPARE(note.value("lastdate").toDouble(), edited.value("lastdate").toDouble());
    // A listed note tells the kind of its last change, 1 after an edit and 2 after the deletion
    // below.
    QCOMPARE(note.value("edittype").toInt(), 1);
    QCOMPARE(note.value("caption").toString(), QStringLiteral("周报（改）"));
    QCOMPARE(note.value("content").toString(), QStringLiteral("下周计划"));
    QCOMPARE(note.value("extra").toString(), QStringLiteral("e"));

    // Another session's account has notes of its own only.
    EK_CALL(bob, "EkNote.getNotes", { 0.0 });
    QCOMPARE(OrgSteps::firstObject(bob.waitForSignal("EkNote.recvNotes")).value("notelist").toArray().size(), 0);

    EK_CALL(alice, "EkNote.manageNotes", { QJsonObject { { "edittype", 2 }, { "msgid", id }, { "msgtype", 0 } } });
    QVERIFY(alice.waitForSignal("EkNote.manageResult", OrgSteps::with({ { "edittype", 2 }, { "result", 0 } })));
    // Asking only for changes since the edit still returns the deleted note, marked with edit type
    // 2. A client that already holds the note can learn of the deletion this way.
    EK_CALL(alice, "EkNote.getNotes", { edited.value("lastdate") });
    const auto deleted = alice.waitForSignal("EkNote.recvNotes", listing("notelist", "msgid", id));
    // The result is dereferenced on the next line, so a wait that ran out has to stop the test
    // here.
    QVERIFY(deleted);
    QCOMPARE(entryOf(first(*deleted), "notelist", "msgid", id).value("edittype").toInt(), 2);
}

void TestOffice::scheduleSharedWithBReachesB()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    // Bob is named in userlist, which is why the schedule is looked for in his list below. The
    // three reminder flags are not all alike, so a mix-up between the first two would show.
    EK_CALL(alice, "EkSchedule.manageSchedules",
        { QJsonObject { { "orgid", kOrg }, { "edittype", 0 }, { "msgid", 0 }, { "caption", QStringLiteral("周会") },
            { "content", QStringLiteral("讨论发布") }, { "startdate", kDay }, { "enddate", kDay + 0.5 },
            { "srclist", "2:zhangwei" }, { "userlist", "wangfang" }, { "important", 1 }, { "warn1", 0 }, { "warn2", 1 },
            { "warn3", 1 }, { "extra", "" } } });
    const QJsonObject created = OrgSteps::firstObject(alice.waitForSignal("EkSchedule.manageResult"));
    QCOMPARE(created.value("result").toInt(-1), 0);
    QCOMPARE(created.value("orgid").toDouble(), kOrg);
    const double id = created.value("msgid").toDouble();

    EK_CALL(bob, "EkSchedule.getSchedules", { QJsonObject { { "orgid", kOrg }, { "lastdate", 0 } } });
    // Bob's client finds the entry by the id that Alice's client was given.
    const auto received = bob.waitForSignal("EkSchedule.recvSchedules", listing("schelist", "msgid", id));
    QVERIFY(received);
    const QJsonObject schedule = entryOf(first(*received), "schelist", "msgid", id);
    // Only the number of fields is checked here; the values that matter follow one by one.
    QCOMPARE(keysOf(schedule).size(), 17);
    QCOMPARE(schedule.value("createekid").toDouble(), kAlice);
    QCOMPARE(schedule.value("caption").toString(), QStringLiteral("周会"));
    QCOMPARE(schedule.value("userlist").toString(), QStringLiteral("wangfang"));
    QCOMPARE(schedule.value("enddate").toDouble(), kDay + 0.5);
    QCOMPARE(schedule.value("warn2").toInt(), 1);

    // Bob replies, claiming another user id: the stand-in files it under his session.
    EK_CALL(bob, "EkSchedule.referSchedule",
        { QJsonObject { { "orgid", kOrg }, { "msgid", id }, { "userid", "zhangwei" },
            { "refer", QStringLiteral("已准备") }, { "completionrate", 50 }, { "isstatus", 0 }, { "isdiary", 0 } } });
    QVERIFY(bob.waitForSignal("EkSchedule.referResult", OrgSteps::with({ { "msgid", id }, { "result", 0 } })));
    EK_CALL(
        alice, "EkSchedule.referDetails", { QJsonObject { { "orgid", kOrg }, { "msgid", id }, { "lastdate", 0 } } });
    const QJsonObject details = OrgSteps::firstObject(alice.waitForSignal("EkSchedule.recvDetails"));
    // One reply, filed under wangfang although the request said zhangwei.
    QCOMPARE(details.value("refercount").toInt(), 1);
    const QJsonObject reply = details.value("referlist").toArray().at(0).toObject();
    QCOMPARE(reply.value("userid").toString(), QStringLiteral("wangfang"));
    QCOMPARE(reply.value("refer").toString(), QStringLiteral("已准备"));
    QCOMPARE(reply.value("completionrate").toInt(), 50);

    // Only the acknowledgement of the reading is checked, not its effect on the schedule.
    EK_CALL(bob, "EkSchedule.readSchedule",
        { QJsonObject { { "orgid", kOrg }, { "msgid", id }, { "userid", "wangfang" } } });
    QVERIFY(bob.waitForSignal("EkSchedule.readResult", OrgSteps::with({ { "msgid", id }, { "result", 0 } })));
}

void TestOffice::diaryWithExtraAndCommentRoundTrips()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    // Text, numbers and a nested list travel in one object. It is compared as a whole at each
    // place where it comes back, so a value that changed its type on the way would fail the test.
    const QJsonObject extra { { "dailylogid", "{6f1c2a8e-0d1b-4c55-9a51-2c1f3b7d9e01}" }, { "dailylogtype", 0 },
        { "addr", QStringLiteral("杭州市西湖区") }, { "longitude", 120.13 }, { "latitude", 30.27 }, { "hight", 0 },
        { "enclosure",
            QJsonArray { QJsonObject { { "name", QStringLiteral("周报.docx") }, { "size", 2048 } },
                QJsonObject { { "name", "a.png" }, { "size", 10 } } } } };
    const QJsonObject diary { { "orgid", kOrg }, { "edittype", 0 }, { "diaryid", 0 }, { "msgtype", 0 },
        { "caption", QStringLiteral("工作日志") }, { "content", QStringLiteral("完成了评审") }, { "userlist", "" },
        { "extra", extra } };
    EK_CALL(alice, "EkDiary.manageDiaries", { diary });
    const QJsonObject created = OrgSteps::firstObject(alice.waitForSignal("EkDiary.manageResult"));
    QCOMPARE(created.value("result").toInt(-1), 0);
    QCOMPARE(created.value("extra").toObject(), extra);
    const double id = created.value("diaryid").toDouble();
    QVERIFY(id > 0);
    // Sent again (the answer seemed lost): the same diary.
    EK_CALL(alice, "EkDiary.manageDiaries", { diary });
    // The repeated request also carries diaryid 0, so getting the first id back shows that it did
    // not create a new diary. The feed size of 1 checked below confirms it.
    QVERIFY(alice.waitForSignal("EkDiary.manageResult", OrgSteps::with({ { "diaryid", id }, { "result", 0 } })));

    EK_CALL(bob, "EkDiary.getDiaries", { QJsonObject { { "orgid", kOrg }, { "lastdate", 0 }, { "count", 20 } } });
    const auto feed = bob.waitForSignal("EkDiary.recvDiaries", listing("diarylist", "diaryid", id));
    QVERIFY(feed);
    QCOMPARE(first(*feed).value("diarylist").toArray().size(), 1);
    const QJsonObject listed = entryOf(first(*feed), "diarylist", "diaryid", id);
    QCOMPARE(listed.value("phone").toString(), kAlicePhone);
    QCOMPARE(listed.value("caption").toString(), QStringLiteral("工作日志"));
    QCOMPARE(listed.value("extra").toObject(), extra);

    // A diary is addressed by its author's phone together with its id, so this is Alice's number
    // although Bob is the one who comments.
    EK_CALL(bob, "EkDiary.referDiary",
        { QJsonObject { { "orgid", kOrg }, { "phone", kAlicePhone }, { "diaryid", id },
            { "refer", QStringLiteral("写得好") }, { "extra", "" } } });
    // The ekid in the answer is Alice's, the author of the diary, not that of Bob who wrote the
    // comment.
    QVERIFY(bob.waitForSignal("EkDiary.referResult", OrgSteps::with({ { "diaryid", id }, { "ekid", kAlice }, { "result", 0 } })));
    // The comment list names the author in place of the own account.
    EK_CALL(bob, "EkDiary.referDetails",
        { QJsonObject { { "orgid", kOrg }, { "ekid", QString::number(kAlice) }, { "diaryid", id } } });
    const QJsonObject comments = OrgSteps::firstObject(bob.waitForSignal("EkDiary.recvDetails"));
    // The id was sent as a string and comes back as a number.
    QCOMPARE(comments.value("ekid").toDouble(), kAlice);
    QCOMPARE(comments.value("diaryid").toDouble(), id);
    QCOMPARE(comments.value("refercount").toInt(), 1);
    const QJsonObject comment = comments.value("referlist").toArray().at(0).toObject();
    // Inside the list each comment carries the phone of its writer, here Bob, while the ekid above
    // it is that of the diary's author.
    QCOMPARE(comment.value("phone").toString(), kBobPhone);
    QCOMPARE(comment.value("refer").toString(), QStringLiteral("写得好"));

    EK_CALL(alice, "EkDiary.getOwnDiaries", { QJsonObject { { "orgid", kOrg }, { "lastdate", 0 } } });
    const auto own = alice.waitForSignal("EkDiary.recvOwnDiaries", listing("diarylist", "diaryid", id));
    QVERIFY(own);
    const QJsonObject mine = entryOf(first(*own), "diarylist", "diaryid", id);
    // Alice's own list shows that her diary has gained one comment.
    QCOMPARE(mine.value("refercount").toInt(), 1);
    QCOMPARE(mine.value("phone").toString(), kAlicePhone);
    QCOMPARE(mine.value("extra").toObject(), extra);
    EK_CALL(bob, "EkDiary.getOtherDiaries",
        { QJsonObject { { "orgid", kOrg }, { "phone", kAlicePhone }, { "lastdate", 0 } } });
    const auto colleague = bob.waitForSignal("EkDiary.recvOtherDiaries", listing("diarylist", "diaryid", id));
    QVERIFY(colleague);
    const QJsonObject seen = entryOf(first(*colleague), "diarylist", "diaryid", id);
    // These two fields depend on who asks: Bob has commented, so his view of Alice's diary carries
    // the flag and his own words.
    QCOMPARE(seen.value("selfrefer").toInt(), 1);
    QCOMPARE(seen.value("refer").toString(), QStringLiteral("写得好"));
    QCOMPARE(seen.value("phone").toString(), kAlicePhone);
}

void TestOffice::projectPlanWithMembersAndProgressRoundTrips()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    // Two kinds of participants are set, wangfang in userlist and lina in referlist, with
    // different names so that swapped lists would show up in Bob's copy.
    EK_CALL(alice, "EkProjectPlan.managePlans",
        { QJsonObject { { "orgid", kOrg }, { "edittype", 0 }, { "planid", 0 }, { "plantype", 2 },
            { "caption", QStringLiteral("三月计划") }, { "content", QStringLiteral("上线新版") }, { "startdate", kDay },
            { "enddate", kDay + 30 }, { "srclist", "2:zhangwei" }, { "userlist", "wangfang" }, { "referlist", "lina" },
            { "extra", "" }, { "msgtype", 1 } } });
    const QJsonObject created = OrgSteps::firstObject(alice.waitForSignal("EkProjectPlan.manageResult"));
    QCOMPARE(created.value("result").toInt(-1), 0);
    const double id = created.value("planid").toDouble();

    // Bob carries it out: among his own plans; he reports progress.
    EK_CALL(bob, "EkProjectPlan.getPlans", { QJsonObject { { "orgid", kOrg }, { "lastdate", 0 } } });
    // Matching the id also proves that a plan created by Alice turns up among the plans Bob asks
    // for.
    const auto plans = bob.waitForSignal("EkProjectPlan.recvPlans", listing("planlist", "planid", id));
    QVERIFY(plans);
    const QJsonObject plan = entryOf(first(*plans), "planlist", "planid", id);
    QCOMPARE(keysOf(plan).size(), 17);
    QCOMPARE(plan.value("createekid").toDouble(), kAlice);
    QCOMPARE(plan.value("plantype").toInt(), 2);
    QCOMPARE(plan.value("userlist").toString(), QStringLiteral("wangfang"));
    QCOMPARE(plan.value("referlist").toString(), QStringLiteral("lina"));
    // The rate starts at 0, which gives the 60 seen after Bob's report its meaning.
    QCOMPARE(plan.value("completionrate").toInt(), 0);
    EK_CALL(bob, "EkProjectPlan.referPlan",
        { QJsonObject { { "orgid", kOrg }, { "planid", id }, { "userid", "wangfang" },
            { "refer", QStringLiteral("完成六成") }, { "completionrate", 60 }, { "isstatus", 0 }, { "isdiary", 1 },
            { "extra", "" } } });
    QVERIFY(bob.waitForSignal("EkProjectPlan.referResult", OrgSteps::with({ { "planid", id }, { "result", 0 } })));

    // Alice sees the progress on her plan and its report.
    const double seen = plan.value("lastdate").toDouble();
    // The starting date is the plan's last change as Bob saw it before his report. The plan comes
    // back only if the report counted as a change, so this checks the date handling as well as the
    // progress.
    EK_CALL(alice, "EkProjectPlan.getPlans", { QJsonObject { { "orgid", kOrg }, { "lastdate", seen } } });
    const auto changed = alice.waitForSignal("EkProjectPlan.recvPlans", listing("planlist", "planid", id));
    QVERIFY(changed);
    const QJsonObject progressed = entryOf(first(*changed), "planlist", "planid", id);
    QCOMPARE(progressed.value("completionrate").toInt(), 60);
    QCOMPARE(progressed.value("referstatus").toInt(), 1);
    EK_CALL(alice, "EkProjectPlan.referDetails",
        { QJsonObject { { "orgid", kOrg }, { "planid", id }, { "lastdate", 0 } } });
    const QJsonObject details = OrgSteps::firstObject(alice.waitForSignal("EkProjectPlan.recvDetails"));
    QCOMPARE(details.value("planid").toDouble(), id);
    // One report, with the rate and the diary flag as Bob sent them.
    QCOMPARE(details.value("refercount").toInt(), 1);
    const QJsonObject report = details.value("referlist").toArray().at(0).toObject();
    QCOMPARE(report.value("userid").toString(), QStringLiteral("wangfang"));
    QCOMPARE(report.value("refer").toString(), QStringLiteral("完成六成"));
    QCOMPARE(report.value("completionrate").toInt(), 60);
    QCOMPARE(report.value("isdiary").toInt(), 1);

    EK_CALL(bob, "EkProjectPlan.readPlan",
        { QJsonObject { { "orgid", kOrg }, { "planid", id }, { "userid", "wangfang" } } });
    QVERIFY(bob.waitForSignal("EkProjectPlan.readResult", OrgSteps::with({ { "planid", id }, { "result", 0 } })));
}

// Replies sent by the stand-in as they are: the truncated and malformed ones come out as nothing,
// the peer goes on, and a sound reply after them is read.
void TestOffice::malformedRepliesAreRefusedWithoutACrash_data()
{
    QTest::addColumn<QByteArray>("packet");

    const auto head = officeHead;
    // The first byte, hex 7a, is command 122. Four bytes of account follow, and the packet ends
    // where the sub-command is due.
    QTest::newRow("note without sub-command") << QByteArray::fromHex("7a01020304");
    // This is 1 + 4 + 1 + 1 + 4 + 1 = 12 bytes, one short of the result byte. The 13-byte packet
    // in the other table has that byte and is accepted, with only its date missing.
    QTest::newRow("note result without result") << EkWireWriter().u8(122).u32(1).u8(0).u8(1).i32(7).u8(0).packet();
    QTest::newRow("note list: count 3, nothing after")
        << EkWireWriter().u8(122).u32(1).u8(1).f64(kDay).u16(0).u16(3).packet();
    // The entry is well formed up to the content length, which is -9. Used as a size without a
    // check, it would move the reading position backwards or ask for a huge block.
    QTest::newRow("note list: negative content length") << EkWireWriter()
                                                               .u8(122)
                                                               .u32(1)
                                                               .u8(1)
                                                               .f64(kDay)
                                                               .u16(0)
                                                               .u16(1)
                                                               .i32(1)
                                                               .f64(0)
                                                               .f64(0)
                                                               .u8(0)
                                                               .u8(0)
                                                               .u8(0)
                                                               .i32(-9)
                                                               .packet();
    // One entry is announced, but the packet ends after the last two single-byte values with
    // fields still due. The part already read must not come out as a schedule.
    QTest::newRow("schedule list: entry cut in its reminders") << head(125, 1)
                                                                      .u16(0)
                                                                      .u16(1)
                                                                      .i32(9)
                                                                      .u32(1)
                                                                      .text8("c")
                                                                      .text16("")
                                                                      .f64(0)
                                                                      .f64(0)
                                                                      .text16("")
                                                                      .text16("")
                                                                      .u8(0)
                                                                      .f64(0)
                                                                      .f64(0)
                                                                      .u8(0)
                                                                      .u8(0)
                                                                      .packet();
    QTest::newRow("schedule result without result") << head(125, 3).i32(9).packet();
    // The largest count that 16 bits can hold, followed by a single byte. The reader has to stop
    // for lack of data and cannot take the count at its word.
    QTest::newRow("plan list: huge count") << head(124, 1).u16(0).u16(65535).u8(0).packet();
    // One report is announced, and the packet ends right after the name in it.
    QTest::newRow("plan reports: cut in an entry") << head(124, 3).i32(3).u16(1).text8("wangfang").packet();
    QTest::newRow("diary feed: cut before its caption")
        << head(123, 1).u16(0).u16(1).text8("1").i32(5).f64(0).f64(0).u8(0).u8(0).packet();
    // Caption and empty content are sound; the length of the extra text is -1 and must not be
    // taken for a size.
    QTest::newRow("diary feed: negative extra length") << head(123, 1)
                                                              .u16(0)
                                                              .u16(1)
                                                              .text8("1")
                                                              .i32(5)
                                                              .f64(0)
                                                              .f64(0)
                                                              .u8(0)
                                                              .u8(0)
                                                              .text8("c")
                                                              .text32("")
                                                              .i32(-1)
                                                              .packet();
    QTest::newRow("diary comments: entry without phone") << head(123, 5).i32(5).u16(1).packet();
    // The bare head is refused for sub-command 2, which needs a phone next. The same bare head
    // with sub-command 1 is accepted as an empty feed in the other table.
    QTest::newRow("diary colleague without phone") << head(123, 2).packet();
}

void TestOffice::malformedRepliesAreRefusedWithoutACrash()
{
    QFETCH(QByteArray, packet);

    Harness harness;
    QVERIFY2(sentToLoggedIn(harness, packet), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    // A sound answer after it: the only office answer the peer reports.
    EK_CALL(alice, "EkNote.getNotes", { 0.0 });
    // The packet was sent before this request, so once this answer arrives the packet has had its
    // turn and the reported signals can be counted.
    QVERIFY(alice.waitForSignal("EkNote.recvNotes", OrgSteps::with({ { "notelist", QJsonArray() } })));
    // The same answer is reported under two names. Both are awaited before the lines are
    // collected, or the list below might lack one of them.
    QVERIFY(alice.waitForSignal("Protocol_Note.recvNotes"));
    // Static, so the pattern is built once for all rows. It covers both families of signal names
    // for the four kinds of entries.
    static const QRegularExpression office(
        QStringLiteral("^(Ek(Note|Diary|Schedule|ProjectPlan)|Protocol_(Note|Diary|Schedule|ProjectPlan))\\."));
    QStringList reported;
    for (const QJsonObject &line : alice.lines()) {
        const QString signal = line.value("signal").toString();
        if (office.match(signal).hasMatch())
            reported.append(signal);
    }
    reported.sort();
    // An exact match: anything the refused packet had set off would stand here as a further name.
    QCOMPARE(reported, QStringList({ "EkNote.recvNotes", "Protocol_Note.recvNotes" }));
    // Refused with one line naming the command and the length, never the bytes.
    QFile log(alice.home() + QStringLiteral("/Documents/Ekvo Enterprise/log/eksdk.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The cast makes the command print as a number; a plain char would be inserted as a character,
    // "z" for 122. The space after the length keeps 12 from matching 120.
    QCOMPARE(text.count(QStringLiteral("protocol:%1 length:%2 ").arg(quint8(packet.at(0))).arg(packet.size())), 1);
    // The log must not hold the packet in the hex form in which it was handed to the server.
    QVERIFY(!text.contains(QString::fromLatin1(packet.toHex())));
    // The peer still answers commands, so it is not merely running but also handling its events.
    QCOMPARE(alice.invoke("peer.ping").result.toString(), QStringLiteral("pong"));
    QVERIFY(alice.isRunning());
}

// A reply cut inside its numbers, dates or counts reaches the program through the receive path
// read as zeros (the server's short answer to a change still ends the wait for it); one with bytes
// after its last field, as from a service that added one, read as without them. Either packet
// leaves one warning line.
void TestOffice::repliesOfAnotherLengthAreActedOnAsRead_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("signal");
    // The whole object is expected, not single fields, so a value read from the wrong place shows
    // even where the cut fields are zero.
    QTest::addColumn<QJsonObject>("expected");

    const auto head = officeHead;
    // The packet has 1 + 4 + 1 + 1 + 4 + 1 + 1 = 13 bytes and ends with the result. The date that
    // should follow is read as 0, while edit type 1 and id 7 are kept.
    QTest::newRow("note change result of 13 bytes")
        << EkWireWriter().u8(122).u32(10001).u8(0).u8(1).i32(7).u8(0).u8(0).packet() << "EkNote.manageResult"
        << QJsonObject { { "edittype", 1 }, { "msgid", 7 }, { "msgtype", 0 }, { "result", 0 }, { "lastdate", 0 } };
    // Only 6 bytes, ending with the sub-command. Date and count are both absent and give 0 and an
    // empty list.
    QTest::newRow("note list ending after its sub-command")
        << EkWireWriter().u8(122).u32(10001).u8(1).packet() << "EkNote.recvNotes"
        << QJsonObject { { "lastdate", 0 }, { "notelist", QJsonArray() } };
    // The 10 bytes of the head alone; a missing count means no plans.
    QTest::newRow("plan list ending after byte 9")
        << head(124, 1).packet() << "EkProjectPlan.recvPlans"
        << QJsonObject { { "orgid", kOrg }, { "planlist", QJsonArray() } };
    // Four more bytes than the bare head: the plan number 3 is kept and only the count of reports
    // falls back to 0.
    QTest::newRow("plan reports ending after the plan number")
        << head(124, 3).i32(3).packet() << "EkProjectPlan.recvDetails"
        << QJsonObject { { "orgid", kOrg }, { "planid", 3 }, { "refercount", 0 }, { "referlist", QJsonArray() } };
    QTest::newRow("schedule list ending after byte 9")
        << head(125, 1).packet() << "EkSchedule.recvSchedules"
        << QJsonObject { { "orgid", kOrg }, { "schelist", QJsonArray() } };
    QTest::newRow("diary feed ending after its head")
        << head(123, 1).packet() << "EkDiary.recvDiaries"
        << QJsonObject { { "orgid", kOrg }, { "diarylist", QJsonArray() } };

    // Appended after the last known field of each longer reply below. The first byte is not zero,
    // so reading it as part of a field or as a further entry would change the result.
    const QByteArray added = QByteArray::fromHex("01000000ff");
    // The date is present this time and must arrive as kDay; the five extra bytes may not shift
    // it.
    QTest::newRow("note change result, longer")
        << EkWireWriter().u8(122).u32(10001).u8(0).u8(1).i32(7).u8(0).u8(0).f64(kDay).bytes(added).packet()
        << "EkNote.manageResult"
        << QJsonObject { { "edittype", 1 }, { "msgid", 7 }, { "msgtype", 0 }, { "result", 0 }, { "lastdate", kDay } };
    // The extra field is sent as JSON text and is expected as an object, so this row also covers
    // the parsing of that text.
    QTest::newRow("diary change result, longer")
        << head(123, 0).u8(0).i32(5).u8(1).u8(0).f64(kDay).text16("{\"dailylogid\":\"{d1}\"}").bytes(added).packet()
        << "EkDiary.manageResult"
        << QJsonObject { { "orgid", kOrg }, { "edittype", 0 }, { "diaryid", 5 }, { "msgtype", 1 }, { "result", 0 },
               { "createdate", kDay }, { "extra", QJsonObject { { "dailylogid", "{d1}" } } } };
    // With a count of 0 the extra bytes come exactly where a first plan would start, and the list
    // must still be empty.
    QTest::newRow("plan list, longer") << head(124, 1).u16(0).u16(0).bytes(added).packet() << "EkProjectPlan.recvPlans"
                                       << QJsonObject { { "orgid", kOrg }, { "planlist", QJsonArray() } };
    QTest::newRow("plan read result, longer")
        << head(124, 5).i32(3).u8(0).bytes(added).packet() << "EkProjectPlan.readResult"
        << QJsonObject { { "orgid", kOrg }, { "planid", 3 }, { "result", 0 } };
    QTest::newRow("schedule change result, longer")
        << head(125, 0).u8(0).i32(9).u8(0).bytes(added).packet() << "EkSchedule.manageResult"
        << QJsonObject { { "orgid", kOrg }, { "edittype", 0 }, { "msgid", 9 }, { "result", 0 } };
}

void TestOffice::repliesOfAnotherLengthAreActedOnAsRead()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, signal);
    QFETCH(QJsonObject, expected);

    Harness harness;
    QVERIFY2(sentToLoggedIn(harness, packet), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    // Nothing was requested from the peer after its login, so the signal comes from the packet the
    // server pushed. A wait that ran out would fail the comparison below.
    const QJsonObject emitted = OrgSteps::firstObject(alice.waitForSignal(signal));
    QCOMPARE(emitted, expected);
    // The length is that of the packet as sent, including any bytes added at the end.
    const QString line = QStringLiteral("protocol:%1 length:%2 ").arg(quint8(packet.at(0))).arg(packet.size());
    // The file is opened afresh on each call, so lines written in the meantime are seen. A log
    // that cannot be opened gives -1, which a failure message tells apart from a log without the
    // line.
    const auto linesInLog = [&] {
        QFile log(alice.home() + QStringLiteral("/Documents/Ekvo Enterprise/log/eksdk.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count(line) : -1;
    };
    // Polled, because the line may reach the file later than the signal reaches the test. The
    // check passes as soon as the count is 1.
    QTRY_COMPARE(linesInLog(), 1);
}

EK_TEST_GUILESS_MAIN(TestOffice)
#include "tst_office.moc"

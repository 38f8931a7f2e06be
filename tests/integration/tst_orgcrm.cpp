/*
 * Drives real client processes against one server process and checks, from the JSON in the
 * clients' signals and from the server's log, that organisation data moves correctly between
 * accounts. Each test builds its own Harness, and startTwo brings up the server and logs in Alice
 * as peer 0 and Bob as peer 1. A step then sends a request with EK_CALL and takes the answer with
 * next(), which waits for the matching EkEnterprise signal; the small JSON builders shape requests
 * and the small readers pick answers apart. Calls and waits must stay paired and in order, since
 * later steps build on records that earlier ones created or shared.
 */
#include "ektest.h"
#include "testscene.h"
#include "harness.h"
#include "orgsteps.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <functional>

namespace {

// Used at both ends: the server gets it as its seed password and every log-in sends it, so one
// constant keeps the two in step.
const QString kPassword = QStringLiteral("crm-seed-pw");
// The numeric ids belong to the log-in names below. Several log patterns in the tests spell 10001
// and 10002 out as digits, so a change here must be made there too.
const quint32 kAlice = 10001;
const quint32 kBob = 10002;
const QString kAliceUserNo = QStringLiteral("zhangwei");
const QString kBobUserNo = QStringLiteral("wangfang");
// Carol has no id constant because the one test that uses her just logs her in and never looks for
// her id.
const QString kCarolUserNo = QStringLiteral("lina");

QStringList serverArguments()
{
    return { QStringLiteral("--seed-password"), kPassword };
}

// The first argument of a signal holds key == value.
std::function<bool(const QJsonArray &)> with(const QString &key, const QJsonValue &value)
{
    // Key and value are captured by copy, so the predicate stays valid after the caller's
    // temporaries are gone. QJsonValue equality is strict about type: the string "10001" does not
    // match the number 10001, so callers must pass the type the signal carries. A signal without
    // arguments yields an undefined value and simply does not match.
    return [key, value](const QJsonArray &args) { return args.at(0).toObject().value(key) == value; };
}

// Adds the EkEnterprise prefix, so callers pass the bare signal name; an empty accept applies no
// filter. Callers mostly read the result with toInt(-1), because a missing key would otherwise
// read as 0 and pass for success.
QJsonObject next(PeerProcess &peer, const QString &signal, const std::function<bool(const QJsonArray &)> &accept = {})
{
    return OrgSteps::firstObject(peer.waitForSignal(QStringLiteral("EkEnterprise.") + signal, accept));
}

// In these tests edit type 0 creates the record and 1 changes an existing one. Everything but id,
// edit type and name is fixed, so two requests for the same id differ in those alone.
QJsonObject customer(const QString &userId, int editType, const QString &name)
{
    return { { QStringLiteral("userid"), userId }, { QStringLiteral("edittype"), editType },
        { QStringLiteral("name"), name }, { QStringLiteral("phone"), QStringLiteral("13912345678") },
        { QStringLiteral("tel"), QStringLiteral("021-5550") }, { QStringLiteral("job"), QStringLiteral("经理") },
        { QStringLiteral("usertype"), 0 }, { QStringLiteral("order"), 1 },
        { QStringLiteral("address"), QStringLiteral("上海市浦东新区") },
        { QStringLiteral("email"), QStringLiteral("zm@example.cn") },
        { QStringLiteral("company"), QStringLiteral("东方软件") }, { QStringLiteral("remark"), QString() },
        { QStringLiteral("qq"), QString() }, { QStringLiteral("gender"), 0 } };
}

// The envelope many of the requests share: the document under its own key, with lastdate 0 beside
// it. For example, wrapped("crmmsgjson", visit) gives an object with the keys crmmsgjson and
// lastdate.
QJsonObject wrapped(const QString &key, const QJsonObject &document)
{
    return { { key, document }, { QStringLiteral("lastdate"), 0 } };
}

// The "data" list of the answer's document under key.
QJsonArray dataOf(const QJsonObject &answer, const QString &key)
{
    // A missing key or a value of the wrong kind turns into an empty object or array at each step,
    // so a malformed answer shows up as a failed comparison rather than a crash.
    return answer.value(key).toObject().value(QStringLiteral("data")).toArray();
}

// The first entry of that list.
QJsonObject firstDataOf(const QJsonObject &answer, const QString &key)
{
    // On an empty list at(0) gives an undefined value and so an empty object; reading a number
    // from it with toInt(-1) then gives -1.
    return dataOf(answer, key).at(0).toObject();
}

// The customer id goes in twice, as shareuserid and id, and count must match the single entry in
// data. The colleague is sent as a decimal string, so kBob becomes "10002".
QJsonObject shareWith(const QString &userId, quint32 colleague, int editType = 0)
{
    return wrapped(QStringLiteral("sharecrmuserjson"),
        { { QStringLiteral("shareuserid"), userId }, { QStringLiteral("count"), 1 }, { QStringLiteral("id"), userId },
            { QStringLiteral("data"),
                QJsonArray { QJsonObject { { QStringLiteral("shareekid"), QString::number(colleague) },
                    { QStringLiteral("edittype"), editType }, { QStringLiteral("sharetype"), 0 } } } } });
}

// Keeps the list's order and adds one string per entry, an empty one where userid is missing.
// Comparing the result with { "c1" } therefore also proves that there is exactly one entry.
QStringList userIdsIn(const QJsonObject &document)
{
    QStringList ids;
    for (const QJsonValue &entry : document.value(QStringLiteral("data")).toArray())
        ids << entry.toObject().value(QStringLiteral("userid")).toString();
    return ids;
}

// The first entry of a pushed work notice.
QJsonObject noticeEntry(const QJsonObject &pushed)
{
    // A notice keeps its list under datajson, next to the type number that tells the kinds of
    // notice apart, so the reader for ordinary answers fits here as well.
    return firstDataOf(pushed, QStringLiteral("datajson"));
}

} // namespace

// Qt Test runs the private slots as tests, while the two helpers stay outside the slots section so
// that they are not run on their own. There are no data members: processes and records live in
// each test's local Harness, and nothing carries over from one test to the next.
class TestOrgCrm : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void customerCreatedByOneIsListedAndSharedToAnother();
    void labelsAndVisitRecordsRoundTrip();
    void calendarEntryOfOneIsFetchedByAnother();
    void systemNoticeReachesEveryone();
    void secondLogInElsewhereTellsTheFirstDevice();
    void signatureIsAnswered();
    void customerSearchCarriesTheTextWhole();

private:
    // Two peers logged in as Alice and Bob.
    bool startTwo(Harness &harness);
    // Alice's customer c1, shared with Bob (who has heard of it).
    void shareCustomer(PeerProcess &alice, PeerProcess &bob);
};

// Gives false as soon as one step fails; Bob's log-in is not tried unless Alice's returned 0.
// Callers must check the result before they use the peers.
bool TestOrgCrm::startTwo(Harness &harness)
{
    if (!harness.start(2, serverArguments()))
        return false;
    // The default of -1 makes an answer without a result count as a failed log-in.
    return OrgSteps::logIn(harness.peer(0), kAliceUserNo, kPassword).value(QStringLiteral("result")).toInt(-1) == 0
        && OrgSteps::logIn(harness.peer(1), kBobUserNo, kPassword).value(QStringLiteral("result")).toInt(-1) == 0;
}

// Leaves c1 created, shared and announced, with both of Alice's answers and Bob's notice already
// taken from their queues, so that the calling test starts from a known point.
void TestOrgCrm::shareCustomer(PeerProcess &alice, PeerProcess &bob)
{
    EK_CALL(alice, "EkEnterprise.editOrgCrmUserInfo", { customer("c1", 0, "周明"), QStringLiteral("c1") });
    const QJsonObject created = next(alice, "recvOrgCrmUserResult");
    QCOMPARE(created.value(QStringLiteral("result")).toInt(-1), 0);
    // Success is reported at two levels: result covers the request as a whole, resultcode the
    // single entry in the data list. A refused edit shows in the second, so both are checked.
    QCOMPARE(firstDataOf(created, QStringLiteral("crmuserjson")).value(QStringLiteral("resultcode")).toInt(-1), 0);
    EK_CALL(alice, "EkEnterprise.editOrgShareCrmUserInfo", { shareWith("c1", kBob) });
    const QJsonObject shared = next(alice, "recvOrgShareCrmUserResult");
    QCOMPARE(shared.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(
        shared.value(QStringLiteral("sharecrmuserjson")).toObject().value(QStringLiteral("shareuserid")).toString(),
        QStringLiteral("c1"));
    // Waiting for Bob's notice, not just Alice's answer, makes sure that the share has reached his
    // client before the caller goes on.
    const QJsonObject notice = next(bob, "recvPushSystemNotifications");
    QCOMPARE(notice.value(QStringLiteral("result")).toInt(-1), 0);
    // Type 4 marks customer notices here, where the calendar test expects 0. Within them usertype
    // tells the event: 1 for a share, 2 for a visit record, 3 for a comment on one.
    QCOMPARE(notice.value(QStringLiteral("datajson")).toObject().value(QStringLiteral("type")).toInt(-1), 4);
    QCOMPARE(noticeEntry(notice).value(QStringLiteral("usertype")).toInt(-1), 1);
    QCOMPARE(noticeEntry(notice).value(QStringLiteral("userid")).toString(), QStringLiteral("c1"));
}

// Follows one customer through its whole visibility: listed for its creator, absent for Bob,
// closed to his edit, then visible to him after the share but still not his to pass on.
void TestOrgCrm::customerCreatedByOneIsListedAndSharedToAnother()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    EK_CALL(alice, "EkEnterprise.editOrgCrmUserInfo", { customer("c1", 0, "周明"), QStringLiteral("c1") });
    QCOMPARE(next(alice, "recvOrgCrmUserResult").value(QStringLiteral("orgid")).toInt(), int(OrgSteps::kOrgId));
    // Alice and Bob send this same request, so any difference between their lists comes from
    // ownership and sharing, not from what was asked.
    const QJsonObject everything { { QStringLiteral("lastdate"), 0 } };
    EK_CALL(alice, "EkEnterprise.getOrgCrmUserInfo", { everything });
    const QJsonObject listed = next(alice, "recvOrgCrmUserInfo");
    QCOMPARE(listed.value(QStringLiteral("result")).toInt(-1), 0);
    const QJsonObject list = listed.value(QStringLiteral("crmuserdata")).toObject();
    QCOMPARE(userIdsIn(list), QStringList { "c1" });
    const QJsonObject record = list.value(QStringLiteral("data")).toArray().at(0).toObject();
    // Some keys differ between request and answer: what was sent as name and tel comes back as
    // ekname and telphone.
    QCOMPARE(record.value(QStringLiteral("ekname")).toString(), QStringLiteral("周明"));
    QCOMPARE(record.value(QStringLiteral("telphone")).toString(), QStringLiteral("021-5550"));
    QCOMPARE(record.value(QStringLiteral("createekid")).toDouble(), double(kAlice));

    // Not Bob's yet.
    EK_CALL(bob, "EkEnterprise.getOrgCrmUserInfo", { everything });
    QCOMPARE(userIdsIn(next(bob, "recvOrgCrmUserInfo").value(QStringLiteral("crmuserdata")).toObject()), QStringList());

    // Bob may not change it.
    EK_CALL(bob, "EkEnterprise.editOrgCrmUserInfo", { customer("c1", 1, "改名"), QStringLiteral("c1") });
    // The refusal arrives as resultcode 1 in the entry. The default of -1 keeps an absent code
    // from being taken for a refusal.
    QCOMPARE(firstDataOf(next(bob, "recvOrgCrmUserResult"), QStringLiteral("crmuserjson"))
                 .value(QStringLiteral("resultcode"))
                 .toInt(-1),
        1);

    EK_CALL(alice, "EkEnterprise.editOrgShareCrmUserInfo", { shareWith("c1", kBob) });
    QCOMPARE(next(alice, "recvOrgShareCrmUserResult").value(QStringLiteral("result")).toInt(-1), 0);
    // Bob's notice is awaited before he asks for the list again, so the share is in effect by
    // then.
    QCOMPARE(noticeEntry(next(bob, "recvPushSystemNotifications")).value(QStringLiteral("userid")).toString(),
        QStringLiteral("c1"));
    EK_CALL(bob, "EkEnterprise.getOrgCrmUserInfo", { everything });
    const QJsonObject bobsList = next(bob, "recvOrgCrmUserInfo").value(QStringLiteral("crmuserdata")).toObject();
    QCOMPARE(userIdsIn(bobsList), QStringList { "c1" });
    EK_CALL(bob, "EkEnterprise.getOrgShareCrmUserInfo",
        { wrapped(QStringLiteral("sharecrmuserjson"), { { QStringLiteral("userid"), QStringLiteral("c1") } }) });
    const QJsonObject shares = next(bob, "recvOrgShareCrmUserInfo");
    QCOMPARE(shares.value(QStringLiteral("result")).toInt(-1), 0);
    // A missing senddate would read as 0 and fail this bound.
    QVERIFY(shares.value(QStringLiteral("senddate")).toDouble() > 40000);
    QCOMPARE(firstDataOf(shares, QStringLiteral("sharecrmuserjson")).value(QStringLiteral("ekid")).toString(),
        QString::number(kBob));
    // Bob may not share it on: the refusal is a result byte, which reports nothing.
    EK_CALL(bob, "EkEnterprise.editOrgShareCrmUserInfo", { shareWith("c1", 10003) });
    // The log is the evidence here, as Bob's client has no signal to wait for. The whole log is
    // printed if the line does not turn up.
    QVERIFY2(harness.server().waitForLog(
                 QRegularExpression(QStringLiteral("^crm sub=44 ekid=10002 refused: not the customer's creator"))),
        qPrintable(harness.server().log()));
}

// Sends labels, a visit record and its attachments, reminders and comments through the server,
// with one account writing and the other reading back. The ids c1, p1, r1 and labelNo tie the
// steps together, so each must stay the same throughout.
void TestOrgCrm::labelsAndVisitRecordsRoundTrip()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    // The share comes first because Bob labels this customer and writes a visit record for it
    // below.
    shareCustomer(alice, bob);

    // A label of the organisation, numbered by the client.
    const QString labelNo = QStringLiteral("{3b0c6a8e-1f2d-4c3b-9a8e-7d6c5b4a3f21}");
    // The lableno field goes out empty and the client's own number travels in id; the answer then
    // carries that number as lableno. The spelling of the keys is part of the protocol and must
    // stay as it is.
    EK_CALL(alice, "EkEnterprise.editOrgCrmLabelInfo",
        { wrapped(QStringLiteral("crmlabeljson"),
            { { QStringLiteral("lableno"), QString() }, { QStringLiteral("lablename"), QStringLiteral("重点客户") },
                { QStringLiteral("ordered"), 1 }, { QStringLiteral("iedittype"), 0 },
                { QStringLiteral("id"), labelNo } }) });
    const QJsonObject added = next(alice, "recvOrgCrmLabelResult").value(QStringLiteral("crmlabeljson")).toObject();
    QCOMPARE(added.value(QStringLiteral("lableno")).toString(), labelNo);
    // Bob asks although Alice made the label, which shows that it belongs to the organisation and
    // not to her account.
    EK_CALL(bob, "EkEnterprise.getOrgCrmLabelInfo", { QJsonObject { { QStringLiteral("lastdate"), 0 } } });
    const QJsonObject labels = next(bob, "recvOrgCrmLabelInfo");
    QCOMPARE(firstDataOf(labels, QStringLiteral("crmlabeljson")).value(QStringLiteral("lablename")).toString(),
        QStringLiteral("重点客户"));

    // Bob labels the customer; Alice reads the label back.
    EK_CALL(bob, "EkEnterprise.editOrgCrmUserLabelInfo",
        { wrapped(QStringLiteral("crmuserlabeljson"),
            { { QStringLiteral("id"), QStringLiteral("c1") }, { QStringLiteral("userid"), QStringLiteral("c1") },
                { QStringLiteral("data"),
                    QJsonArray { QJsonObject {
                        { QStringLiteral("lableno"), labelNo }, { QStringLiteral("edittype"), 0 } } } } }) });
    QCOMPARE(next(bob, "recvOrgCrmUserLabelResult")
                 .value(QStringLiteral("crmuserlabeljson"))
                 .toObject()
                 .value(QStringLiteral("userid"))
                 .toString(),
        QStringLiteral("c1"));
    EK_CALL(alice, "EkEnterprise.getOrgCrmUserLabelInfo",
        { wrapped(QStringLiteral("crmuserlabeljson"), { { QStringLiteral("userid"), QStringLiteral("c1") } }) });
    // A size of exactly one shows that Bob's single labelling was stored once, and the number must
    // be the one Alice's client chose at the start.
    const QJsonArray given = dataOf(next(alice, "recvOrgCrmUserLabelInfo"), QStringLiteral("crmuserlabeljson"));
    QCOMPARE(given.size(), 1);
    QCOMPARE(given.at(0).toObject().value(QStringLiteral("lableno")).toString(), labelNo);

    // Bob's visit record: Alice hears of it, comments; attachments and reminders; both read it whole.
    const QJsonObject visit { { QStringLiteral("id"), QStringLiteral("p1") },
        { QStringLiteral("crmuserid"), QStringLiteral("c1") }, { QStringLiteral("packid"), QStringLiteral("p1") },
        { QStringLiteral("edittype"), 0 }, { QStringLiteral("msg"), QStringLiteral("首次拜访") },
        { QStringLiteral("runtime"), QStringLiteral("2024-03-01 10:00:00") },
        { QStringLiteral("address"), QStringLiteral("张江") }, { QStringLiteral("longitude"), 121.6 },
        { QStringLiteral("latitude"), 31.2 }, { QStringLiteral("asl"), 0 }, { QStringLiteral("iswarn"), 1 } };
    // The record goes by p1 in both id and packid; the attachment, reminder and comment requests
    // below find it by that packid.
    EK_CALL(bob, "EkEnterprise.editOrgCrmMsg", { wrapped(QStringLiteral("crmmsgjson"), visit) });
    const QJsonObject written = next(bob, "recvOrgCrmMsgResult");
    QCOMPARE(written.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(written.value(QStringLiteral("crmmsgjson")).toObject().value(QStringLiteral("packid")).toString(),
        QStringLiteral("p1"));
    // This wait accepts any notice, so it relies on the visit record being the first thing Alice
    // is notified of. A new step above that notifies her would need its notice taken first.
    const QJsonObject told = noticeEntry(next(alice, "recvPushSystemNotifications"));
    QCOMPARE(told.value(QStringLiteral("usertype")).toInt(-1), 2);
    QCOMPARE(told.value(QStringLiteral("msg")).toString(), QStringLiteral("首次拜访"));

    EK_CALL(bob, "EkEnterprise.editOrgCrmMsgEnClosure",
        { wrapped(QStringLiteral("crmmsgenclosurejson"),
            { { QStringLiteral("id"), QStringLiteral("p1") }, { QStringLiteral("packid"), QStringLiteral("p1") },
                { QStringLiteral("crmuserid"), QStringLiteral("c1") },
                { QStringLiteral("data"),
                    QJsonArray { QJsonObject { { QStringLiteral("enclosuremd5"), QStringLiteral("0cc175b9c0f1b6a8") },
                        { QStringLiteral("enclosurename"), QStringLiteral("报价单.xlsx") },
                        { QStringLiteral("edittype"), 0 } } } } }) });
    // The request used the key crmmsgenclosurejson, but the answer brings the attachment back
    // under crmmsgjson.
    const QJsonObject attached = next(bob, "recvOrgCrmMsgEnClosureResult");
    QCOMPARE(firstDataOf(attached, QStringLiteral("crmmsgjson")).value(QStringLiteral("enclosuremd5")).toString(),
        QStringLiteral("0cc175b9c0f1b6a8"));
    EK_CALL(bob, "EkEnterprise.editOrgCrmMsgWarn",
        { wrapped(QStringLiteral("crmmsgwarnjson"),
            { { QStringLiteral("crmuserid"), QStringLiteral("c1") }, { QStringLiteral("packid"), QStringLiteral("p1") },
                { QStringLiteral("count"), 1 },
                { QStringLiteral("data"),
                    QJsonArray { QJsonObject { { QStringLiteral("warntime"), QStringLiteral("2024-03-02 09:00:00") },
                        { QStringLiteral("warnmsg"), QStringLiteral("回访") },
                        { QStringLiteral("edittype"), 0 } } } } }) });
    QCOMPARE(next(bob, "recvOrgCrmMsgWarnResult").value(QStringLiteral("result")).toInt(-1), 0);
    // Here r1 names the comment itself, in id and reviewpackid, while packid p1 names the visit
    // record it belongs to.
    EK_CALL(alice, "EkEnterprise.editOrgCrmMsgReView",
        { wrapped(QStringLiteral("crmmsgreviewjson"),
            { { QStringLiteral("id"), QStringLiteral("r1") }, { QStringLiteral("crmuserid"), QStringLiteral("c1") },
                { QStringLiteral("packid"), QStringLiteral("p1") }, { QStringLiteral("count"), 1 },
                { QStringLiteral("data"),
                    QJsonArray { QJsonObject { { QStringLiteral("reviewpackid"), QStringLiteral("r1") },
                        { QStringLiteral("reviewekid"), double(kAlice) },
                        { QStringLiteral("msg"), QStringLiteral("跟进") },
                        { QStringLiteral("edittype"), 0 } } } } }) });
    QCOMPARE(next(alice, "recvOrgCrmMsgReViewResult").value(QStringLiteral("result")).toInt(-1), 0);
    // The filter picks out the comment notice by usertype 3, so another kind of notice waiting for
    // Bob cannot be taken for it.
    QCOMPARE(noticeEntry(next(bob, "recvPushSystemNotifications",
                             [](const QJsonArray &args) {
                                 return noticeEntry(args.at(0).toObject()).value(QStringLiteral("usertype")).toInt()
                                     == 3;
                             }))
                 .value(QStringLiteral("reviewekid"))
                 .toDouble(),
        double(kAlice));

    // Author and colleague send the same request and must get the same record. The packid is left
    // empty and the customer id alone selects, so the record is found through c1.
    for (PeerProcess *peer : { &alice, &bob }) {
        EK_CALL(*peer, "EkEnterprise.getOrgCrmMsg",
            { wrapped(QStringLiteral("crmmsgjson"),
                { { QStringLiteral("packid"), QString() }, { QStringLiteral("crmuserid"), QStringLiteral("c1") } }) });
        const QJsonObject fetched = next(*peer, "recvOrgCrmMsg");
        QCOMPARE(fetched.value(QStringLiteral("result")).toInt(-1), 0);
        const QJsonObject record = firstDataOf(fetched, QStringLiteral("crmmsgjson"));
        QCOMPARE(record.value(QStringLiteral("msg")).toString(), QStringLiteral("首次拜访"));
        QCOMPARE(record.value(QStringLiteral("createekid")).toDouble(), double(kBob));
        // The reminder, attachment and comment were sent as three separate edits; the fetched
        // record must hold them all in nested lists of its own.
        QCOMPARE(record.value(QStringLiteral("datawarn")).toArray().size(), 1);
        QCOMPARE(record.value(QStringLiteral("dataenclosure")).toArray().size(), 1);
        QCOMPARE(record.value(QStringLiteral("datareview"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("msg"))
                     .toString(),
            QStringLiteral("跟进"));
    }
}

// Checks that a calendar entry shared by Alice reaches Bob both as a notice and on request, and
// that he can read it but not alter it.
void TestOrgCrm::calendarEntryOfOneIsFetchedByAnother()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    // The list fields go out as strings with a semicolon after every item, so sharelist becomes
    // "10002;". They come back as arrays, which is why the later checks read them differently.
    const QJsonObject entry { { QStringLiteral("orgid"), QString::number(OrgSteps::kOrgId) },
        { QStringLiteral("edittype"), 0 },
        { QStringLiteral("msgid"), QStringLiteral("{9f0e4c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b}") },
        { QStringLiteral("content"), QStringLiteral("季度评审") },
        { QStringLiteral("startdate"), QStringLiteral("2024-03-05 14:00:00") },
        { QStringLiteral("enddate"), QStringLiteral("2024-03-05 15:00:00") }, { QStringLiteral("important"), 1 },
        { QStringLiteral("sharetype"), 1 }, { QStringLiteral("sharelist"), QStringLiteral("%1;").arg(kBob) },
        { QStringLiteral("warn"), QStringLiteral("0;2;") }, { QStringLiteral("editstatus"), 0 } };
    EK_CALL(alice, "EkEnterprise.manageCalendars", { entry });
    const QJsonObject managed = next(alice, "manageCalendarResult");
    QCOMPARE(managed.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(managed.value(QStringLiteral("orgid")).toInt(), int(OrgSteps::kOrgId));
    // The entry's msgid returns under the name schedule, in this answer and in the fetched list
    // alike.
    QCOMPARE(managed.value(QStringLiteral("schedule")).toString(), entry.value(QStringLiteral("msgid")).toString());
    QCOMPARE(managed.value(QStringLiteral("edittype")).toInt(-1), 0);

    const QJsonObject notice = next(bob, "recvPushSystemNotifications");
    QCOMPARE(notice.value(QStringLiteral("datajson")).toObject().value(QStringLiteral("type")).toInt(-1), 0);
    QCOMPARE(noticeEntry(notice).value(QStringLiteral("content")).toString(), QStringLiteral("季度评审"));

    EK_CALL(bob, "EkEnterprise.getCalendars",
        { QJsonObject { { QStringLiteral("orgid"), QString::number(OrgSteps::kOrgId) } } });
    const QJsonObject fetched = next(bob, "recvCalendars");
    QCOMPARE(fetched.value(QStringLiteral("result")).toInt(-1), 0);
    const QJsonArray entries = dataOf(fetched, QStringLiteral("calendardata"));
    QCOMPARE(entries.size(), 1);
    const QJsonObject got = entries.at(0).toObject();
    QCOMPARE(got.value(QStringLiteral("schedule")).toString(), entry.value(QStringLiteral("msgid")).toString());
    QCOMPARE(got.value(QStringLiteral("content")).toString(), QStringLiteral("季度评审"));
    QCOMPARE(got.value(QStringLiteral("createekid")).toDouble(), double(kAlice));
    // The text "0;2;" must turn into two entries; the closing semicolon must not add an empty
    // third.
    QCOMPARE(got.value(QStringLiteral("warn")).toArray().size(), 2);
    QCOMPARE(got.value(QStringLiteral("sharelist")).toArray().at(0).toObject().value(QStringLiteral("id")).toString(),
        QString::number(kBob));

    // Bob cannot change Alice's entry: refused, and told so at once.
    QJsonObject change = entry;
    // The copy keeps the msgid, so the request aims at Alice's stored entry; insert replaces the
    // edit type in the copy and leaves entry untouched for the comparisons.
    change.insert(QStringLiteral("edittype"), 1);
    EK_CALL(bob, "EkEnterprise.manageCalendars", { change });
    QVERIFY(harness.server().waitForLog(
        QRegularExpression(QStringLiteral("^calendar sub=56 ekid=10002 refused: not the entry's creator"))));
    // Unlike the refused customer share, this refusal is reported to the client, as result 1.
    QCOMPARE(next(bob, "manageCalendarResult").value(QStringLiteral("result")).toInt(-1), 1);
    // The entry is unchanged.
    EK_CALL(bob, "EkEnterprise.getCalendars", { QJsonObject() });
    const QJsonArray after = dataOf(next(bob, "recvCalendars"), QStringLiteral("calendardata"));
    QCOMPARE(after.size(), 1);
    // Bob's request differed from the stored entry in nothing but edittype 1, so this field is the
    // one that would reveal a change had it been kept.
    QCOMPARE(after.at(0).toObject().value(QStringLiteral("edittype")).toInt(-1), 0);
}

// Pushes a notice from the server's side, with no client asking for it, and expects it at both
// logged-in accounts, Alice included although she is named as its creator.
void TestOrgCrm::systemNoticeReachesEveryone()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    const QJsonObject notice { { QStringLiteral("type"), 1 },
        { QStringLiteral("data"),
            QJsonArray { QJsonObject { { QStringLiteral("usertype"), 0 }, { QStringLiteral("projectid"), 7 },
                { QStringLiteral("etype"), 0 }, { QStringLiteral("sname"), QStringLiteral("新版本发布") },
                { QStringLiteral("createekid"), double(kAlice) } } } } };
    // Compact output keeps the JSON free of line breaks and padding within the command text. It is
    // filled in last, so a percent sign with a digit inside the notice would not be taken for a
    // placeholder.
    const QJsonObject pushed
        = harness.server().control(QStringLiteral("push-notice %1 %2")
                                       .arg(OrgSteps::kOrgId)
                                       .arg(QString::fromUtf8(QJsonDocument(notice).toJson(QJsonDocument::Compact))));
    // The count covers the two peers that startTwo logged in; a third log-in before this point
    // would raise it.
    QCOMPARE(pushed.value(QStringLiteral("pushed")).toInt(-1), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject received = next(harness.peer(i), "recvPushSystemNotifications");
        QCOMPARE(received.value(QStringLiteral("result")).toInt(-1), 0);
        // Comparing the whole object shows that no field was lost, added or changed in type on the
        // way.
        QCOMPARE(received.value(QStringLiteral("datajson")).toObject(), notice);
    }
}

// Logs Alice in on a second client and checks that her first one, and no other, is told. The peers
// play fixed parts: first and second share an account, while bystander and Carol have their own.
void TestOrgCrm::secondLogInElsewhereTellsTheFirstDevice()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &first = harness.peer(0);
    PeerProcess &bystander = harness.peer(1);
    PeerProcess *second = harness.addPeer();
    QVERIFY2(second, qPrintable(harness.errorText()));
    QCOMPARE(OrgSteps::logIn(*second, kAliceUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    // The notice must name the new device, so its id is asked of the second client itself. This
    // relies on createUuid giving the same id that the client used when it logged in.
    const QString secondDevice = second->invoke(QStringLiteral("DataManager.createUuid")).result.toString();
    QVERIFY(!secondDevice.isEmpty());

    const QJsonObject elsewhere = next(first, "recvOtherLoading");
    QCOMPARE(elsewhere.value(QStringLiteral("uuid")).toString(), secondDevice);
    QCOMPARE(elsewhere.value(QStringLiteral("platform")).toString(), QStringLiteral("54"));
    QCOMPARE(elsewhere.value(QStringLiteral("statussub")).toInt(-1), 1);
    // A third account's log-in tells nobody; by the time it is through, a notice to the new device
    // or to another account would have arrived with the first one.
    PeerProcess *carol = harness.addPeer();
    QVERIFY2(carol, qPrintable(harness.errorText()));
    QCOMPARE(OrgSteps::logIn(*carol, kCarolUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    // The server's log is counted over its whole run, so a notice sent to the wrong client would
    // also push the number above one.
    QCOMPARE(harness.server().countLogLines(QRegularExpression(QStringLiteral("^otherloading "))), 1);
    // The zero wait looks just at what has already arrived, which is why these checks must stay
    // after Carol's finished log-in.
    for (PeerProcess *peer : { second, &bystander, carol })
        QVERIFY(!peer->waitForSignal(QStringLiteral("EkEnterprise.recvOtherLoading"), {}, 0));
    // The first device is told once.
    QVERIFY(!first.waitForSignal(QStringLiteral("EkEnterprise.recvOtherLoading"), {}, 0));
}

// Follows a signature from Alice's request through her answer and the server's log to the
// directory record that Bob's client receives.
void TestOrgCrm::signatureIsAnswered()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    EK_CALL(alice, "EkEnterprise.editEmpSigned",
        { QJsonObject { { QStringLiteral("signed"), QStringLiteral("今日事今日毕") } } });
    QCOMPARE(next(alice, "recvEmpSignedResult").value(QStringLiteral("result")).toInt(-1), 0);
    QVERIFY(harness.server().waitForLog(QRegularExpression(QStringLiteral("^signature ekid=10001 org=1001 kept$"))));
    // Bob's client hears of the changed directory record.
    const QJsonObject changed
        = next(harness.peer(1), "recvEmpSingle", with(QStringLiteral("ekid"), QString::number(kAlice)));
    // The wait above matches on the ekid at the top of the signal, sent as a string; the new
    // signature itself sits one level down, in the first emplist entry.
    QCOMPARE(
        changed.value(QStringLiteral("emplist")).toArray().at(0).toObject().value(QStringLiteral("signed")).toString(),
        QStringLiteral("今日事今日毕"));
}

// Checks that search text reaches the HTTP service unaltered, first with a space and then with
// characters that have a meaning of their own in a query string.
void TestOrgCrm::customerSearchCarriesTheTextWhole()
{
    Harness harness;
    QVERIFY2(startTwo(harness), qPrintable(harness.errorText()));
    PeerProcess &alice = harness.peer(0);
    // The search goes over HTTP, so the client must learn the port this server listens on before
    // the first query. The call gives back an error text, and an empty one means that the setting
    // was accepted.
    const QString configured = OrgSteps::callFails(alice, QStringLiteral("PeerMedia.setConfig"),
        { QStringLiteral("orghttp"), QStringLiteral("port"),
            QString::number(harness.server().port(QStringLiteral("http"))) });
    QVERIFY2(configured.isEmpty(), qPrintable(configured));

    // A text with a space, found as typed.
    const QString param = QStringLiteral("{\"param\":\"Acme Trading\"}");
    // Searching takes two calls: this one builds the query and returns it as a string, the next
    // one sends that string. The text has to survive both.
    const PeerReply query = alice.invoke(QStringLiteral("EkEnterprise.orgCrmSearchQuery"), { 0, 0, 20, param });
    QVERIFY2(query.ok(), qPrintable(query.describe()));
    EK_CALL(alice, "EkEnterprise.getOrgCrmSearchUserHttp", { query.result.toString() });
    const QJsonObject found = next(alice, "recvOrgCrmSearchUserInfo");
    // Search answers use their own codes, 100 for a hit and 101 for none, not the 0 that means
    // success in the other answers.
    QCOMPARE(found.value(QStringLiteral("result")).toInt(-1), 100);
    QCOMPARE(found.value(QStringLiteral("type")).toInt(-1), 0);
    QCOMPARE(found.value(QStringLiteral("searchjson"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("orgname"))
                 .toString(),
        QStringLiteral("Acme Trading Co."));

    // Quotes, an ampersand and a plus reach the service inside the text: it searches for the
    // whole text (none found), still for the asking account.
    const QString hostile = QStringLiteral("{\"param\":\"a \\\"b\\\" & c+d&EKID=10002\"}");
    // Once the JSON is read, the text is a "b" & c+d&EKID=10002. Split at its ampersands, it would
    // yield a separate EKID field with Bob's id, and a bare plus could turn into a space.
    const PeerReply second = alice.invoke(QStringLiteral("EkEnterprise.orgCrmSearchQuery"), { 0, 0, 20, hostile });
    EK_CALL(alice, "EkEnterprise.getOrgCrmSearchUserHttp", { second.result.toString() });
    const QJsonObject none = next(alice, "recvOrgCrmSearchUserInfo");
    QCOMPARE(none.value(QStringLiteral("result")).toInt(-1), 101);
    // With no hit the key is left out altogether, not sent as an empty list.
    QVERIFY(!none.contains(QStringLiteral("searchjson")));
    // The log shows what the service understood: the search ran for 10001, Alice's id, so the EKID
    // inside the text was treated as plain text.
    QVERIFY(
        harness.server().waitForLog(QRegularExpression(QStringLiteral("^searchcustomer ekid=10001 type=0 found=0$"))));
}

// The test class with its Q_OBJECT macro is defined in this source file and not in a header, so
// the generated moc code has to be included below, after the class.
EK_TEST_GUILESS_MAIN(TestOrgCrm)
#include "tst_orgcrm.moc"

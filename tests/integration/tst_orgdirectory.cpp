/*
 * Runs a development server and one to three peer processes and checks the organisation directory
 * end to end: downloads, edits, pictures, presence and log-in notices. Each test builds its own
 * Harness, logs its peers in through OrgSteps::logIn, invokes a method with EK_CALL and then waits
 * for the signal that carries the answer. Log-ins come first because the server pushes notices to
 * peers already connected. Absence of a push is checked with a wait of 0, placed after some later
 * answer has arrived. The helpers at the top build requests, predicates and comparable forms of
 * records.
 */
#include "ektest.h"
#include "testscene.h"
#include "harness.h"
#include "orgsteps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

// Goes to the server as the seed password and into the log-ins, so both sides must use this one
// constant.
const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAdmin = 10001; // zhangwei, the administrator
const quint32 kBob = 10002;
// Must name the same account as kAdmin: the tests log in by this name and then compare notices
// with the number. The same holds for Bob's pair.
const QString kAdminUserNo = QStringLiteral("zhangwei");
const QString kBobUserNo = QStringLiteral("wangfang");
// A multiple of the page limit of 200, since the download test wants every page full. The log
// pattern in that test spells out 1000, so it has to change along with this.
const int kEmployees = 1000;

// Only the download test asks for kEmployees; the others run with the default of 20.
QStringList serverArguments(int employees = 20)
{
    return { QStringLiteral("--seed-password"), kPassword, QStringLiteral("--employees"), QString::number(employees) };
}

// The keys every form of an employee record carries (the full download has no more).
const QStringList kRecordKeys = { QStringLiteral("ekid"), QStringLiteral("deptno"), QStringLiteral("userid"),
    QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("tel"), QStringLiteral("post"),
    QStringLiteral("usertype"), QStringLiteral("extra") };

// One employee record as a comparable line of its common keys.
QString recordLine(const QJsonObject &record)
{
    // Going through QVariant makes a number and its text equal, so an ekid of 10002 and one of
    // "10002" give the same line. A missing key adds an empty field, which keeps the later fields
    // in place.
    QStringList values;
    for (const QString &key : kRecordKeys)
        values.append(record.value(key).toVariant().toString());
    return values.join(QLatin1Char('|'));
}

// Keeps the order of the array, so comparing two results also compares the order of their records.
QStringList recordLines(const QJsonArray &records)
{
    QStringList lines;
    for (const QJsonValue &record : records)
        lines.append(recordLine(record.toObject()));
    return lines;
}

// Asks the server afresh on each call, which lets it be polled. JSON numbers are read as doubles,
// and a double holds every quint32 exactly. A reply without the list gives an empty array and so
// false.
bool loggedIn(DevServerProcess &server, quint32 ekid)
{
    for (const QJsonValue &login : server.control(QStringLiteral("logins")).value(QStringLiteral("logins")).toArray()) {
        if (login.toObject().value(QStringLiteral("ekid")).toDouble() == ekid)
            return true;
    }
    return false;
}

// Makes a predicate on the first argument of a signal. Key and value are captured by copy because
// the predicate outlives this call. The comparison is strict on type: a result of 0 matches
// neither the string "0" nor a missing key.
std::function<bool(const QJsonArray &)> with(const QString &key, const QJsonValue &value)
{
    return [key, value](const QJsonArray &args) { return args.at(0).toObject().value(key) == value; };
}

// Points the peer's organisation HTTP service at the stand-in's.
QString useHttpPort(PeerProcess &peer, quint16 port)
{
    // The return value is the failure text of the call, and the caller takes an empty one as
    // success. The port travels as a string.
    return OrgSteps::callFails(peer, QStringLiteral("PeerMedia.setConfig"),
        { QStringLiteral("orghttp"), QStringLiteral("port"), QString::number(port) });
}

// Pages count from 1. The limit of 200 is fixed here, and the page loop in the download test
// relies on it. For ekid 10001 and page 3 the text starts with TYPE=1&EKID=10001 and ends with
// PAGELIMIT=200&PAGE=3.
QString pageQuery(quint32 ekid, int page)
{
    return QStringLiteral("TYPE=1&EKID=%1&ORGID=%2&PAGELIMIT=200&PAGE=%3").arg(ekid).arg(OrgSteps::kOrgId).arg(page);
}

// The phone number doubles as the userid, so two employees made here need different phones. The
// ekid is sent as 0; the edit test checks that the pushed record carries a real one. Department 3
// is a default that a caller can overwrite.
QJsonObject newEmployee(const QString &phone, const QString &name)
{
    return { { QStringLiteral("orgid"), QString::number(OrgSteps::kOrgId) }, { QStringLiteral("edittype"), 0 },
        { QStringLiteral("ekid"), 0 }, { QStringLiteral("deptno"), QStringLiteral("3") },
        { QStringLiteral("userid"), phone }, { QStringLiteral("name"), name }, { QStringLiteral("phone"), phone },
        { QStringLiteral("tel"), QStringLiteral("010-5555") }, { QStringLiteral("post"), QStringLiteral("顾问") },
        { QStringLiteral("password"), QStringLiteral("first-pw") }, { QStringLiteral("usertype"), 1 },
        { QStringLiteral("extra"), QStringLiteral("0") },
        { QStringLiteral("email"), QStringLiteral("x@ekvo.example") } };
}

} // namespace

// Qt Test runs the private slots in the order declared here. None relies on an earlier one, as
// server and peers belong to a Harness local to each slot.
class TestOrgDirectory : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void tcpAndHttpDownloadsGiveTheSameDirectory();
    void editsOfAnAdministratorArePushedAndAMembersRefused();
    void pictureRoundTripsByteForByte();
    void presenceShowsTheColleaguesPlatform();
    void secondLogInOfAnAccountIsAnnounced();
};

// Fetches the same 1000 employees in three ways with a single peer, then compares them as text
// lines. Last come the switch to HTTP mode and a refused page.
void TestOrgDirectory::tcpAndHttpDownloadsGiveTheSameDirectory()
{
    Harness harness;
    QVERIFY2(harness.start(1, serverArguments(kEmployees)), qPrintable(harness.errorText()));
    PeerProcess &peer = harness.peer(0);
    // The default of -1 matters here and in the checks below: plain toInt() turns a missing result
    // into 0, which would pass for success.
    QCOMPARE(OrgSteps::logIn(peer, kAdminUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    // The port is known only once the server runs, so the peer is pointed at it here, before the
    // first getEmpHttp.
    const QString configured = useHttpPort(peer, harness.server().port(QStringLiteral("http")));
    QVERIFY2(configured.isEmpty(), qPrintable(configured));

    // The mode the stand-in gives by default: over the organisation command.
    EK_CALL(
        peer, "EkEnterprise.getDeptEmpCount", { QJsonObject { { QStringLiteral("orgid"), QStringLiteral("1001") } } });
    const QJsonObject count
        = OrgSteps::firstObject(peer.waitForSignal(QStringLiteral("EkEnterprise.recvDeptEmpCount")));
    QCOMPARE(count.value(QStringLiteral("result")).toInt(-1), 0);
    // A gettype of 0 goes with the default mode. The same call gives 1 near the end, after the
    // mode has been set to http.
    QCOMPARE(count.value(QStringLiteral("gettype")).toInt(-1), 0);

    // Over TCP: the changes since nothing, in batches.
    EK_CALL(peer, "EkEnterprise.getDeptEmp",
        { QJsonObject { { QStringLiteral("userid"), QStringLiteral("13800010001") },
            { QStringLiteral("deptno"), QString() }, { QStringLiteral("lastdate"), 0 } } });
    QJsonArray batched;
    // The number of batches is not assumed: the loop takes one recvEmp after another until 1000
    // records are there.
    while (batched.size() < kEmployees) {
        const QJsonObject batch = OrgSteps::firstObject(peer.waitForSignal(QStringLiteral("EkEnterprise.recvEmp")));
        QCOMPARE(batch.value(QStringLiteral("result")).toInt(-1), 0);
        const QJsonArray list = batch.value(QStringLiteral("emplist")).toArray();
        // An empty batch would bring the loop no nearer to its end, so it fails the test at once.
        QVERIFY(!list.isEmpty());
        for (const QJsonValue &record : list)
            batched.append(record);
    }
    // Catches too many records: a last batch that took the total from 990 to 1010 would also end
    // the loop.
    QCOMPARE(batched.size(), kEmployees);

    // Over TCP again: the full download, in pieces that split records.
    EK_CALL(peer, "EkEnterprise.getEmp",
        { QJsonObject {
            { QStringLiteral("orgid"), QStringLiteral("1001") }, { QStringLiteral("deptno"), QString() } } });
    const QJsonObject whole = OrgSteps::firstObject(peer.waitForSignal(QStringLiteral("EkEnterprise.recvEmpAll")));
    QCOMPARE(whole.value(QStringLiteral("result")).toInt(-1), 0);
    const QJsonArray full = whole.value(QStringLiteral("emplist")).toArray();
    // The pieces are joined before recvEmpAll, so only the server's log shows that there were
    // several. The pattern accepts 2 to 9 or two digits: pieces=4 and pieces=12 match, a lone
    // pieces=1 does not.
    QVERIFY(harness.server().waitForLog(
        QRegularExpression(QStringLiteral("^employees ekid=10001 dept= records=1000 pieces=([2-9]|\\d\\d)"))));

    // Over HTTP, page by page.
    QJsonArray paged;
    for (int page = 1; paged.size() < kEmployees; ++page) {
        // 1000 / 200 allows five pages. Asking for a sixth means that records are missing, and the
        // test stops there.
        QVERIFY(page <= kEmployees / 200);
        EK_CALL(peer, "EkEnterprise.getEmpHttp", { pageQuery(kAdmin, page) });
        // Batches and pages arrive under the same signal. The batches above carry result 0 and a
        // page carries 100, so the predicate picks out the page.
        const QJsonObject answer = OrgSteps::firstObject(
            peer.waitForSignal(QStringLiteral("EkEnterprise.recvEmp"), with(QStringLiteral("result"), 100)));
        const QJsonArray list = answer.value(QStringLiteral("emplist")).toArray();
        QCOMPARE(list.size(), 200);
        for (const QJsonValue &record : list)
            paged.append(record);
    }

    const QStringList viaHttp = recordLines(paged);
    // The set drops equal lines, so a size of 1000 proves that no page repeated a record of
    // another.
    QCOMPARE(QSet<QString>(viaHttp.begin(), viaHttp.end()).size(), kEmployees);
    // Compared unsorted: the full download and the pages must agree in order as well as in
    // content.
    QCOMPARE(recordLines(full), viaHttp);
    // The batches need only hold the same records, in whatever order, so both sides are sorted
    // before the comparison. Sorting works on a copy, leaving viaHttp as it came.
    QStringList viaBatches = recordLines(batched);
    QStringList sorted = viaHttp;
    std::sort(viaBatches.begin(), viaBatches.end());
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(viaBatches, sorted);
    // The change form and the HTTP entries also agree on what the full form lacks.
    for (const QJsonValue &record : paged) {
        QCOMPARE(record.toObject().value(QStringLiteral("edittype")).toInt(-1), 0);
        QVERIFY(!record.toObject().value(QStringLiteral("email")).toString().isEmpty());
    }

    // The stand-in names HTTP when told to; a page for an account not logged in is refused.
    QCOMPARE(harness.server()
                 .control(QStringLiteral("directory-mode http"))
                 .value(QStringLiteral("directoryMode"))
                 .toString(),
        QStringLiteral("http"));
    EK_CALL(
        peer, "EkEnterprise.getDeptEmpCount", { QJsonObject { { QStringLiteral("orgid"), QStringLiteral("1001") } } });
    QCOMPARE(OrgSteps::firstObject(peer.waitForSignal(QStringLiteral("EkEnterprise.recvDeptEmpCount")))
                 .value(QStringLiteral("gettype"))
                 .toInt(-1),
        1);
    // This peer is logged in as the administrator and Bob is not logged in at all, so his number
    // in the query brings 102 instead of 100.
    EK_CALL(peer, "EkEnterprise.getEmpHttp", { pageQuery(kBob, 1) });
    QVERIFY(peer.waitForSignal(QStringLiteral("EkEnterprise.recvEmp"), with(QStringLiteral("result"), 102)));
}

// Both peers log in before the first edit, so that Bob is there to receive the pushes. Every edit
// is sent and its result awaited before the next, which ties each result to its request.
void TestOrgDirectory::editsOfAnAdministratorArePushedAndAMembersRefused()
{
    Harness harness;
    QVERIFY2(harness.start(2, serverArguments()), qPrintable(harness.errorText()));
    PeerProcess &admin = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    QCOMPARE(OrgSteps::logIn(admin, kAdminUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(OrgSteps::logIn(bob, kBobUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);

    // A new department and a new employee in it: answered to the administrator, pushed to Bob.
    EK_CALL(admin, "EkEnterprise.editDept",
        { QJsonObject { { QStringLiteral("orgid"), QStringLiteral("1001") }, { QStringLiteral("edittype"), 0 },
            { QStringLiteral("parentno"), QStringLiteral("3") }, { QStringLiteral("deptno"), QStringLiteral("31") },
            { QStringLiteral("name"), QStringLiteral("渠道组") }, { QStringLiteral("extra"), QStringLiteral("9") } } });
    QVERIFY(admin.waitForSignal(QStringLiteral("EkEnterprise.editDeptResult"), with(QStringLiteral("result"), 0)));
    const QJsonObject department
        = OrgSteps::firstObject(bob.waitForSignal(QStringLiteral("EkEnterprise.recvDeptSingle")));
    QCOMPARE(department.value(QStringLiteral("deptno")).toString(), QStringLiteral("31"));
    QCOMPARE(department.value(QStringLiteral("parentno")).toString(), QStringLiteral("3"));
    QCOMPARE(department.value(QStringLiteral("name")).toString(), QStringLiteral("渠道组"));
    QCOMPARE(department.value(QStringLiteral("extra")).toString(), QStringLiteral("9"));
    QCOMPARE(department.value(QStringLiteral("edittype")).toInt(-1), 0);

    QJsonObject employee = newEmployee(QStringLiteral("13911110001"), QStringLiteral("赵新"));
    // Replaces the default department 3. Department 31 exists by now, since its edit was answered
    // above.
    employee.insert(QStringLiteral("deptno"), QStringLiteral("31"));
    EK_CALL(admin, "EkEnterprise.editEmp", { employee });
    QVERIFY(admin.waitForSignal(QStringLiteral("EkEnterprise.editEmpResult"), with(QStringLiteral("result"), 0)));
    const QJsonObject pushed = OrgSteps::firstObject(bob.waitForSignal(QStringLiteral("EkEnterprise.recvEmpSingle")));
    QCOMPARE(pushed.value(QStringLiteral("edittype")).toInt(-1), 0);
    QCOMPARE(pushed.value(QStringLiteral("orgid")).toString(), QStringLiteral("1001"));
    QCOMPARE(pushed.value(QStringLiteral("userid")).toString(), QStringLiteral("13911110001"));
    const QJsonObject record = pushed.value(QStringLiteral("emplist")).toArray().at(0).toObject();
    QCOMPARE(record.value(QStringLiteral("name")).toString(), QStringLiteral("赵新"));
    QCOMPARE(record.value(QStringLiteral("deptno")).toString(), QStringLiteral("31"));
    QCOMPARE(record.value(QStringLiteral("post")).toString(), QStringLiteral("顾问"));
    QCOMPARE(record.value(QStringLiteral("email")).toString(), QStringLiteral("x@ekvo.example"));
    // The request carried ekid 0, so a number above 0 was given by the server. Text that is no
    // number converts to 0 and fails too.
    QVERIFY(record.value(QStringLiteral("ekid")).toString().toUInt() > 0);

    // The same edit from a member: refused, nothing pushed, the directory as it was.
    EK_CALL(bob, "EkEnterprise.editEmp", { newEmployee(QStringLiteral("13911110002"), QStringLiteral("钱多")) });
    QVERIFY(bob.waitForSignal(QStringLiteral("EkEnterprise.editEmpResult"), with(QStringLiteral("result"), 1)));
    EK_CALL(bob, "EkEnterprise.editDept",
        { QJsonObject { { QStringLiteral("orgid"), QStringLiteral("1001") }, { QStringLiteral("edittype"), 2 },
            { QStringLiteral("deptno"), QStringLiteral("31") } } });
    QVERIFY(bob.waitForSignal(QStringLiteral("EkEnterprise.editDeptResult"), with(QStringLiteral("result"), 1)));
    // A round trip of the administrator after the refusals: a push (of them, or of its own edits)
    // would have come before its answer.
    EK_CALL(admin, "EkEnterprise.searchEnterpriseInfo",
        { QJsonObject { { QStringLiteral("search"), QStringLiteral("钱多") } } });
    const QJsonObject search
        = OrgSteps::firstObject(admin.waitForSignal(QStringLiteral("EkEnterprise.recvEnterpriseInfo")));
    // Finding nobody of that name shows that the refused edit left no record behind.
    QCOMPARE(search.value(QStringLiteral("count")).toInt(-1), 0);
    // A wait of 0 sees only what has already arrived, so these two checks must stay behind the
    // search answer.
    QVERIFY(!admin.waitForSignal(QStringLiteral("EkEnterprise.recvEmpSingle"), {}, 0));
    QVERIFY(!admin.waitForSignal(QStringLiteral("EkEnterprise.recvDeptSingle"), {}, 0));

    // A member sets no password without the old one; the administrator does.
    const QJsonObject reset { { QStringLiteral("orgid"), QStringLiteral("1001") },
        { QStringLiteral("userid"), kBobUserNo }, { QStringLiteral("oldpassword"), QString() },
        { QStringLiteral("password"), QStringLiteral("fresh-pw") } };
    // Both peers send the identical request with an empty old password, so only the sender makes
    // the difference. Bob is refused even though the account is his own.
    EK_CALL(bob, "EkEnterprise.changePassword", { reset });
    QVERIFY(bob.waitForSignal(QStringLiteral("EkEnterprise.changePasswordResult"), with(QStringLiteral("result"), 1)));
    EK_CALL(admin, "EkEnterprise.changePassword", { reset });
    QVERIFY(
        admin.waitForSignal(QStringLiteral("EkEnterprise.changePasswordResult"), with(QStringLiteral("result"), 0)));

    // A log-in by password that fails leaves the session's organisation and password alone: the
    // directory request, which carries them, still goes through.
    EK_CALL(admin, "EkEnterprise.loginEnterprise",
        { QJsonObject { { QStringLiteral("orgid"), QStringLiteral("1001") },
            { QStringLiteral("password"), QStringLiteral("wrong") } } });
    // The failure has to be seen before the next request goes out, or that request might run
    // before the log-in has been answered.
    QVERIFY(admin.waitForSignal(QStringLiteral("EkEnterprise.loginResult"), with(QStringLiteral("result"), 3)));
    EK_CALL(admin, "EkEnterprise.getDeptEmp",
        { QJsonObject {
            { QStringLiteral("userid"), QStringLiteral("13800010001") }, { QStringLiteral("lastdate"), 0 } } });
    // In the download test this call is followed through recvEmp; here its department part is
    // enough. Starting from lastdate 0, the list cannot rightly be empty.
    const QJsonObject batch = OrgSteps::firstObject(admin.waitForSignal(QStringLiteral("EkEnterprise.recvDept")));
    QCOMPARE(batch.value(QStringLiteral("result")).toInt(-1), 0);
    QVERIFY(!batch.value(QStringLiteral("deptlist")).toArray().isEmpty());
}

// Bob stores his own picture, the administrator hears of it and fetches it, and then Bob tries to
// store one for the administrator. The packids 5, 6 and 7 tell the three requests apart.
void TestOrgDirectory::pictureRoundTripsByteForByte()
{
    Harness harness;
    QVERIFY2(harness.start(2, serverArguments()), qPrintable(harness.errorText()));
    PeerProcess &bob = harness.peer(0);
    PeerProcess &admin = harness.peer(1);
    QCOMPARE(OrgSteps::logIn(bob, kBobUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(OrgSteps::logIn(admin, kAdminUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);

    // A PNG header, zero bytes, every byte value and an invalid UTF-8 run.
    QByteArray picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // 131 is odd, so any 256 steps in a row within one block give each byte value once: 0, 131, 6
    // and so on. Adding i / 256 shifts each block by one, so i = 256 gives 1 where i = 0 gave 0,
    // and a lost or swapped block would show.
    for (int i = 0; i < 12000; ++i)
        picture.append(char((i * 131 + i / 256) % 256));
    // JSON strings carry text, not raw bytes, so the picture travels as base64, which is plain
    // ASCII. The 12016 bytes become 16024 characters.
    const QString base64 = QString::fromLatin1(picture.toBase64());
    EK_CALL(bob, "PeerPictures.editEmpPic",
        { QJsonObject { { QStringLiteral("getekid"), QString::number(kBob) }, { QStringLiteral("type"), 0 },
              { QStringLiteral("packid"), 5 } },
            base64 });
    const QJsonObject stored
        = OrgSteps::firstObject(bob.waitForSignal(QStringLiteral("EkEnterprise.editEmpPicResult")));
    QCOMPARE(stored.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(stored.value(QStringLiteral("packid")).toInt(), 5);
    // The others hear that bob's record changed, and fetch his picture anew.
    const QJsonObject pushed = OrgSteps::firstObject(admin.waitForSignal(QStringLiteral("EkEnterprise.recvEmpSingle")));
    QCOMPARE(pushed.value(QStringLiteral("edittype")).toInt(-1), 1);
    QCOMPARE(pushed.value(QStringLiteral("orgid")).toString(), QStringLiteral("1001"));
    QCOMPARE(pushed.value(QStringLiteral("emplist")).toArray().at(0).toObject().value(QStringLiteral("ekid")).toVariant().toString(),
        QString::number(kBob));
    // The peer that stored the picture gets the result but no push about its own change.
    QVERIFY(!bob.waitForSignal(QStringLiteral("EkEnterprise.recvEmpSingle"), {}, 0));

    EK_CALL(admin, "EkEnterprise.getEmpPic",
        { QJsonObject { { QStringLiteral("getekid"), QString::number(kBob) }, { QStringLiteral("type"), 0 },
            { QStringLiteral("packid"), 6 } } });
    const auto fetched = admin.waitForSignal(QStringLiteral("PeerPictures.recvEmpPic"));
    // Checked first because the lines below dereference it.
    QVERIFY(fetched);
    QCOMPARE(fetched->at(0).toObject().value(QStringLiteral("packid")).toInt(), 6);
    QCOMPARE(fetched->at(0).toObject().value(QStringLiteral("getekid")).toInt(), int(kBob));
    // Compares the decoded bytes rather than the base64 text, zero bytes included.
    QCOMPARE(QByteArray::fromBase64(fetched->at(1).toString().toLatin1()), picture);

    // Someone else's picture is the administrator's to set, not a member's.
    EK_CALL(bob, "PeerPictures.editEmpPic",
        { QJsonObject { { QStringLiteral("getekid"), QString::number(kAdmin) }, { QStringLiteral("type"), 0 },
              { QStringLiteral("packid"), 7 } },
            base64 });
    const QJsonObject refused = OrgSteps::firstObject(
        bob.waitForSignal(QStringLiteral("EkEnterprise.editEmpPicResult"), with(QStringLiteral("packid"), 7)));
    QCOMPARE(refused.value(QStringLiteral("result")).toInt(-1), 1);
    EK_CALL(admin, "EkEnterprise.getEmpPicList",
        { QJsonObject { { QStringLiteral("type"), 1 }, { QStringLiteral("lastdate"), QStringLiteral("0") } } });
    const QJsonObject list = OrgSteps::firstObject(admin.waitForSignal(QStringLiteral("EkEnterprise.recvEmpPicList")));
    // Had the refused store been kept, 10001 would be listed too. The cast to double is needed
    // because QJsonValue has no constructor for unsigned numbers and the call would be ambiguous.
    QCOMPARE(list.value(QStringLiteral("ekidlist")).toArray(), (QJsonArray { double(kBob) }));
    QVERIFY(!list.value(QStringLiteral("lastdate")).toString().isEmpty());
    // The refused store, answered before this list, told nobody.
    QVERIFY(!admin.waitForSignal(QStringLiteral("EkEnterprise.recvEmpSingle"), {}, 0));
}

// Asks for Bob's state in two ways while he is connected, then once more after his process has
// stopped. Employee 10003 never logs in and serves as the colleague who is off line.
void TestOrgDirectory::presenceShowsTheColleaguesPlatform()
{
    Harness harness;
    QVERIFY2(harness.start(2, serverArguments()), qPrintable(harness.errorText()));
    PeerProcess &admin = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    QCOMPARE(OrgSteps::logIn(admin, kAdminUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(OrgSteps::logIn(bob, kBobUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    // The device check below holds only if this returns the id under which Bob's client logged in.
    const QString bobDevice = bob.invoke(QStringLiteral("DataManager.createUuid")).result.toString();

    // Bob's clients: one desktop client.
    EK_CALL(
        admin, "EkEnterprise.getEmpState", { QJsonObject { { QStringLiteral("getekid"), QString::number(kBob) } } });
    // One getEmpState brings two signals: this one with the platforms, and recvEmpState with the
    // devices.
    const auto platforms = admin.waitForSignal(QStringLiteral("EkEnterprise.sigOnlinePlatform"));
    QVERIFY(platforms);
    QCOMPARE(platforms->at(0).toString(), QString::number(kBob));
    QCOMPARE(platforms->at(1).toArray(), (QJsonArray { 1 }));
    const QJsonObject state = OrgSteps::firstObject(admin.waitForSignal(QStringLiteral("EkEnterprise.recvEmpState")));
    // The device list is JSON text inside a string field, so it is parsed a second time. Text that
    // does not parse ends as an empty list and fails the size check.
    const QJsonArray devices = QJsonDocument::fromJson(state.value(QStringLiteral("json")).toString().toUtf8())
                                   .object()
                                   .value(QStringLiteral("uuidlist"))
                                   .toArray();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.at(0).toObject().value(QStringLiteral("uuid")).toString(), bobDevice);

    // The state of a page of colleagues, with the platform of each client.
    const QJsonArray page { QJsonObject { { QStringLiteral("ekid"), double(kBob) } },
        QJsonObject { { QStringLiteral("ekid"), 10003 } } };
    // The outer array is the argument list. Wrapping the page in a QJsonValue makes it one
    // argument, so that it is not taken for the list itself.
    EK_CALL(admin, "EkEnterprise.getUserStatus", QJsonArray { QJsonValue(page) });
    // The reply (type 0), not the notice of Bob's log-in (type 1).
    const auto isReply = [](const QJsonArray &args) {
        const QByteArray json = args.at(0).toObject().value(QStringLiteral("json")).toString().toUtf8();
        return QJsonDocument::fromJson(json).object().value(QStringLiteral("type")).toInt(-1) == 0;
    };
    const QJsonObject status
        = OrgSteps::firstObject(admin.waitForSignal(QStringLiteral("EkEnterprise.statOnlineResult"), isReply));
    QCOMPARE(status.value(QStringLiteral("orgid")).toInt(), int(OrgSteps::kOrgId));
    const QJsonArray users = QJsonDocument::fromJson(status.value(QStringLiteral("json")).toString().toUtf8())
                                 .object()
                                 .value(QStringLiteral("userlist"))
                                 .toArray();
    QCOMPARE(users.size(), 2);
    // The answer keeps the order of the request: Bob at 0, employee 10003 at 1. Status 0 means on
    // line and 1 off line.
    const QJsonObject bobState = users.at(0).toObject();
    QCOMPARE(bobState.value(QStringLiteral("ekid")).toDouble(), double(kBob));
    QCOMPARE(bobState.value(QStringLiteral("status")).toInt(-1), 0);
    // The same client that sigOnlinePlatform lists as the number 1 appears here as the string
    // "54".
    QCOMPARE(bobState.value(QStringLiteral("statussub"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("platform"))
                 .toString(),
        QStringLiteral("54"));
    QCOMPARE(users.at(1).toObject().value(QStringLiteral("status")).toInt(-1), 1);

    // Once Bob is gone, he is off line.
    QVERIFY(bob.stop());
    // The peer's end and the server's notice of it are separate events. Asking before the log-in
    // has left the server's list could still show Bob on line.
    QVERIFY(EkTest::waitUntil([&] { return !loggedIn(harness.server(), kBob); }, PeerProcess::kWaitMs));
    EK_CALL(
        admin, "EkEnterprise.getEmpState", { QJsonObject { { QStringLiteral("getekid"), QString::number(kBob) } } });
    const auto none = admin.waitForSignal(QStringLiteral("EkEnterprise.sigOnlinePlatform"));
    QVERIFY(none);
    QCOMPARE(none->at(1).toArray(), QJsonArray());
}

// One account logs in on two devices while another account looks on. The first device must be
// logged in before the second, or there would be nobody to announce it to.
void TestOrgDirectory::secondLogInOfAnAccountIsAnnounced()
{
    Harness harness;
    QVERIFY2(harness.start(2, serverArguments()), qPrintable(harness.errorText()));
    PeerProcess &first = harness.peer(0);
    PeerProcess &bystander = harness.peer(1);
    QCOMPARE(OrgSteps::logIn(first, kAdminUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(OrgSteps::logIn(bystander, kBobUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);

    // The third peer is added only now, after the other two have logged in. A null pointer means
    // that it did not start.
    PeerProcess *second = harness.addPeer();
    QVERIFY2(second, qPrintable(harness.errorText()));
    QCOMPARE(OrgSteps::logIn(*second, kAdminUserNo, kPassword).value(QStringLiteral("result")).toInt(-1), 0);
    const QString secondDevice = second->invoke(QStringLiteral("DataManager.createUuid")).result.toString();
    // Two empty ids would compare equal below, so an empty one is ruled out here.
    QVERIFY(!secondDevice.isEmpty());

    const QJsonObject online
        = OrgSteps::firstObject(first.waitForSignal(QStringLiteral("EkEnterprise.recvOnOffNotice")));
    // An edittype of 0 announces a log-in; 1, further down, announces that the device has gone.
    QCOMPARE(online.value(QStringLiteral("edittype")).toInt(-1), 0);
    QCOMPARE(online.value(QStringLiteral("ekid")).toString(), QString::number(kAdmin));
    QCOMPARE(online.value(QStringLiteral("orgid")).toString(), QString::number(OrgSteps::kOrgId));
    QCOMPARE(online.value(QStringLiteral("uuid")).toString(), secondDevice);
    QCOMPARE(online.value(QStringLiteral("platform")).toString(), QStringLiteral("54"));
    // The new device is told nothing of itself; other accounts nothing at all.
    QVERIFY(!second->waitForSignal(QStringLiteral("EkEnterprise.recvOnOffNotice"), {}, 0));

    QVERIFY(second->stop());
    // The predicate waits for the notice of leaving, and the uuid shows that it is about the
    // second device.
    const QJsonObject offline = OrgSteps::firstObject(
        first.waitForSignal(QStringLiteral("EkEnterprise.recvOnOffNotice"), with(QStringLiteral("edittype"), 1)));
    QCOMPARE(offline.value(QStringLiteral("uuid")).toString(), secondDevice);
    // The bystander's notices are looked at only here, at the end, so this covers both the log-in
    // and the departure.
    QVERIFY(!bystander.waitForSignal(QStringLiteral("EkEnterprise.recvOnOffNotice"), {}, 0));
}

// The moc file has to be included after this because the Q_OBJECT class is defined in a .cpp and
// not in a header.
EK_TEST_GUILESS_MAIN(TestOrgDirectory)
#include "tst_orgdirectory.moc"

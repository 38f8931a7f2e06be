/*
 * Checks the byte layout of the directory packets (command 87) in both directions: requests built
 * from QVariantMaps are compared with exact bytes, and hand-built answers and pushes go through
 * the dispatcher's parse() to be compared with the maps its signals carry. The builders in the
 * anonymous namespace write records and wrap them in a download piece, a batch or a push. The
 * tests share one dispatcher and one session, set up in initTestCase(), so signals are counted
 * with a fresh spy and log lines as a difference from an earlier count. Download pieces are
 * collected between parse() calls, which is why those tests call getDept() or getEmp() first.
 */
#include "ektest.h"
#include "heapblocks.h"
#include "ekwirewriter.h"
#include "organisationtestsupport.h"
#include "protocol_e_editdept.h"
#include "protocol_e_editemp.h"
#include "protocol_e_getdept.h"
#include "protocol_e_getdeptemp.h"
#include "protocol_e_getdeptempcount.h"
#include "protocol_e_getemp.h"
#include "protocol_e_getempinfo.h"
#include "protocol_e_searchenterpriseinfo.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;
using namespace OrganisationTestSupport;

namespace {

// One department as the service sends it. The edit type byte is written only for editType >= 0,
// because records of a full download lack it while those of a changed-since batch have it between
// the user count and the extra text. With parent "", number "1", name "a", no users, no extra and
// no edit type the record is 1 + 2 + 2 + 4 + 4 = 13 bytes; the cuts in the download tests count on
// that.
QByteArray departmentRecord(const QByteArray &parent, const QByteArray &number, const QByteArray &name, qint32 users,
    const QByteArray &extra, int editType = -1)
{
    EkWireWriter record;
    record.text8(parent).text8(number).text8(name).i32(users);
    if (editType >= 0)
        record.u8(quint8(editType));
    return record.text32(extra).packet();
}

// One employee up to and including the user type byte, with department, phone, telephone, post and
// user type fixed. The tail differs by packet: a full download ends with a 32-bit length and the
// extra text, a batch with an edit type byte, a 32-bit length and JSON. The caller has to pass the
// tail that fits the sub-command.
QByteArray employeeRecord(quint32 ekid, const QByteArray &userId, const QByteArray &name, const QByteArray &tail)
{
    return EkWireWriter()
        .u32(ekid)
        .text8("2")
        .text8(userId)
        .text8(name)
        .text8("138")
        .text8("010")
        .text8("dev")
        .u8(1)
        .bytes(tail)
        .packet();
}

// The map expected for employeeRecord(), with the same fixed values; change both together. The
// account number is text, and an account of 0 on the wire is expected as an empty text. Keys that
// come from the tail, such as "extra" or "edittype", are left for the caller to insert, since
// QCOMPARE on maps also fails on a missing key.
QVariantMap employeeMap(const QString &ekid, const QString &userId, const QString &name)
{
    return { { QStringLiteral("ekid"), ekid }, { QStringLiteral("deptno"), "2" }, { QStringLiteral("userid"), userId },
        { QStringLiteral("name"), name }, { QStringLiteral("phone"), "138" }, { QStringLiteral("tel"), "010" },
        { QStringLiteral("post"), "dev" }, { QStringLiteral("usertype"), 1 } };
}

// [87][ekid][sub][0][orgid 7][version 3][total][piece count][record bytes]
QByteArray piece(quint8 sub, qint32 total, quint8 count, const QByteArray &records)
{
    // The fixed part is 1 + 4 + 1 + 1 + 4 + 4 + 4 + 1 = 20 bytes, so the piece count is the byte
    // at index 19. The total covers the whole download and the count only this piece; neither is
    // checked against the records here, which lets tests send contradicting values.
    return EkWireWriter().u8(87).u32(1001).u8(sub).u8(0).i32(7).i32(3).i32(total).u8(count).bytes(records).packet();
}

// [87][ekid][sub][0][orgid 7][version 3][lastdate][extra t32][4][count][records]
QByteArray batch(quint8 sub, quint8 count, const QByteArray &records, const QByteArray &extra = QByteArray())
{
    // The extra text's length starts at byte 1 + 4 + 1 + 1 + 4 + 4 + 8 = 23. With no extra text
    // the count byte is at 31, and each byte of extra text moves it one further.
    return EkWireWriter()
        .u8(87)
        .u32(1001)
        .u8(sub)
        .u8(0)
        .i32(7)
        .i32(3)
        .f64(43000.25)
        .text32(extra)
        .i32(0)
        .u8(count)
        .bytes(records)
        .packet();
}

// Sub-command 16 with edit type 1 and organisation 7, 11 bytes before the texts. The account
// number is ffffffff so that a signed read would show up as -1. Unlike in employeeRecord(), the
// texts start with the user id and the department number follows it.
QByteArray employeePushPacket(const QByteArray &texts, const QByteArray &tail)
{
    return hex("57 ffffffff 10 01 07000000") + texts + tail;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase(), and pairs a
// slot with the one of the same name ending in _data, whose rows it runs one by one. Renaming one
// of a pair without the other leaves the test without its rows.
class TestDirectoryPackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Requests: golden bytes.
    void downloadRequests();
    void countRequest();
    void detailsRequest();
    void searchRequest();
    void departmentDeleteRequest();
    void employeeRequest();
    void newEmployeeNeedsAPassword_data();
    void newEmployeeNeedsAPassword();

    // Full downloads in pieces.
    void fullDownloadInOnePiece();
    void recordSplitAcrossPiecesIsJoined();
    void failureBetweenPiecesIsReportedAtOnce();
    void emptyDownload();
    void malformedDownloads_data();
    void malformedDownloads();
    void newRequestDropsCollectedPieces();

    // Changed-since batches.
    void departmentBatch();
    void employeeBatch();
    void employeeBatchHoldsItsTextsInAFewBlocks();
    void failureResults_data();
    void failureResults();
    void malformedBatches_data();
    void malformedBatches();

    // Counts, details, search, edits.
    void countAnswers_data();
    void countAnswers();
    void detailsAnswers();
    void searchAnswer();
    void editAnswers();

    // Pushes.
    void employeePush();
    void departmentPush_data();
    void departmentPush();
    void deviceNotice();
    void pushesCutShort_data();
    void pushesCutShort();
};

void TestDirectoryPackets::initTestCase()
{
    // QVERIFY returns from the function on failure, so the session is not touched without a
    // dispatcher.
    QVERIFY(dispatcher());
    // 300 is 0x012c, the "2c010000" in the expected requests. Organisation 7 and password "pw"
    // appear in them too, so changing a value here means changing those bytes.
    data()->user.update([](EkUser &user) { user.setEkid(300); });
    data()->orgIdText = QStringLiteral("7");
    data()->orgPassword = QStringLiteral("pw");
}

void TestDirectoryPackets::downloadRequests()
{
    // The organisation in the map is 5 and the session's is 7, so the expected bytes show which of
    // the two a request takes.
    const QVariantMap map { { QStringLiteral("orgid"), "5" }, { QStringLiteral("deptno"), "12" },
        { QStringLiteral("extra"), "x" }, { QStringLiteral("usernotype"), 3 },
        { QStringLiteral("userid"), "13800010001" }, { QStringLiteral("lastdate"), 43000.5 } };
    // The 32-bit length after the sub-command counts what follows it. Here that is 4 for the
    // organisation, 4 for the extra length and 1 for "x", which makes 9.
    QCOMPARE(Protocol_E_getDept::deptAllRequest(map), hex("57 2c010000 06 09000000 05000000 01000000") + "x");
    // The department number goes as text with a length byte, not as a number: 4 + 3 + 4 + 1 = 12
    // bytes.
    QCOMPARE(Protocol_E_getEmp::empAllRequest(map), hex("57 2c010000 07 0c000000 05000000 02") + "12" + i32(1) + "x");
    // The session's password and organisation; a map "orgid" is not used.
    QCOMPARE(Protocol_E_getDeptEmp::deptEmpRequest(map),
        hex("57 2c010000 0e 24000000 03 0b") + "13800010001" + hex("02") + "pw" + hex("07000000 02") + "12"
            + EkWireWriter().f64(43000.5).packet() + i32(1) + "x");
    // A missing department number is one zero length byte.
    QCOMPARE(Protocol_E_getEmp::empAllRequest({}), hex("57 2c010000 07 09000000 00000000 00 00000000"));
}

void TestDirectoryPackets::countRequest()
{
    // The organisation comes from the map here, 5 and not the session's 7, and a missing extra
    // text still sends its four length bytes.
    QCOMPARE(Protocol_E_getDeptEmpCount::deptEmpCountRequest({ { QStringLiteral("orgid"), "5" } }),
        hex("57 2C010000 28 08000000 05000000 00000000"));
}

void TestDirectoryPackets::detailsRequest()
{
    // The organisation 9 in the map is not used; the session's 7 is sent. The account 10002 is
    // 0x2712 and is accepted as text here and as a number below.
    QCOMPARE(Protocol_E_getEmpInfo::empInfoRequest(
                 { { QStringLiteral("getekid"), "10002" }, { QStringLiteral("orgid"), 9 } }),
        hex("57 2c010000 29 0c000000 07000000 12270000 00000000"));
    // Lengths count UTF-8 bytes, not characters: "é" is one character and two bytes, so the text
    // length is 2 and the body 4 + 4 + 4 + 2 = 14.
    QCOMPARE(
        Protocol_E_getEmpInfo::empInfoRequest({ { QStringLiteral("getekid"), 10002 }, { QStringLiteral("ex"), "é" } }),
        hex("57 2c010000 29 0e000000 07000000 12270000 02000000 c3a9"));
}

void TestDirectoryPackets::searchRequest()
{
    // The JSON is sent in its indented form, line breaks included, so the spaces are part of the
    // expected bytes. Its 23 bytes are 0x17, and the body is 4 + 2 + 23 = 29 or 0x1d.
    const QByteArray ab = "{\n    \"search\": \"ab\"\n}\n";
    QCOMPARE(ab.size(), 23);
    QCOMPARE(Protocol_E_searchEnterpriseInfo::searchRequest({ { QStringLiteral("search"), "ab" } }),
        hex("57 2c010000 1b 1d000000 07000000 1700") + ab);
    // An empty text sends the empty object, not an empty member.
    QCOMPARE(Protocol_E_searchEnterpriseInfo::searchRequest({ { QStringLiteral("search"), QString() } }),
        hex("57 2c010000 1b 0a000000 07000000 0400") + "{\n}\n");
    // A text whose JSON is beyond the 16-bit length is not sent.
    QVERIFY(Protocol_E_searchEnterpriseInfo::searchRequest({ { QStringLiteral("search"), QString(70000, 'a') } })
                .isEmpty());
}

void TestDirectoryPackets::departmentDeleteRequest()
{
    // The number "01" is text and keeps its leading zero as bytes 30 31. Texts missing from the
    // map are sent as a zero length and not left out, since the fields are told apart by position
    // alone; the body is still 1 + 4 + 1 + 3 + 1 + 4 = 14 bytes.
    const QVariantMap map { { QStringLiteral("orgid"), 5 }, { QStringLiteral("edittype"), 2 },
        { QStringLiteral("deptno"), "01" } };
    QCOMPARE(
        Protocol_E_editDept::editDeptRequest(map), hex("57 2C010000 04 0E000000 02 05000000 00 02 3031 00 00000000"));
}

void TestDirectoryPackets::employeeRequest()
{
    // The map has both "extra" and "order" with different values on purpose: the JSON member
    // "order" is taken from "extra" as the number 12, and the 99 goes nowhere.
    const QVariantMap map { { QStringLiteral("ekid"), 10002 }, { QStringLiteral("orgid"), 7 },
        { QStringLiteral("edittype"), 1 }, { QStringLiteral("deptno"), "2" }, { QStringLiteral("userid"), "u" },
        { QStringLiteral("name"), "Li" }, { QStringLiteral("phone"), "138" }, { QStringLiteral("post"), "dev" },
        { QStringLiteral("usertype"), 1 }, { QStringLiteral("email"), "a@b" }, { QStringLiteral("extra"), "12" },
        { QStringLiteral("order"), 99 } };
    // Address and company are not in the map and are sent as empty members. The members stand in
    // alphabetical order and the number is not quoted; the comparison is byte for byte.
    const QByteArray json = "{\n    \"address\": \"\",\n    \"company\": \"\",\n    \"email\": \"a@b\",\n"
                            "    \"order\": 12\n}\n";
    // The two zero bytes after "138" are texts the map does not have. The post follows them, then
    // the user type as a single byte, and then the JSON behind a 32-bit length.
    const QByteArray body = hex("01 07000000 01") + "2" + hex("01") + "u" + hex("02") + "Li" + hex("03") + "138"
        + hex("00 00 03") + "dev" + hex("01") + i32(json.size()) + json;
    // The header carries the edited employee's account number, not the sender's.
    QCOMPARE(Protocol_E_editEmp::editEmpRequest(map), hex("57 12270000 05") + i32(body.size()) + body);
    // Without "ekid" the header carries 0; a deletion needs no password.
    const QByteArray deletion = Protocol_E_editEmp::editEmpRequest(
        { { QStringLiteral("orgid"), 7 }, { QStringLiteral("edittype"), 2 }, { QStringLiteral("userid"), "u" } });
    QCOMPARE(deletion.left(6), hex("57 00000000 05"));
    // Without "extra" the order is sent as 0, not left out.
    QVERIFY(deletion.endsWith("\"order\": 0\n}\n"));
}

void TestDirectoryPackets::newEmployeeNeedsAPassword_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<bool>("sent");
    // An account of 0 together with edit type 0 means a new employee, and only that combination is
    // refused without a password. The rows below change one value each to show where the rule
    // ends: a password, a known account or another edit type lets the request through.
    const QVariantMap add { { QStringLiteral("orgid"), 7 }, { QStringLiteral("edittype"), 0 },
        { QStringLiteral("ekid"), 0 }, { QStringLiteral("userid"), "139" }, { QStringLiteral("phone"), "139" } };
    QTest::newRow("new, no password") << add << false;
    QVariantMap noEditType = add;
    // A missing edit type reads as 0, so the map counts as an add and the password rule applies to
    // it as well.
    noEditType.remove(QStringLiteral("edittype"));
    QTest::newRow("no edit type is an add") << noEditType << false;
    QVariantMap withPassword = add;
    withPassword.insert(QStringLiteral("password"), "123456");
    QTest::newRow("new with a password") << withPassword << true;
    // A changed mobile number is a delete and an add that keeps the account.
    QVariantMap keepsAccount = add;
    keepsAccount.insert(QStringLiteral("ekid"), 10002);
    QTest::newRow("re-added account") << keepsAccount << true;
    QVariantMap change = add;
    change.insert(QStringLiteral("edittype"), 1);
    QTest::newRow("change without a password") << change << true;
}

void TestDirectoryPackets::newEmployeeNeedsAPassword()
{
    QFETCH(QVariantMap, map);
    QFETCH(bool, sent);
    // The log keeps the lines of earlier rows, so the test compares with the count from before the
    // call. A refusal has to add exactly one line, and a request that is sent none.
    const int refusals = logText().count(QStringLiteral("a new employee needs a password"));
    // A refused request shows as an empty packet, the only sign the caller gets from the builder
    // itself.
    QCOMPARE(!Protocol_E_editEmp::editEmpRequest(map).isEmpty(), sent);
    QCOMPARE(logText().count(QStringLiteral("a new employee needs a password")), refusals + (sent ? 0 : 1));

    // Through the dispatcher the refusal is answered later, as the service's failure would be.
    QSignalSpy result(dispatcher(), &Protocol_Enterprise::editEmpResult);
    dispatcher()->editEmp(map);
    // The signal must not come from inside editEmp(), or a caller that connects or updates its
    // state after the call would miss it or be entered again. It arrives once wait() runs the
    // event loop, with result 1 and no other key.
    QCOMPARE(result.count(), 0);
    if (!sent) {
        QVERIFY(result.wait(2000));
        QCOMPARE(result.at(0).at(0).toMap(), (QVariantMap { { QStringLiteral("result"), 1 } }));
    }
}

void TestDirectoryPackets::fullDownloadInOnePiece()
{
    // The second department names the first as its parent, and has no users and no extra text, so
    // a zero count and an empty text are seen to arrive as values and not as missing keys.
    const QByteArray records
        = departmentRecord("", "1", "总经办", 2, "e1") + departmentRecord("1", "2", "研发部", 0, "");
    const QVariantList list {
        QVariantMap { { QStringLiteral("parentno"), QString() }, { QStringLiteral("deptno"), "1" },
            { QStringLiteral("name"), QStringLiteral("总经办") }, { QStringLiteral("usercount"), 2 },
            { QStringLiteral("extra"), "e1" } },
        QVariantMap { { QStringLiteral("parentno"), "1" }, { QStringLiteral("deptno"), "2" },
            { QStringLiteral("name"), QStringLiteral("研发部") }, { QStringLiteral("usercount"), 0 },
            { QStringLiteral("extra"), QString() } },
    };
    dispatcher()->getDept(QVariantMap { { QStringLiteral("orgid"), 7 } });
    // Total and piece count are both 2, so this single piece completes the download and the signal
    // comes out of the one parse() call. The departments keep the order of the wire.
    QCOMPARE(emitted(&Protocol_Enterprise::recvDeptAll, piece(6, 2, 2, records)).toMap(),
        (QVariantMap { { QStringLiteral("orgid"), 7 }, { QStringLiteral("version"), 3 },
            { QStringLiteral("deptlist"), list }, { QStringLiteral("result"), 0 } }));
}

void TestDirectoryPackets::recordSplitAcrossPiecesIsJoined()
{
    // Three employees in three pieces; the second record begins in the first piece and ends in
    // the second, its name cut in the middle of a character.
    const QByteArray first = employeeRecord(10001, "zhangwei", "张伟", i32(0));
    const QByteArray second = employeeRecord(0, "wangfang", "王芳", i32(2) + "e2");
    const QByteArray third = employeeRecord(3000000001u, "lina", "李娜", i32(0));
    // The cut is 21 bytes into the second record. Its name takes bytes 16 to 21, three for each
    // character, so the first piece ends after two of the three bytes of 芳. Decoding texts piece
    // by piece would garble that name; the bytes have to be joined first.
    const int cut = first.size() + 4 + 2 + 1 + 9 + 1 + 4; // inside the second name
    const QByteArray all = first + second + third;
    QSignalSpy spy(dispatcher(), &Protocol_Enterprise::recvEmpAll);
    dispatcher()->getEmp(QVariantMap { { QStringLiteral("orgid"), 7 }, { QStringLiteral("deptno"), "2" } });
    QVERIFY(dispatcher()->parse(piece(7, 3, 1, all.left(cut))));
    // The length of the third record, 35 bytes, is used only as a handy piece size. The second
    // record has 41 - 21 = 20 bytes left, so this piece also takes the first 15 bytes of the third
    // record, and the last piece brings the other 20.
    QVERIFY(dispatcher()->parse(piece(7, 3, 1, all.mid(cut, third.size()))));
    // Two of three records are counted by now, so nothing may be reported yet. The pieces' counts,
    // 1 + 1 + 1, reach the total only with the last one.
    QCOMPARE(spy.count(), 0);
    QVERIFY(dispatcher()->parse(piece(7, 3, 1, all.mid(cut + third.size()))));
    QCOMPARE(spy.count(), 1);
    // The accounts cover three cases: an ordinary one, 0, which becomes an empty text, and
    // 3000000001, which is above the signed 32-bit range and would come out negative if read as
    // signed.
    QVariantMap zhang = employeeMap("10001", "zhangwei", QStringLiteral("张伟"));
    zhang.insert(QStringLiteral("extra"), QString());
    QVariantMap wang = employeeMap(QString(), "wangfang", QStringLiteral("王芳"));
    wang.insert(QStringLiteral("extra"), "e2");
    QVariantMap li = employeeMap("3000000001", "lina", QStringLiteral("李娜"));
    li.insert(QStringLiteral("extra"), QString());
    QCOMPARE(spy.at(0).at(0).toMap().value(QStringLiteral("emplist")).toList(), (QVariantList { zhang, wang, li }));
}

void TestDirectoryPackets::failureBetweenPiecesIsReportedAtOnce()
{
    // Each record is 13 bytes. The first piece has 5 of them, up to the end of the name, so the
    // second piece starts in the middle of a record, at the user count.
    const QByteArray records = departmentRecord("", "1", "a", 0, "") + departmentRecord("", "2", "b", 0, "");
    QSignalSpy spy(dispatcher(), &Protocol_Enterprise::recvDeptAll);
    dispatcher()->getDept(QVariantMap());
    QVERIFY(dispatcher()->parse(piece(6, 2, 1, records.left(5))));
    // A failure answer ends at its result byte: no organisation, no version and no counts. It is
    // reported with "result" as the only key.
    QVERIFY(dispatcher()->parse(hex("57 2c010000 06 03")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toMap(), (QVariantMap { { QStringLiteral("result"), 3 } }));
    // The failure does not discard what was collected. The remaining 21 bytes complete both
    // records and bring the count to 1 + 1 = 2, so the download still finishes. Only a new request
    // drops collected pieces.
    QVERIFY(dispatcher()->parse(piece(6, 2, 1, records.mid(5))));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toMap().value(QStringLiteral("deptlist")).toList().size(), 2);
}

void TestDirectoryPackets::emptyDownload()
{
    dispatcher()->getDept(QVariantMap());
    // Total 0 is reached by a piece with count 0, so the answer comes at once with an empty list.
    // Waiting for a first record would leave the caller without an answer.
    QCOMPARE(emitted(&Protocol_Enterprise::recvDeptAll, piece(6, 0, 0, QByteArray())).toMap(),
        (QVariantMap { { QStringLiteral("orgid"), 7 }, { QStringLiteral("version"), 3 },
            { QStringLiteral("deptlist"), QVariantList() }, { QStringLiteral("result"), 0 } }));
}

void TestDirectoryPackets::malformedDownloads_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    // The rows use this 13-byte record with total and count set to contradict it. A cut to 2 bytes
    // leaves the empty parent and the length byte of the number, whose text is then missing.
    const QByteArray record = departmentRecord("", "1", "a", 0, "");
    QTest::newRow("no result byte") << QList<QByteArray> { hex("57 2c010000 06") };
    QTest::newRow("no piece count") << QList<QByteArray> { piece(6, 1, 1, record).left(19) };
    QTest::newRow("record cut inside a length byte") << QList<QByteArray> { piece(6, 1, 1, record.left(2)) };
    QTest::newRow("count above the records there") << QList<QByteArray> { piece(6, 3, 3, record) };
    QTest::newRow("count of 255 in a tiny piece") << QList<QByteArray> { piece(6, 255, 255, hex("00")) };
    QTest::newRow("negative extra length")
        << QList<QByteArray> { piece(6, 1, 1, EkWireWriter().text8("").text8("1").text8("a").i32(0).i32(-4).packet()) };
    // The last two rows break the counting and not the records: a total of -1, and pieces that
    // count 1 + 2 = 3 records against a total of 2. In the latter the first piece is well formed,
    // and the error line belongs to the second.
    QTest::newRow("negative total") << QList<QByteArray> { piece(6, -1, 0, QByteArray()) };
    QTest::newRow("pieces beyond the total")
        << QList<QByteArray> { piece(6, 2, 1, record), piece(6, 2, 2, record + record) };
}

void TestDirectoryPackets::malformedDownloads()
{
    QFETCH(QList<QByteArray>, pieces);
    QSignalSpy spy(dispatcher(), &Protocol_Enterprise::recvDeptAll);
    dispatcher()->getDept(QVariantMap());
    // Taken after getDept() and before the pieces, so only lines logged while parsing are
    // compared.
    const int malformed = logText().count(QStringLiteral("protocol:87"));
    for (const QByteArray &packet : pieces)
        QVERIFY(dispatcher()->parse(packet));
    // parse() returns true even for a malformed packet, so its result does not tell a good
    // download from a bad one. What does is the missing signal together with exactly one error
    // line, however many pieces the row has.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(logText().count(QStringLiteral("protocol:87")), malformed + 1);
    // Nothing is left behind: a fresh download completes.
    dispatcher()->getDept(QVariantMap());
    QVERIFY(dispatcher()->parse(piece(6, 1, 1, departmentRecord("", "9", "z", 0, ""))));
    QCOMPARE(spy.count(), 1);
}

void TestDirectoryPackets::newRequestDropsCollectedPieces()
{
    // Had the 4 bytes and the count of 1 survived the second request, the next piece would bring
    // the count to 2 against a total of 1, and its record would be read from the wrong place.
    const QByteArray record = departmentRecord("", "1", "a", 0, "");
    QSignalSpy spy(dispatcher(), &Protocol_Enterprise::recvDeptAll);
    dispatcher()->getDept(QVariantMap());
    QVERIFY(dispatcher()->parse(piece(6, 2, 1, record.left(4))));
    dispatcher()->getDept(QVariantMap());
    QVERIFY(dispatcher()->parse(piece(6, 1, 1, record)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toMap().value(QStringLiteral("deptlist")).toList().size(), 1);
}

void TestDirectoryPackets::departmentBatch()
{
    // The edit type 0 of the first record is still written as a byte, since only a negative value
    // leaves it out. The second record has edit type 2, so a reader that skips the byte would take
    // it for part of the extra length.
    const QByteArray records
        = departmentRecord("", "1", "总经办", 2, "e", 0) + departmentRecord("1", "4", "x", 0, "", 2);
    // No request is made first: a batch is complete in itself and is reported as soon as it is
    // parsed, unlike the pieces of a full download.
    const QVariantMap answer = emitted(&Protocol_Enterprise::recvDept, batch(14, 2, records, "abcde")).toMap();
    QCOMPARE(answer.value(QStringLiteral("orgid")), QVariant(7));
    QCOMPARE(answer.value(QStringLiteral("version")), QVariant(3));
    QCOMPARE(answer.value(QStringLiteral("lastdate")), QVariant(43000.25));
    QCOMPARE(answer.value(QStringLiteral("extra")), QVariant(QStringLiteral("abcde")));
    QCOMPARE(answer.value(QStringLiteral("count")), QVariant(2));
    QCOMPARE(answer.value(QStringLiteral("result")), QVariant(0));
    const QVariantList list = answer.value(QStringLiteral("deptlist")).toList();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(1).toMap(),
        (QVariantMap { { QStringLiteral("parentno"), "1" }, { QStringLiteral("deptno"), "4" },
            { QStringLiteral("name"), "x" }, { QStringLiteral("usercount"), 0 }, { QStringLiteral("edittype"), 2 },
            { QStringLiteral("extra"), QString() } }));
    // A batch of nothing.
    QCOMPARE(emitted(&Protocol_Enterprise::recvDept, batch(14, 0, QByteArray()))
                 .toMap()
                 .value(QStringLiteral("deptlist"))
                 .toList(),
        QVariantList());
}

void TestDirectoryPackets::employeeBatch()
{
    // The JSON covers three cases besides the plain texts: a number where a text belongs
    // ("email"), which becomes an empty text, "order", which leaves as the text "extra", and a
    // member "x" without a counterpart, which is dropped.
    const QByteArray json
        = "{\"address\":\"Rd 1\",\"email\":5,\"order\":12,\"company\":\"C\",\"signed\":\"hi\",\"x\":1}";
    // The first employee has edit type 1 and the JSON, the second edit type 0 and a JSON length of
    // 0. Without JSON the keys are still there, with empty texts and "extra" as "0".
    const QByteArray records = employeeRecord(10001, "zw", "张伟", hex("01") + i32(json.size()) + json)
        + employeeRecord(0, "wf", "王\0芳", hex("00") + i32(0));
    QSignalSpy departments(dispatcher(), &Protocol_Enterprise::recvDept);
    const QVariantList list = emitted(&Protocol_Enterprise::recvEmp, batch(15, 2, records))
                                  .toMap()
                                  .value(QStringLiteral("emplist"))
                                  .toList();
    // Sub-commands 14 and 15 share a batch layout but not a signal; an employee batch must not
    // leave as a department batch too.
    QCOMPARE(departments.count(), 0);
    QVariantMap zhang = employeeMap("10001", "zw", QStringLiteral("张伟"));
    zhang.insert(QStringLiteral("edittype"), 1);
    zhang.insert(QStringLiteral("address"), "Rd 1");
    zhang.insert(QStringLiteral("email"), QString());
    zhang.insert(QStringLiteral("extra"), "12");
    zhang.insert(QStringLiteral("company"), "C");
    zhang.insert(QStringLiteral("signed"), "hi");
    // The name stops at its zero byte; the next field is read after all of its bytes.
    QVariantMap wang = employeeMap(QString(), "wf", QStringLiteral("王"));
    wang.insert(QStringLiteral("edittype"), 0);
    for (const char *key : { "address", "email", "company", "signed" })
        wang.insert(QLatin1String(key), QString());
    wang.insert(QStringLiteral("extra"), "0");
    QCOMPARE(list, (QVariantList { zhang, wang }));
}

// A download brings its employees in batches of up to 255; their texts are held in a few blocks
// however many records a batch has (a dozen blocks a record made a fresh process page-fault through
// every page of the download on the thread that reads them).
void TestDirectoryPackets::employeeBatchHoldsItsTextsInAFewBlocks()
{
    // Where the heap's blocks cannot be counted the comparison below would mean nothing, so the
    // test is skipped and does not pass on zeros.
    if (!HeapBlocks::counted())
        QSKIP("the heap's blocks are counted by the sanitizer's allocator here");
    const QByteArray json
        = "{\"address\":\"Rd 1\",\"email\":\"a@b.c\",\"order\":12,\"company\":\"C\",\"signed\":\"hi\"}";
    QVariantList lastRecords;
    // Returns how many more blocks are held after one batch of the given size than before it. The
    // count must fit the one-byte field, so 255 is the largest.
    const auto blocksOfBatch = [&](int count) {
        QByteArray records;
        for (int i = 0; i < count; ++i) {
            records += employeeRecord(
                quint32(20000 + i), "u" + QByteArray::number(i), "张伟", hex("00") + i32(json.size()) + json);
        }
        const QByteArray packet = batch(15, quint8(count), records);
        // The spy keeps a copy of the signal's argument, so the answer is still alive when the
        // blocks are counted. It is created before the first reading, like the packet, so that
        // neither counts as part of the answer.
        QSignalSpy spy(dispatcher(), &Protocol_Enterprise::recvEmp);
        const long before = HeapBlocks::held();
        dispatcher()->parse(packet);
        const long held = HeapBlocks::held() - before;
        // Read after the measurement, because looking into the list and its maps may allocate
        // blocks of its own. A list of the wrong size is noted as an invalid value, which fails
        // the comparisons below.
        const QVariantList list = spy.value(0).value(0).toMap().value(QStringLiteral("emplist")).toList();
        lastRecords << (list.size() == count ? list.last() : QVariant());
        return held;
    };
    const long few = blocksOfBatch(25);
    const long many = blocksOfBatch(250);
    // The last of 250 employees has index 249, hence account 20249 and user id "u249". Checking
    // its content keeps the block count honest: a batch that was not read at all would hold few
    // blocks as well.
    QVariantMap last = employeeMap("20249", "u249", QStringLiteral("张伟"));
    last.insert(QStringLiteral("edittype"), 0);
    last.insert(QStringLiteral("address"), "Rd 1");
    last.insert(QStringLiteral("email"), "a@b.c");
    last.insert(QStringLiteral("extra"), "12");
    last.insert(QStringLiteral("company"), "C");
    last.insert(QStringLiteral("signed"), "hi");
    QCOMPARE(lastRecords.value(1).toMap(), last);
    QCOMPARE(lastRecords.value(0).toMap().value(QStringLiteral("userid")), QVariant("u24"));
    // The larger batch has 225 more employees and may hold fewer than 25 blocks more. A single
    // block per record would already miss the limit by far, while the difference cancels what a
    // batch costs regardless of its size.
    QVERIFY2(many - few < 25, qPrintable(QStringLiteral("blocks held: %1 for 25 employees, %2 for 250").arg(few).arg(many)));
}

void TestDirectoryPackets::failureResults_data()
{
    QTest::addColumn<int>("subCommand");
    for (int sub : { 6, 7, 14, 15 })
        QTest::newRow(qPrintable(QString::number(sub))) << sub;
}

void TestDirectoryPackets::failureResults()
{
    QFETCH(int, subCommand);
    QSignalSpy deptAll(dispatcher(), &Protocol_Enterprise::recvDeptAll);
    QSignalSpy empAll(dispatcher(), &Protocol_Enterprise::recvEmpAll);
    QSignalSpy dept(dispatcher(), &Protocol_Enterprise::recvDept);
    QSignalSpy emp(dispatcher(), &Protocol_Enterprise::recvEmp);
    // The four bytes after result 3 are surplus. They must neither become an "orgid" key nor count
    // as an error.
    QVERIFY(dispatcher()->parse(EkWireWriter().u8(87).u32(1).u8(quint8(subCommand)).u8(3).i32(7).packet()));
    // The sum over the four spies shows that the answer left exactly once; the choice below then
    // shows that it left through the signal belonging to its sub-command.
    QCOMPARE(deptAll.count() + empAll.count() + dept.count() + emp.count(), 1);
    QSignalSpy &spy = subCommand == 6 ? deptAll : subCommand == 7 ? empAll : subCommand == 14 ? dept : emp;
    QCOMPARE(spy.at(0).at(0).toMap(), (QVariantMap { { QStringLiteral("result"), 3 } }));
}

void TestDirectoryPackets::malformedBatches_data()
{
    QTest::addColumn<QByteArray>("packet");
    const QByteArray records = employeeRecord(1, "a", "b", hex("00") + i32(0));
    // The cuts run from 36, where the count byte is missing, to 60, where all but the edit type of
    // the record is there. The record is 4 + 2 + 2 + 2 + 4 + 4 + 4 + 1 = 23 bytes up to that byte,
    // so a change to employeeRecord() moves the upper end.
    const QByteArray full = batch(15, 1, records, "abcde");
    // With an extra text of 5 bytes the count byte is at 36 and the first record at 37; the
    // record's last single byte, its edit type, at 37 + 23.
    for (int cut = 36; cut <= 37 + 23; ++cut)
        QTest::newRow(qPrintable(QStringLiteral("cut at %1").arg(cut))) << full.left(cut);
    // The first 23 bytes end just before the extra text's length, which is then replaced by -1.
    QTest::newRow("negative extra length") << batch(15, 0, QByteArray()).left(23) + i32(-1) + i32(0) + hex("00");
    QTest::newRow("count beyond the records") << batch(14, 5, departmentRecord("", "1", "a", 0, "", 0));
    // In a batch a JSON length of -1 makes the packet malformed. In an employee push the same
    // value is accepted and takes the rest of the packet, so the two cannot share one rule.
    QTest::newRow("negative JSON length") << batch(15, 1, employeeRecord(1, "a", "b", hex("00") + i32(-1)));
}

void TestDirectoryPackets::malformedBatches()
{
    QFETCH(QByteArray, packet);
    // The rows mix sub-commands 14 and 15, so both signals are watched; one bad record means that
    // no part of the batch is reported.
    QSignalSpy dept(dispatcher(), &Protocol_Enterprise::recvDept);
    QSignalSpy emp(dispatcher(), &Protocol_Enterprise::recvEmp);
    const int malformed = malformedLines();
    QVERIFY(dispatcher()->parse(packet));
    QCOMPARE(dept.count() + emp.count(), 0);
    QCOMPARE(malformedLines(), malformed + 1);
}

void TestDirectoryPackets::countAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("HTTP mode") << hex("57 2c010000 28 00 07000000")
            + EkWireWriter().text16("{\"getguid\":1,\"gettype\":2}").packet()
                               << QVariantMap { { QStringLiteral("result"), 0 }, { QStringLiteral("orgid"), 7 },
                                      { QStringLiteral("getguid"), 1 }, { QStringLiteral("gettype"), 2 } };
    // With a JSON length of 0 the two JSON keys are absent, whereas JSON that is there but does
    // not parse gives both with the value 0. A receiver can tell the two cases apart only by
    // looking for the keys.
    QTest::newRow("no JSON") << hex("57 2c010000 28 00 07000000 0000")
                             << QVariantMap { { QStringLiteral("result"), 0 }, { QStringLiteral("orgid"), 7 } };
    QTest::newRow("JSON that does not parse")
        << hex("57 2c010000 28 00 07000000 0300") + "{\"g"
        << QVariantMap { { QStringLiteral("result"), 0 }, { QStringLiteral("orgid"), 7 },
               { QStringLiteral("getguid"), 0 }, { QStringLiteral("gettype"), 0 } };
    // On a failure the organisation is in the packet but not in the map, which holds the result
    // alone.
    QTest::newRow("failure, bytes after it")
        << hex("57 2c010000 28 02 07000000 0000") << QVariantMap { { QStringLiteral("result"), 2 } };
}

void TestDirectoryPackets::countAnswers()
{
    QFETCH(QByteArray, packet);
    QFETCH(QVariantMap, expected);
    QCOMPARE(emitted(&Protocol_Enterprise::recvDeptEmpCount, packet).toMap(), expected);
}

void TestDirectoryPackets::detailsAnswers()
{
    // The number is above the signed 32-bit range. The JSON's "ekid" is the employee asked for and
    // leaves as "getekid", because "ekid" in the map is the account of the packet header, 0x3e9 or
    // 1001.
    const QByteArray json = "{\"ekid\":3000000001,\"deptno\":\"2\",\"name\":\"Li\",\"userid\":\"u\",\"job\":\"dev\","
                            "\"usertype\":1,\"order\":4,\"email\":\"e\"}";
    const QVariantMap found = emitted(
        &Protocol_Enterprise::recvEmpInfo, hex("57 e9030000 29 07000000 00") + EkWireWriter().text16(json).packet())
                                  .toMap();
    // The members missing from the JSON, here phone, telephone, address and company, are expected
    // as empty texts. "job" keeps its name in this answer, while the search answer turns it into
    // "post".
    const QVariantMap expected { { QStringLiteral("ekid"), 1001u }, { QStringLiteral("orgid"), 7 },
        { QStringLiteral("result"), 0 }, { QStringLiteral("getekid"), qlonglong(3000000001) },
        { QStringLiteral("deptno"), "2" }, { QStringLiteral("name"), "Li" }, { QStringLiteral("userid"), "u" },
        { QStringLiteral("phone"), QString() }, { QStringLiteral("tel"), QString() }, { QStringLiteral("job"), "dev" },
        { QStringLiteral("usertype"), 1 }, { QStringLiteral("address"), QString() }, { QStringLiteral("email"), "e" },
        { QStringLiteral("order"), 4 }, { QStringLiteral("company"), QString() } };
    QCOMPARE(found, expected);
    // 11 bytes, result 0: no employee keys; 10 bytes: nothing, one error line.
    QCOMPARE(emitted(&Protocol_Enterprise::recvEmpInfo, hex("57 e9030000 29 07000000 00")).toMap(),
        (QVariantMap {
            { QStringLiteral("ekid"), 1001u }, { QStringLiteral("orgid"), 7 }, { QStringLiteral("result"), 0 } }));
    // The result byte is the eleventh, after 1 + 4 + 1 + 4 bytes. With 10 bytes there is no result
    // to report, so no signal may come.
    const int malformed = malformedLines();
    QVERIFY(!emitted(&Protocol_Enterprise::recvEmpInfo, hex("57 e9030000 29 07000000")).isValid());
    QCOMPARE(malformedLines(), malformed + 1);
}

void TestDirectoryPackets::searchAnswer()
{
    // The list holds a bare 5 between two objects. It is not skipped but gives a record with
    // default values, so the answer keeps three entries and their positions.
    const QByteArray json = "{\"allcount\":3,\"userlist\":[{\"ekid\":0,\"job\":\"dev\",\"order\":3,\"name\":\"A\"},"
                            "5,{\"ekid\":10002,\"usertype\":1,\"signed\":\"s\",\"edittype\":2}]}";
    // Created before the packet is parsed, since both signals come out of the same parse() call.
    QSignalSpy employees(dispatcher(), &Protocol_Enterprise::recvEmp);
    const QVariantMap found = emitted(
        &Protocol_Enterprise::recvEnterpriseInfo, hex("57 e9030000 1b 07000000") + EkWireWriter().text16(json).packet())
                                  .toMap();
    // The same map leaves as recvEmp too.
    QCOMPARE(employees.count(), 1);
    QCOMPARE(employees.at(0).at(0).toMap(), found);
    QCOMPARE(found.value(QStringLiteral("type")), QVariant(QStringLiteral("search")));
    // The JSON has no result member; 100 is what marks a search answer that carries JSON.
    QCOMPARE(found.value(QStringLiteral("result")), QVariant(100));
    QCOMPARE(found.value(QStringLiteral("count")), QVariant(3));
    const QVariantList list = found.value(QStringLiteral("emplist")).toList();
    QCOMPARE(list.size(), 3);
    // An account of 0 is the text "0" here, not the empty text that batches give. "job" leaves as
    // "post" and "order" as "extra".
    const QVariantMap first { { QStringLiteral("ekid"), "0" }, { QStringLiteral("deptno"), QString() },
        { QStringLiteral("userid"), QString() }, { QStringLiteral("name"), "A" },
        { QStringLiteral("phone"), QString() }, { QStringLiteral("tel"), QString() }, { QStringLiteral("post"), "dev" },
        { QStringLiteral("usertype"), 0 }, { QStringLiteral("address"), QString() },
        { QStringLiteral("email"), QString() }, { QStringLiteral("company"), QString() },
        { QStringLiteral("extra"), "3" } };
    QCOMPARE(list.at(0).toMap(), first);
    QCOMPARE(list.at(1).toMap().value(QStringLiteral("ekid")), QVariant("0"));
    QCOMPARE(list.at(2).toMap().value(QStringLiteral("ekid")), QVariant("10002"));
    // These two members are in the JSON of the third employee, but a search record does not pass
    // them on, although employee batches have both keys.
    QVERIFY(!list.at(2).toMap().contains(QStringLiteral("signed")));
    QVERIFY(!list.at(2).toMap().contains(QStringLiteral("edittype")));
    // No JSON: the header and "type" only.
    QCOMPARE(emitted(&Protocol_Enterprise::recvEnterpriseInfo, hex("57 e9030000 1b 07000000")).toMap(),
        (QVariantMap {
            { QStringLiteral("ekid"), 1001u }, { QStringLiteral("orgid"), 7 }, { QStringLiteral("type"), "search" } }));
}

void TestDirectoryPackets::editAnswers()
{
    // With a result other than 0 the map has no organisation and no version; with 0 it has both.
    QCOMPARE(emitted(&Protocol_Enterprise::editEmpResult, hex("57 e9030000 05 03")).toMap(),
        (QVariantMap { { QStringLiteral("result"), 3 } }));
    QCOMPARE(emitted(&Protocol_Enterprise::editEmpResult, hex("57 e9030000 05 00 07000000 09000000")).toMap(),
        (QVariantMap {
            { QStringLiteral("result"), 0 }, { QStringLiteral("orgid"), 7 }, { QStringLiteral("version"), 9 } }));
    // Cut after the result byte: zeros.
    QCOMPARE(emitted(&Protocol_Enterprise::editDeptResult, hex("57 e9030000 04 00 07")).toMap(),
        (QVariantMap {
            { QStringLiteral("result"), 0 }, { QStringLiteral("orgid"), 7 }, { QStringLiteral("version"), 0 } }));
    const int malformed = malformedLines();
    QVERIFY(!emitted(&Protocol_Enterprise::editDeptResult, hex("57 e9030000 04")).isValid());
    QCOMPARE(malformedLines(), malformed + 1);
}

void TestDirectoryPackets::employeePush()
{
    // The texts in order are user id, department, name, phone, telephone and post, each behind one
    // length byte. The user type comes after them, in the tail.
    const QByteArray texts = hex("05") + "13800" + hex("01") + "2" + hex("02") + "Li" + hex("00 00 03") + "dev";
    const QByteArray json = "{\"order\":12,\"company\":5,\"email\":\"e\"}";
    const QVariantMap push
        = emitted(&Protocol_Enterprise::recvEmpSingle, employeePushPacket(texts, hex("02") + i32(json.size()) + json))
              .toMap();
    // The account number is read unsigned, as everywhere else.
    const QVariantMap record { { QStringLiteral("ekid"), "4294967295" }, { QStringLiteral("edittype"), 1 },
        { QStringLiteral("userid"), "13800" }, { QStringLiteral("deptno"), "2" }, { QStringLiteral("name"), "Li" },
        { QStringLiteral("phone"), QString() }, { QStringLiteral("tel"), QString() }, { QStringLiteral("post"), "dev" },
        { QStringLiteral("usertype"), 2 }, { QStringLiteral("address"), QString() }, { QStringLiteral("email"), "e" },
        { QStringLiteral("extra"), "12" }, { QStringLiteral("company"), QString() },
        { QStringLiteral("signed"), QString() } };
    // Account, edit type and user id stand both in the outer map and in the one employee record.
    // The organisation is text here, whereas downloads and batches give it as a number.
    QCOMPARE(push,
        (QVariantMap { { QStringLiteral("ekid"), "4294967295" }, { QStringLiteral("edittype"), 1 },
            { QStringLiteral("orgid"), "7" }, { QStringLiteral("userid"), "13800" },
            { QStringLiteral("emplist"), QVariantList { record } } }));
    // Six empty texts, user type 2, JSON length 0.
    const QVariantMap empty
        = emitted(&Protocol_Enterprise::recvEmpSingle, employeePushPacket(QByteArray(6, '\0'), hex("02 00000000")))
              .toMap();
    const QVariantMap emptyRecord = empty.value(QStringLiteral("emplist")).toList().value(0).toMap();
    QCOMPARE(emptyRecord.value(QStringLiteral("usertype")), QVariant(2));
    QCOMPARE(emptyRecord.value(QStringLiteral("extra")), QVariant("0"));
    QCOMPARE(emptyRecord.value(QStringLiteral("name")), QVariant(QString()));
    // A JSON length with its top bit set takes the rest.
    const QVariantMap rest = emitted(&Protocol_Enterprise::recvEmpSingle,
        employeePushPacket(QByteArray(6, '\0'), hex("02") + i32(-1) + "{\"order\":7}"))
                                 .toMap();
    QCOMPARE(
        rest.value(QStringLiteral("emplist")).toList().value(0).toMap().value(QStringLiteral("extra")), QVariant("7"));
}

void TestDirectoryPackets::departmentPush_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariantMap>("expected");
    // An empty expected map stands for no signal at all. These three rows are dropped silently, so
    // a push without usable JSON is not an error in the log.
    QTest::newRow("no JSON") << QByteArray() << QVariantMap();
    QTest::newRow("empty object") << QByteArray("{}") << QVariantMap();
    QTest::newRow("not JSON") << QByteArray("{\"deptno\"") << QVariantMap();
    const QVariantMap base { { QStringLiteral("ekid"), "1001" }, { QStringLiteral("orgid"), "7" },
        { QStringLiteral("parentno"), QString() }, { QStringLiteral("name"), QString() },
        { QStringLiteral("extra"), "0" } };
    QVariantMap twelve = base;
    twelve.insert(QStringLiteral("deptno"), "12");
    twelve.insert(QStringLiteral("edittype"), 2);
    QTest::newRow("number and edit type") << QByteArray("{\"deptno\":\"12\",\"edittype\":2}") << twelve;
    // An edit type sent as text is not converted: "2" gives 0, not 2.
    QVariantMap textType = twelve;
    textType.insert(QStringLiteral("edittype"), 0);
    QTest::newRow("edit type as text") << QByteArray("{\"deptno\":\"12\",\"edittype\":\"2\"}") << textType;
}

void TestDirectoryPackets::departmentPush()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariantMap, expected);
    const int malformed = malformedLines();
    const QVariant push = emitted(
        &Protocol_Enterprise::recvDeptSingle, hex("57 e9030000 15 07000000") + EkWireWriter().text16(json).packet());
    QCOMPARE(push.toMap(), expected);
    // toMap() of an invalid QVariant is an empty map too, so this line is needed to tell a push
    // that did not come from one with an empty map.
    QCOMPARE(push.isValid(), !expected.isEmpty());
    QCOMPARE(malformedLines(), malformed);
}

void TestDirectoryPackets::deviceNotice()
{
    // The sub-command is 0x19 or 25. The empty name takes only its zero length byte, and the
    // platform stays text although it consists of digits.
    const QByteArray packet = hex("57 e9030000 19 01 07000000 02") + "A1" + hex("00 02") + "54";
    QCOMPARE(emitted(&Protocol_Enterprise::recvOnOffNotice, packet).toMap(),
        (QVariantMap { { QStringLiteral("ekid"), "1001" }, { QStringLiteral("edittype"), 1 },
            { QStringLiteral("orgid"), "7" }, { QStringLiteral("uuid"), "A1" }, { QStringLiteral("name"), QString() },
            { QStringLiteral("platform"), "54" } }));
}

void TestDirectoryPackets::pushesCutShort_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("needed");
    const QByteArray texts = hex("01") + "u" + hex("01") + "2" + hex("01") + "n" + hex("00 00 01") + "p";
    // The user type byte is the last single byte.
    QTest::newRow("16") << employeePushPacket(texts, hex("01") + i32(2) + "{}") << 11 + texts.size() + 1;
    // The 16 bytes needed reach up to the length byte of the platform. Its text may be cut, so 16
    // and 17 of the 18 bytes are reported as well.
    QTest::newRow("25") << hex("57 e9030000 19 01 07000000 02") + "A1" + hex("00 02") + "54" << 16;
}

void TestDirectoryPackets::pushesCutShort()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, needed);
    // Six bytes are the command, the account and the sub-command, the least that can be told apart
    // as a push. From there on the packet is tried at each length up to the whole.
    for (int length = 6; length <= packet.size(); ++length) {
        // New spies for each length, so that the counts start from zero and a signal from a longer
        // packet cannot stand in for a shorter one.
        QSignalSpy employee(dispatcher(), &Protocol_Enterprise::recvEmpSingle);
        QSignalSpy device(dispatcher(), &Protocol_Enterprise::recvOnOffNotice);
        const int malformed = malformedLines();
        QVERIFY(dispatcher()->parse(packet.left(length)));
        const bool reported = length >= needed;
        // Signal and error line exclude each other: from the needed length on there is one signal
        // and no line, below it one line and no signal. The message names the length, which the
        // loop would otherwise hide.
        QVERIFY2(employee.count() + device.count() == (reported ? 1 : 0), qPrintable(QString::number(length)));
        QCOMPARE(malformedLines(), malformed + (reported ? 0 : 1));
    }
}

// The class with Q_OBJECT is defined in this source and not in a header, so the moc output has to
// be included here, after the class is complete.
EK_TEST_GUILESS_MAIN(TestDirectoryPackets)
#include "tst_directorypackets.moc"

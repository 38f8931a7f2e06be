/*
 * Compares organisation packets that begin with 87 with hand-written bytes: the calendar
 * (sub-codes 56 and 57), system notices (58), signatures (59) and notices from other devices (61).
 * Request tests call the static builders and look at the bytes they return; answer tests build a
 * packet, hand it to the shared dispatcher's parse() and read the signals through QSignalSpy. Both
 * directions share session state in DataManager, which initTestCase() fills before the other tests
 * run. Cut and overlong packets have rows of their own, because the tolerance differs from one
 * sub-code to the next.
 */
#include "ektest.h"
#include "ekwirewriter.h"
#include "organisationtestsupport.h"
#include "protocol_e_calendar.h"
#include "protocol_e_signed.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;

namespace {

// Appears as 11270000 in the expected bytes, since 10001 is 0x2711 and integers travel low byte
// first. A new value here needs new hex texts below.
const quint32 kOwnEkid = 10001;

using OrganisationTestSupport::dispatcher;
using OrganisationTestSupport::hex;
using OrganisationTestSupport::i32;
using OrganisationTestSupport::logText;

// Two bytes, low byte first, for the length in front of the JSON. The cast drops higher bits, so
// 65536 would come out as 0; the sizes passed here stay far below that.
QByteArray le16(int value)
{
    return EkWireWriter().u16(quint16(value)).packet();
}

// [87][ekid][sub][orgid][result][J u16][JSON], with J given apart.
QByteArray calendarReply(quint8 sub, const QByteArray &json, int declared, quint8 result = 0)
{
    // The header takes 13 bytes, with the result byte at offset 10 and the length at 11. So
    // left(11) ends a reply right after its result, and left(10) just before it. The length is
    // independent of the JSON's real size, which lets a row declare more or less than it sends.
    return EkWireWriter().u8(87).u32(kOwnEkid).u8(sub).i32(7).u8(result).u16(quint16(declared)).bytes(json).packet();
}

// [87][ekid][sub][orgid][J u16][JSON]: the pushes.
QByteArray push(quint8 sub, const QByteArray &json, int declared)
{
    // Without a result byte the header takes 12 bytes and the length sits at offset 10. So
    // left(11) cuts the length in half, and left(6) leaves just the 87, the ekid and the sub-code.
    return EkWireWriter().u8(87).u32(kOwnEkid).u8(sub).i32(7).u16(quint16(declared)).bytes(json).packet();
}

// The maps of one signal of the dispatcher raised by one packet.
template <typename Signal> QList<QVariantMap> emitted(Signal signal, const QByteArray &packet)
{
    // The spy must exist before parse(), as it records only later emissions. No event loop runs
    // here, so the signal has to be raised within the call itself.
    QSignalSpy spy(dispatcher(), signal);
    dispatcher()->parse(packet);
    QList<QVariantMap> maps;
    // qAsConst keeps the loop from detaching the spy, which is itself a list. Each emission gives
    // one map, so comparing with a one-entry list also catches a signal raised twice, and an empty
    // list means that none was raised.
    for (const QList<QVariant> &arguments : qAsConst(spy))
        maps << arguments.at(0).toMap();
    return maps;
}

} // namespace

// Qt Test runs the slots in the order of their declaration and calls a slot once for each row of
// the _data slot that shares its name. Because the session outlives a single test, a slot that
// changes it has to put the old value back.
class TestOrgNoticePackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void calendarGetRequest();
    void calendarManageRequest();
    void calendarPieces_data();
    void calendarPieces();
    void calendarRequestRefusesJsonBeyondItsLength();
    void calendarReplies_data();
    void calendarReplies();
    void calendarRepliesThatEmitNothing_data();
    void calendarRepliesThatEmitNothing();

    void systemNotices_data();
    void systemNotices();

    void signatureRequest_data();
    void signatureRequest();
    void signatureTooLongIsRefused();
    void signatureAnswers_data();
    void signatureAnswers();

    void otherDeviceNotices_data();
    void otherDeviceNotices();
};

void TestOrgNoticePackets::initTestCase()
{
    // When this fails, Qt Test skips the remaining slots, so they can use dispatcher() without a
    // check of their own.
    QVERIFY(dispatcher());
    DataManager::getInstance()->user.update([](EkUser &user) { user.setEkid(kOwnEkid); });
    // Held as text but sent as a number: 81000001 is 0x04d3f641, hence 41f6d304 in the expected
    // requests. The replies built above carry organisation 7 instead, so a 7 in an expected map
    // can only come from the packet.
    DataManager::getInstance()->orgIdText = QStringLiteral("81000001");
}

// Offsets that the calendar request tests rely on: length at 6, organisation at 10, ekid at 14,
// JSON length at 18, JSON at 20. The length counts what follows it, 4 + 4 + 2 bytes and the JSON,
// which makes 10 + J.
void TestOrgNoticePackets::calendarGetRequest()
{
    // The map below holds none of these members, so this is also the text of the defaults, with an
    // empty "startdate" when no "lastdate" is given.
    const QByteArray json = "{\n"
                            "    \"gettype\": 0,\n"
                            "    \"id\": 0,\n"
                            "    \"limit\": 20,\n"
                            "    \"startdate\": \"\"\n"
                            "}\n";
    // [87][ekid][57][10 + J][orgid][ekid][J][JSON]; the map's own "orgid" is not sent.
    QCOMPARE(Protocol_E_calendar::getRequest(QVariantMap { { QStringLiteral("orgid"), QStringLiteral("999") } }),
        hex("57 11270000 39") + i32(10 + json.size()) + hex("41f6d304 11270000") + le16(json.size()) + json);
    // The key changes on the way: "lastdate" in the map is sent as "startdate".
    const QByteArray since = Protocol_E_calendar::getRequest(
        QVariantMap { { QStringLiteral("lastdate"), QStringLiteral("2024-01-02 03:04:05") } });
    QVERIFY(since.contains("\"startdate\": \"2024-01-02 03:04:05\"\n"));

    // No numeric organisation in the session: 0.
    DataManager::getInstance()->orgIdText = QStringLiteral("acme");
    QCOMPARE(Protocol_E_calendar::getRequest(QVariantMap()).mid(10, 4), hex("00000000"));
    // Restored because the session is shared: the change and signature requests tested later
    // expect 41f6d304 again.
    DataManager::getInstance()->orgIdText = QStringLiteral("81000001");
}

void TestOrgNoticePackets::calendarManageRequest()
{
    // Two keys are renamed in the JSON, "msgid" to "schedule" and "editstatus" to "status".
    // Neither "orgid" nor "extra" reaches it, and 999 does not replace the session's organisation
    // in the header.
    const QVariantMap map { { QStringLiteral("id"), 5 }, { QStringLiteral("edittype"), 1 },
        { QStringLiteral("editstatus"), 2 }, { QStringLiteral("content"), QStringLiteral("周会") },
        { QStringLiteral("startdate"), QStringLiteral("2024-01-02 09:00:00") },
        { QStringLiteral("enddate"), QStringLiteral("2024-01-02 10:00:00") },
        { QStringLiteral("msgid"), QStringLiteral("s-1") }, { QStringLiteral("important"), 1 },
        { QStringLiteral("sharetype"), 1 }, { QStringLiteral("sharelist"), QStringLiteral("10002;10003;") },
        { QStringLiteral("warn"), QStringLiteral("0;2;5") }, { QStringLiteral("orgid"), QStringLiteral("999") },
        { QStringLiteral("extra"), QStringLiteral("x") } };
    // The texts separated by semicolons become arrays of objects, whose ids are strings in
    // "sharelist" but numbers in "warn". Alphabetical order and indentation are part of the
    // comparison. The size counts UTF-8 bytes, so the two characters of "content" add six.
    const QByteArray json = "{\n"
                            "    \"content\": \"周会\",\n"
                            "    \"edittype\": 1,\n"
                            "    \"enddate\": \"2024-01-02 10:00:00\",\n"
                            "    \"id\": 5,\n"
                            "    \"important\": 1,\n"
                            "    \"schedule\": \"s-1\",\n"
                            "    \"sharelist\": [\n"
                            "        {\n"
                            "            \"id\": \"10002\"\n"
                            "        },\n"
                            "        {\n"
                            "            \"id\": \"10003\"\n"
                            "        }\n"
                            "    ],\n"
                            "    \"sharetype\": 1,\n"
                            "    \"startdate\": \"2024-01-02 09:00:00\",\n"
                            "    \"status\": 2,\n"
                            "    \"warn\": [\n"
                            "        {\n"
                            "            \"id\": 0\n"
                            "        },\n"
                            "        {\n"
                            "            \"id\": 2\n"
                            "        },\n"
                            "        {\n"
                            "            \"id\": 5\n"
                            "        }\n"
                            "    ]\n"
                            "}\n";
    QCOMPARE(Protocol_E_calendar::manageRequest(map),
        hex("57 11270000 38") + i32(10 + json.size()) + hex("41f6d304 11270000") + le16(json.size()) + json);

    // Absent keys give 0 and empty texts and arrays.
    const QJsonObject empty
        = QJsonDocument::fromJson(Protocol_E_calendar::manageRequest(QVariantMap()).mid(20)).object();
    // The fallback "?" here, like -1 for "status" below, differs from the expected value, so a
    // member that is missing altogether fails the test instead of passing as empty or 0.
    QCOMPARE(empty.value(QStringLiteral("schedule")).toString(QStringLiteral("?")), QString());
    QCOMPARE(empty.value(QStringLiteral("sharelist")).toArray(), QJsonArray());
    QCOMPARE(empty.value(QStringLiteral("status")).toInt(-1), 0);
}

void TestOrgNoticePackets::calendarPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("two, each followed by ;") << "10002;10003;" << QStringList { "10002", "10003" };
    // Splitting stops at the first empty piece, so 10003 is lost here. By the same rule the
    // closing separator in the row above adds no empty entry, and a leading separator gives an
    // empty list.
    QTest::newRow("an empty piece ends the list") << "10002;;10003" << QStringList { "10002" };
    QTest::newRow("no separator") << "7" << QStringList { "7" };
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("separator first") << ";10002" << QStringList();
}

void TestOrgNoticePackets::calendarPieces()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(Protocol_E_calendar::pieces(text), pieces);
    // A reminder piece that is no number is 0.
    const QJsonObject json = QJsonDocument::fromJson(
        Protocol_E_calendar::manageRequest(QVariantMap { { QStringLiteral("warn"), QStringLiteral("x") } }).mid(20))
                                 .object();
    // One entry with id 0 is expected, so the unreadable piece is kept and not skipped. This part
    // uses no row data and simply repeats for each row.
    const QJsonArray zero { QJsonObject { { QStringLiteral("id"), 0 } } };
    QCOMPARE(json.value(QStringLiteral("warn")).toArray(), zero);
}

void TestOrgNoticePackets::calendarRequestRefusesJsonBeyondItsLength()
{
    const QString refusal = QStringLiteral("Protocol_Enterprise::manageCalendars: a text of");
    // Counted beforehand so that only a line added by this call matters, whatever the log already
    // holds.
    const int before = logText().count(refusal);
    // The content alone has 70004 bytes, more than the 65535 that a 16-bit length can state. Its
    // first four characters act as a marker: a log line quoting even the start of the refused text
    // would contain them and fail the last check.
    const QVariantMap map { { QStringLiteral("content"), QStringLiteral("p4ss") + QString(70000, QLatin1Char('c')) } };
    QVERIFY(Protocol_E_calendar::manageRequest(map).isEmpty());
    QCOMPARE(logText().count(refusal), before + 1);
    QVERIFY(!logText().contains(QStringLiteral("p4ss")));
}

void TestOrgNoticePackets::calendarReplies_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QVariantMap>("expected");
    const QByteArray list = R"({"getdate":"2024-01-02 03:04:05","data":[{"schedule":"s-1","edittype":0}]})";
    const QVariantMap org { { QStringLiteral("orgid"), 7 } };
    // An accepted 57 reply hands on the whole parsed object under "calendardata". A 56 reply,
    // further down, has its known members lifted into the map one by one, and the unknown "x" is
    // left out.
    QVariantMap got = org;
    got.insert(QStringLiteral("result"), 0);
    got.insert(QStringLiteral("calendardata"), QJsonDocument::fromJson(list).object());
    QTest::newRow("57") << calendarReply(57, list, list.size()) << got;

    const QByteArray managed = R"({"id":12,"edittype":1,"createdate":"2024-01-02 03:04:05","schedule":"s-1","x":1})";
    QVariantMap result = org;
    result.insert(QStringLiteral("result"), 0);
    result.insert(QStringLiteral("id"), 12);
    result.insert(QStringLiteral("edittype"), 1);
    result.insert(QStringLiteral("createdate"), QStringLiteral("2024-01-02 03:04:05"));
    result.insert(QStringLiteral("schedule"), QStringLiteral("s-1"));
    QTest::newRow("56") << calendarReply(56, managed, managed.size()) << result;
    // The six bytes sent match the declared length, so the result stays 0. The broken JSON shows
    // only in the members, which fall back to 0 and empty texts.
    QVariantMap unparsed = org;
    unparsed.insert(QStringLiteral("result"), 0);
    unparsed.insert(QStringLiteral("id"), 0);
    unparsed.insert(QStringLiteral("edittype"), 0);
    unparsed.insert(QStringLiteral("createdate"), QString());
    unparsed.insert(QStringLiteral("schedule"), QString());
    QTest::newRow("56, JSON that does not parse") << calendarReply(56, "{\"id\":", 6) << unparsed;

    // A wrong length gives just the organisation and result 1, although the packet's own result
    // byte is 0. For 57 the match is exact: one byte too many is refused like one too few.
    // Receivers get no "calendardata" key in that case.
    QVariantMap refused = org;
    refused.insert(QStringLiteral("result"), 1);
    QTest::newRow("57, one byte more") << calendarReply(57, list + "x", list.size()) << refused;
    QTest::newRow("57, one byte short") << calendarReply(57, list.left(list.size() - 1), list.size()) << refused;
    QTest::newRow("57, ends after the result byte") << calendarReply(57, QByteArray(), 0).left(11) << refused;
    QTest::newRow("56, declares 65535") << calendarReply(56, managed, 0xFFFF) << refused;
    // A refused change is told at once, whatever the result byte and the JSON after it.
    QTest::newRow("56, result 1") << calendarReply(56, "{}", 2, 1) << refused;
    // The 7 is not handed on; the map says 1. Eleven bytes are enough, because a refused change is
    // reported without looking for a length or JSON.
    QTest::newRow("56, result 7, no JSON") << calendarReply(56, QByteArray(), 0, 7).left(11) << refused;
}

void TestOrgNoticePackets::calendarReplies()
{
    QFETCH(QByteArray, packet);
    QFETCH(QVariantMap, expected);
    QSignalSpy got(dispatcher(), &Protocol_Enterprise::recvCalendars);
    QSignalSpy managed(dispatcher(), &Protocol_Enterprise::manageCalendarResult);
    // True is expected for the refused rows as well, so the return value does not tell whether the
    // content was accepted.
    QVERIFY(dispatcher()->parse(packet));
    // The sub-code at offset 5 decides which signal is due. The sum of both counts then shows that
    // the other one stayed silent.
    QSignalSpy &spy = packet.at(5) == 57 ? got : managed;
    QCOMPARE(got.count() + managed.count(), 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toMap(), expected);
}

void TestOrgNoticePackets::calendarRepliesThatEmitNothing_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("errorLine");
    // A 57 reply with result 3 is dropped without a signal or an error line, whereas 56 replies
    // with 1 and 7 are reported as refused.
    QTest::newRow("57, result 3") << calendarReply(57, "{}", 2, 3) << false;
    // Ten bytes end right before the result byte. Reading fails at offset 10, which gives the log
    // line that the test looks for.
    QTest::newRow("57, ten bytes") << calendarReply(57, QByteArray(), 0).left(10) << true;
    QTest::newRow("56, ten bytes") << calendarReply(56, QByteArray(), 0).left(10) << true;
}

void TestOrgNoticePackets::calendarRepliesThatEmitNothing()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, errorLine);
    // Tied to a length of 10, so the 15-byte row with result 3 could not match it by accident.
    const QString line = QStringLiteral("protocol:87 length:10 offset:10");
    const int before = logText().count(line);
    QSignalSpy got(dispatcher(), &Protocol_Enterprise::recvCalendars);
    QSignalSpy managed(dispatcher(), &Protocol_Enterprise::manageCalendarResult);
    QVERIFY(dispatcher()->parse(packet));
    QCOMPARE(got.count() + managed.count(), 0);
    QCOMPARE(logText().count(line), before + (errorLine ? 1 : 0));
}

void TestOrgNoticePackets::systemNotices_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QVariantMap>("expected");
    const QByteArray json = R"({"type":4,"data":[{"usertype":1,"userid":"c1","edittype":0}]})";
    const QVariantMap taken { { QStringLiteral("result"), 0 },
        { QStringLiteral("datajson"), QJsonDocument::fromJson(json).object() } };
    // Result 1 comes alone, without "datajson". It also covers a declared length of 0, where
    // nothing is cut off, and a packet that ends before the organisation. Extra bytes, by
    // contrast, are ignored in the row above, which a 57 reply does not allow.
    const QVariantMap tooShort { { QStringLiteral("result"), 1 } };
    QTest::newRow("whole") << push(58, json, json.size()) << taken;
    QTest::newRow("bytes after the JSON") << push(58, json + "xy", json.size()) << taken;
    QTest::newRow("12 bytes, no JSON") << push(58, QByteArray(), 0) << tooShort;
    QTest::newRow("one byte short") << push(58, json.left(json.size() - 1), json.size()) << tooShort;
    QTest::newRow("declares 65535") << push(58, json, 0xFFFF) << tooShort;
    QTest::newRow("six bytes") << push(58, QByteArray(), 0).left(6) << tooShort;
    // An array is complete and parses but is not an object, so the notice counts as received and
    // carries an empty object.
    QTest::newRow("not an object") << push(
        58, "[4]", 3) << QVariantMap { { QStringLiteral("result"), 0 }, { QStringLiteral("datajson"), QJsonObject() } };
}

void TestOrgNoticePackets::systemNotices()
{
    QFETCH(QByteArray, packet);
    QFETCH(QVariantMap, expected);
    QCOMPARE(emitted(&Protocol_Enterprise::recvPushSystemNotifications, packet), QList<QVariantMap>() << expected);
}

void TestOrgNoticePackets::signatureRequest_data()
{
    QTest::addColumn<QVariant>("map");
    QTest::addColumn<QByteArray>("packet");
    // The length 0x11 is 17: 4 for the organisation, 2 for the text length, 9 for three characters
    // of three UTF-8 bytes, and 2 for the closing zeros. The key "x" is not sent.
    QTest::newRow("three Chinese characters")
        << QVariant(QVariantMap { { QStringLiteral("signed"), QStringLiteral("签名档") }, { QStringLiteral("x"), 1 } })
        << hex("57 11270000 3b 11000000 41f6d304 0900") + QStringLiteral("签名档").toUtf8() + hex("0000");
    QTest::newRow("empty") << QVariant(QVariantMap { { QStringLiteral("signed"), QString() } })
                           << hex("57 11270000 3b 08000000 41f6d304 0000 0000");
    // A missing key gives the same packet as an empty text, with 4 + 2 + 0 + 2 = 8 bytes after the
    // length.
    QTest::newRow("no key") << QVariant(QVariantMap()) << hex("57 11270000 3b 08000000 41f6d304 0000 0000");
}

void TestOrgNoticePackets::signatureRequest()
{
    QFETCH(QVariant, map);
    QFETCH(QByteArray, packet);
    QCOMPARE(Protocol_E_Signed::signedRequest(map), packet);
}

void TestOrgNoticePackets::signatureTooLongIsRefused()
{
    // Two bytes can state at most 65535, so that size still gives a packet and 65536 is the first
    // to be refused. The log line names the size, and the caller gets an empty array.
    const QString refusal = QStringLiteral("Protocol_Enterprise::editEmpSigned: a text of 65536 bytes");
    const int before = logText().count(refusal);
    QVERIFY(!Protocol_E_Signed::signedRequest(
        QVariantMap { { QStringLiteral("signed"), QString(65535, QLatin1Char('s')) } })
                 .isEmpty());
    QVERIFY(
        Protocol_E_Signed::signedRequest(QVariantMap { { QStringLiteral("signed"), QString(65536, QLatin1Char('s')) } })
            .isEmpty());
    QCOMPARE(logText().count(refusal), before + 1);
}

void TestOrgNoticePackets::signatureAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("result");
    // The result belongs at offset 10. Without it the signal is still raised, with 3 in its place;
    // a byte that is there is handed on as it is, such as 2.
    QTest::newRow("ten bytes") << hex("57 11270000 3b 07000000") << 3;
    QTest::newRow("eleven bytes, 0") << hex("57 11270000 3b 07000000 00") << 0;
    QTest::newRow("eleven bytes, 2") << hex("57 11270000 3b 07000000 02") << 2;
}

void TestOrgNoticePackets::signatureAnswers()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, result);
    const QList<QVariantMap> expected { QVariantMap { { QStringLiteral("result"), result } } };
    QCOMPARE(emitted(&Protocol_Enterprise::recvEmpSignedResult, packet), expected);
}

void TestOrgNoticePackets::otherDeviceNotices_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("reported");
    const QByteArray json = R"({"statussub":1,"uuid":"{dev-2}","platform":"54"})";
    const int j = json.size();
    // At most one byte may follow the declared JSON: 12 + J and 13 + J bytes are reported, 14 + J
    // is not. This is stricter than for system notices, which accept two extra bytes.
    QTest::newRow("12 + J bytes") << push(61, json, j) << true;
    QTest::newRow("13 + J bytes") << push(61, json + "x", j) << true;
    QTest::newRow("14 + J bytes") << push(61, json + "xy", j) << false;
    // A notice cut short is not reported: the program would log the user out on it.
    QTest::newRow("one byte short") << push(61, json.left(j - 1), j) << false;
    QTest::newRow("JSON missing") << push(61, QByteArray(), j) << false;
    // Eleven bytes hold half of the length field, so there is no J to measure the packet against.
    QTest::newRow("ends in the length") << push(61, QByteArray(), 0).left(11) << false;
    QTest::newRow("six bytes") << push(61, QByteArray(), 0).left(6) << false;
}

void TestOrgNoticePackets::otherDeviceNotices()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, reported);
    const QList<QVariantMap> maps = emitted(&Protocol_Enterprise::recvOtherLoading, packet);
    // A failed QCOMPARE returns from the slot, so first() below is not reached with an empty list.
    QCOMPARE(maps.size(), reported ? 1 : 0);
    if (reported) {
        QCOMPARE(maps.first(),
            (QVariantMap { { QStringLiteral("statussub"), 1 }, { QStringLiteral("uuid"), QStringLiteral("{dev-2}") },
                { QStringLiteral("platform"), QStringLiteral("54") } }));
    }
}

// The include below must stay: the class with Q_OBJECT is defined in a .cpp file, and its
// meta-object code gets compiled only through that .moc file.
EK_TEST_GUILESS_MAIN(TestOrgNoticePackets)
#include "tst_orgnoticepackets.moc"

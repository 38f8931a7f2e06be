/*
 * Checks the organisation protocol at byte level, in both directions. Request tests call the
 * static builders and compare the packets with literal bytes or with bytes assembled by
 * EkWireWriter; answer tests feed packets to the dispatcher and read the variant map that its
 * signal carries. Builders and dispatcher share the state behind data(), such as the user account
 * and loginState, so a test that depends on one of these values sets it first. Multi-byte integers
 * are little-endian on the wire, while message identifiers keep the byte order of their printed
 * text.
 */
#include "ektest.h"
#include "ekutils.h"
#include "ekwirewriter.h"
#include "organisationtestsupport.h"
#include "protocol_e_ccreply.h"
#include "protocol_e_circleroammsg.h"
#include "protocol_e_loginorg.h"
#include "protocol_e_message.h"
#include "protocol_e_reply.h"
#include "protocol_e_roammessage.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUuid>

using namespace EKSDK_NAMESPACE;
using namespace OrganisationTestSupport;

namespace {

// Sixteen distinct bytes, so a field written in the wrong byte order shows at once: the packets
// below hold 00112233445566778899aabbccddeeff, the same order as the text.
const QUuid kMessage(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
// Travels in two forms. ccReplyRequest() sends the 38 characters of toString(), braces and hyphens
// included, while peerReceipt() receives 16 raw bytes.
const QUuid kDevice(QStringLiteral("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"));
// On the wire this is 01 5e d0 b2. Read as a signed 32-bit number it would become -1294967295, so
// any signed step between packet and map makes the comparison fail.
const quint32 kHighAccount = 3000000001u; // above 2^31

// An accepted log-in answer of the documented layout.
QByteArray acceptedLogin(qint32 extraLength = 5)
{
    // Field order: command, account, sub-command 12, result, user type, organisation 7, version 3,
    // name, short name, server type, address, port 4634, key URL, extra, JSON. The names and the
    // address have one-byte lengths, the key URL and the JSON two-byte ones, the extra a four-byte
    // one. Only the extra's length follows the parameter; its five bytes stay, so passing -1
    // spoils the length and nothing else.
    const QByteArray json = "{\"phone\":\"13800000000\",\"orgmsgid\":\"9\"}";
    return hex("57 015ed0b2 0c 00 01 07000000 03000000") + hex("04") + "Acme" + hex("01") + "A" + hex("02 09")
        + "127.0.0.1" + hex("1a120000") + hex("0200") + "ku" + EkWireWriter().i32(extraLength).packet() + "x:y:z"
        + EkWireWriter().u16(quint16(json.size())).packet() + json;
}

// A received message with the given type, text and extra block.
QByteArray incomingMessage(
    quint8 type, const QByteArray &text, const QByteArray &extraBlock, qint32 extraLength, qint32 textLength)
{
    // Both lengths are written as passed in and not measured, which lets a test declare a length
    // that disagrees with the bytes. The text starts at offset 34: 6 bytes of header, 4 of zero, 4
    // of receiver, 16 of identifier and 4 of text length.
    const QByteArray json = "{\"sign\":1}";
    return EkWireWriter()
        .u8(87)
        .u32(kHighAccount)
        .u8(20)
        .i32(0)
        .u32(1001)
        .uuid(kMessage)
        .i32(textLength)
        .bytes(text)
        .u8(type)
        .f64(42736.5)
        .i32(extraLength)
        .bytes(extraBlock)
        .text8("dev-1")
        .text16(json)
        .packet();
}

// Joins the items, each as a four-byte length and its UTF-8 bytes: "ab" and "c" give 4 + 2 + 4 + 1
// = 11 bytes. An empty list gives an empty block, not a zero count, whereas an empty item still
// takes its four length bytes.
QByteArray extraBlock(const QStringList &items)
{
    EkWireWriter block;
    for (const QString &item : items)
        block.text32(item.toUtf8());
    return block.packet();
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared, so a new
// test must be declared there. A slot ending in _data is not a test itself: it fills the table
// whose rows the slot of the same name is run with.
class TestOrganisationPackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Requests: golden bytes.
    void loginRequest();
    void loginRequestRefusesTooLongTexts_data();
    void loginRequestRefusesTooLongTexts();
    void messageRequest();
    void messageRequestWithoutDevices();
    void messageRequestRefusesJsonBeyondItsLength();
    void ccReplyRequest();
    void ccReplyRequestRefusesTooLongText();
    void historyRequests();
    void historyRequestLeavesEmptyValuesOut();

    // Answers: golden bytes.
    void acceptedLoginAnswer();
    void refusedLoginAnswer();
    void messageAnswer();
    void serviceReceipt();
    void peerReceipt();
    void peerReceiptWithoutDeviceField();
    void historyAnswer_data();
    void historyAnswer();

    // Malformed answers.
    void answersCutShortAtEveryLength_data();
    void answersCutShortAtEveryLength();
    void negativeLengthsAreRefused_data();
    void negativeLengthsAreRefused();
    void extraBlockSplit_data();
    void extraBlockSplit();
    void pictureNames_data();
    void pictureNames();
};

void TestOrganisationPackets::initTestCase()
{
    // Later tests call through this pointer unchecked. When initTestCase() fails, Qt Test runs
    // none of them, so a missing dispatcher gives one failure instead of a crash.
    QVERIFY(dispatcher());
    data()->orgIdText = QStringLiteral("7");    // Log-in answers read as after a log-in request, which awaits them.
    Core::getInstance()->beginSession();
}

void TestOrganisationPackets::loginRequest()
{
    data()->user.update([](EkUser &user) { user.setEkid(0); });
    const QByteArray packet
        = Protocol_E_loginOrg::loginRequest(0, { QStringLiteral("7"), QStringLiteral("alice"), QStringLiteral("pw") });
    // The expected text is compared byte for byte, so key order, the four-space indent and the
    // final newline all count. The three-argument arg() fills the places in one pass, so a percent
    // sign in the host name is not taken for another place. The comparison also needs createUuid()
    // to return here the same identifier that the packet already holds.
    const QByteArray json = QStringLiteral("{\n"
                                           "    \"firstlogin\": 0,\n"
                                           "    \"mac\": \"%1\",\n"
                                           "    \"name\": \"%2\",\n"
                                           "    \"osversion\": \";0\",\n"
                                           "    \"platform\": 54,\n"
                                           "    \"uuid\": \"%3\",\n"
                                           "    \"version\": \"3.6.0102\"\n"
                                           "}\n")
                                .arg(EkUtils::currentMacAddress(), QHostInfo::localHostName(), data()->createUuid())
                                .toUtf8();
    // A first log-in of a fresh library sends account 0; the body is 11 + 5 + 2 + json bytes.
    const QByteArray expected = hex("57 00000000 0c") + EkWireWriter().i32(18 + json.size()).packet()
        + hex("07000000 05") + hex("05") + "alice" + hex("02") + "pw" + EkWireWriter().i32(json.size()).packet() + json;
    QCOMPARE(packet, expected);

    // Again with the stored account and the re-login flag.
    data()->user.update([](EkUser &user) { user.setEkid(1001); });
    // The first argument comes back as "firstlogin" in the JSON. The account is not passed in: it
    // is taken from the stored user, here 1001, or e9 03 00 00.
    const QByteArray again = Protocol_E_loginOrg::loginRequest(1, { QStringLiteral("x7"), QString(), QString() });
    QCOMPARE(again.left(6), hex("57 e9030000 0c"));
    // The organisation id follows the 6 header bytes and the 4 length bytes, hence offset 10. "x7"
    // does not convert and goes out as 0; the request is still built.
    QCOMPARE(again.mid(10, 4), hex("00000000")); // an id that is not a number
    QVERIFY(again.contains("\"firstlogin\": 1,"));
}

void TestOrganisationPackets::loginRequestRefusesTooLongTexts_data()
{
    QTest::addColumn<QString>("userNo");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    // The largest value a one-byte length can hold. The limit applies to each text separately, so
    // both may reach it in one request.
    QTest::newRow("255 bytes fit") << QString(255, QLatin1Char('u')) << QString(255, QLatin1Char('p')) << true;
    QTest::newRow("user number of 256 bytes") << QString(256, QLatin1Char('u')) << "s3cr3t-pw" << false;
    // 86 characters of three UTF-8 bytes each.
    QTest::newRow("password of 258 UTF-8 bytes") << "alice" << QString(86, QChar(0x5BC6)) << false;
}

void TestOrganisationPackets::loginRequestRefusesTooLongTexts()
{
    QFETCH(QString, userNo);
    QFETCH(QString, password);
    QFETCH(bool, sent);
    // The log keeps growing from row to row, so the test compares the count before and after the
    // call instead of expecting a fixed number.
    const int refusals = logText().count(QStringLiteral("Protocol_Enterprise::loginOrg: a text of"));
    QCOMPARE(Protocol_E_loginOrg::loginRequest(0, { QStringLiteral("7"), userNo, password }).isEmpty(), !sent);
    // One line for a refusal, naming the size only.
    const QString log = logText();
    QCOMPARE(log.count(QStringLiteral("Protocol_Enterprise::loginOrg: a text of")), refusals + (sent ? 0 : 1));
    // The password must not reach the log, whether the request is built or refused. Each row needs
    // a non-empty password, since contains() is true for an empty string and the check would then
    // fail.
    QVERIFY(!log.contains(password));
}

void TestOrganisationPackets::messageRequest()
{
    data()->user.update([](EkUser &user) { user.setEkid(1001); });
    const QByteArray json = "{\n"
                            "    \"sign\": 1,\n"
                            "    \"uuidlist\": [\n"
                            "        {\n"
                            "            \"uuid\": \"dev\"\n"
                            "        }\n"
                            "    ]\n"
                            "}\n";
    // L = 35 + 2 + 11 + 89
    const QByteArray expected
        = hex("57 e9030000 14 89000000 07000000 015ed0b2 00112233445566778899aabbccddeeff 02000000") + "hi"
        + hex("00 0b000000 01000000") + "a" + hex("02000000") + "bc" + hex("5900") + json;
    // The empty device name is left out of "uuidlist"; only "dev" appears in the expected JSON.
    QCOMPARE(Protocol_E_message::messageRequest(kHighAccount, kMessage, QStringLiteral("hi"), 0,
                 { QStringLiteral("a"), QStringLiteral("bc") }, { QString(), QStringLiteral("dev") }, 1),
        expected);
}

void TestOrganisationPackets::messageRequestWithoutDevices()
{
    // With only empty device names the list stays in the JSON as an empty array. Neither the text
    // nor the extra items add bytes, but their lengths are still written as zeros.
    const QByteArray packet
        = Protocol_E_message::messageRequest(5, kMessage, QString(), 0, {}, { QString(), QString() }, 0);
    const QByteArray json = "{\n    \"sign\": 0,\n    \"uuidlist\": [\n    ]\n}\n";
    // Offset 34 is where the text length starts: 10 bytes up to the end of the length field, then
    // organisation 4, receiver 4 and identifier 16. Starting there keeps the stored account out of
    // the comparison, so this test does not set it.
    QCOMPARE(packet.mid(34), hex("00000000 00 00000000") + EkWireWriter().u16(quint16(json.size())).packet() + json);
}

void TestOrganisationPackets::messageRequestRefusesJsonBeyondItsLength()
{
    // 70 names of 1000 characters are at least 70000 bytes of JSON, more than the 65535 that its
    // two-byte length can state. Without a refusal the length would wrap and no longer match the
    // bytes behind it.
    QStringList devices;
    for (int i = 0; i < 70; ++i)
        devices << QString(1000, QLatin1Char('d'));
    QVERIFY(Protocol_E_message::messageRequest(5, kMessage, QStringLiteral("hi"), 0, {}, devices, 0).isEmpty());
    // The builder signals a refusal with an empty packet, and sendMsg() must pass that on to its
    // caller as false.
    QVERIFY(!dispatcher()->sendMsg(5, kMessage, QStringLiteral("hi"), 0, {}, devices, 0));
}

void TestOrganisationPackets::ccReplyRequest()
{
    data()->user.update([](EkUser &user) { user.setEkid(1001); });
    // The body is organisation 4, receiver 4, type 1, identifier 16, device length 1 and 38
    // characters of device text: 64 bytes, or 0x40. The 0x26 before the text is that 38.
    QCOMPARE(Protocol_E_ccReply::ccReplyRequest(kHighAccount, 2, kMessage, kDevice.toString()),
        hex("57 e9030000 12 40000000 07000000 015ed0b2 02 00112233445566778899aabbccddeeff 26")
            + kDevice.toString().toLatin1());
}

void TestOrganisationPackets::ccReplyRequestRefusesTooLongText()
{
    // One character more than a one-byte length can state. As with messages, the builder answers
    // with an empty packet and the sending method with false.
    QVERIFY(Protocol_E_ccReply::ccReplyRequest(5, 0, kMessage, QString(256, QLatin1Char('d'))).isEmpty());
    QVERIFY(!dispatcher()->sendCCReply(5, 0, kMessage, QString(256, QLatin1Char('d'))));
}

void TestOrganisationPackets::historyRequests()
{
    data()->user.update([](EkUser &user) { user.setEkid(1001); });
    // One map with both conversation keys: each handler picks its own.
    const QVariantMap map { { QStringLiteral("count"), 60 }, { QStringLiteral("toekid"), kHighAccount },
        { QStringLiteral("roomid"), 5 } };
    // Numbers from the map become JSON strings, and the account is written unsigned. The text is
    // 50 bytes (0x32), so the body is 4 + 2 + 50 = 56 (0x38).
    const QByteArray oneToOne = "{\n    \"count\": \"60\",\n    \"toekid\": \"3000000001\"\n}\n";
    QCOMPARE(Protocol_E_roamMessage::historyRequest(29, map, QStringLiteral("toekid"), QString()),
        hex("57 e9030000 1d 38000000 07000000 3200") + oneToOne);
    const QByteArray circle = "{\n    \"count\": \"60\",\n    \"roomid\": \"5\"\n}\n";
    // The same map now yields "roomid" and no "toekid", because the key name passed in decides
    // which conversation value is taken. The JSON is 41 bytes (0x29) and the body 47 (0x2f).
    QCOMPARE(Protocol_E_roamMessage::historyRequest(30, map, QStringLiteral("roomid"), QString()),
        hex("57 e9030000 1e 2f000000 07000000 2900") + circle);
}

void TestOrganisationPackets::historyRequestLeavesEmptyValuesOut()
{
    // The keys are present but hold empty strings. They must be treated like absent keys, not sent
    // as "".
    const QVariantMap map { { QStringLiteral("start"), QString() }, { QStringLiteral("count"), QString() },
        { QStringLiteral("startdate"), QString() }, { QStringLiteral("toekid"), QString() } };
    const QByteArray packet = Protocol_E_roamMessage::historyRequest(29, map, QStringLiteral("toekid"), QString());
    // Skips the 10 bytes through the length field and the 4 of the organisation id. What remains
    // is the JSON length, 4, and an object without members.
    QCOMPARE(packet.mid(14), hex("0400") + "{\n}\n");
}

void TestOrganisationPackets::acceptedLoginAnswer()
{
    // Cleared first, so that the 1 checked at the end can only come from this answer.
    data()->loginState = 0;
    const QVariant answer = emitted(&Protocol_Enterprise::loginOrgResult, acceptedLogin());
    const QVariantMap expected {
        // The session generation that read it, which EkEnterprise checks and drops.
        { QStringLiteral("session"), Core::getInstance()->sessionGeneration() },
        { QStringLiteral("ekid"), uint(kHighAccount) },
        { QStringLiteral("result"), 0 },
        { QStringLiteral("usertype"), 1 },
        { QStringLiteral("orgid"), 7 },
        { QStringLiteral("version"), 3 },
        { QStringLiteral("name"), QStringLiteral("Acme") },
        { QStringLiteral("shortname"), QStringLiteral("A") },
        { QStringLiteral("servertype"), 2 },
        { QStringLiteral("ip"), QStringLiteral("127.0.0.1") },
        { QStringLiteral("port"), 4634 },
        { QStringLiteral("keyurl"), QStringLiteral("ku") },
        { QStringLiteral("extra"), QStringLiteral("x:y:z") },
        { QStringLiteral("json"),
            QJsonObject { { QStringLiteral("phone"), QStringLiteral("13800000000") },
                { QStringLiteral("orgmsgid"), QStringLiteral("9") } } },
    };
    QCOMPARE(answer.toMap(), expected);
    // The session: the account read unsigned, the phone from the JSON, logged in.
    QCOMPARE(data()->user.get().getEkid(), kHighAccount);
    QCOMPARE(data()->user.get().getPhone(), QStringLiteral("13800000000"));
    QCOMPARE(int(data()->loginState), 1);
}

void TestOrganisationPackets::refusedLoginAnswer()
{
    // Values that differ from those in the answer, so that an overwrite would show.
    data()->user.update([](EkUser &user) {
        user.setEkid(1001);
        user.setPhone(QStringLiteral("139"));
    });
    data()->loginState = 0;
    // The answer ends after its result byte, 3. A refusal is complete with that, and the map then
    // holds just the session, the account and the result.
    const QVariant answer = emitted(&Protocol_Enterprise::loginOrgResult, hex("57 0a000000 0c 03"));
    QCOMPARE(answer.toMap(),
        (QVariantMap { { QStringLiteral("session"), Core::getInstance()->sessionGeneration() },
            { QStringLiteral("ekid"), 10u }, { QStringLiteral("result"), 3 } }));
    // The header names account 10, which is reported in the map but must not replace the stored
    // user; only an accepted log-in does that.
    QCOMPARE(data()->user.get().getEkid(), 1001u);
    QCOMPARE(data()->user.get().getPhone(), QStringLiteral("139"));
    QCOMPARE(int(data()->loginState), 0);
}

void TestOrganisationPackets::messageAnswer()
{
    const QByteArray block = extraBlock({ QStringLiteral("alpha"), QStringLiteral("one") });
    // Here both declared lengths are true. The account in the header becomes "ekid", the one in
    // the body "toekid", and "sign" is taken from the JSON at the end.
    const QVariant answer = emitted(&Protocol_Enterprise::recvMsg, incomingMessage(0, "hello", block, block.size(), 5));
    const QVariantMap expected {
        { QStringLiteral("ekid"), uint(kHighAccount) },
        { QStringLiteral("toekid"), 1001u },
        { QStringLiteral("msgid"), kMessage },
        { QStringLiteral("msg"), QStringLiteral("hello") },
        { QStringLiteral("type"), 0 },
        { QStringLiteral("senddate"), 42736.5 },
        { QStringLiteral("extra"), QStringList { QStringLiteral("alpha"), QStringLiteral("one") } },
        { QStringLiteral("uuid"), QStringLiteral("dev-1") },
        { QStringLiteral("sign"), 1 },
    };
    QCOMPARE(answer.toMap(), expected);
}

void TestOrganisationPackets::serviceReceipt()
{
    // The eight bytes ending in e540 are a little-endian double: 1.3125 * 2^15 = 43008.
    const QVariant answer = emitted(&Protocol_Enterprise::recvReply,
        hex("57 e9030000 11 00000000 015ed0b2 00 01 000000000000e540 00112233445566778899aabbccddeeff"));
    const QVariantMap expected {
        { QStringLiteral("ekid"), 1001u },
        { QStringLiteral("toekid"), uint(kHighAccount) },
        { QStringLiteral("type"), 0 },
        { QStringLiteral("subtype"), 1 },
        { QStringLiteral("senddate"), 43008.0 },
        { QStringLiteral("msgid"), kMessage },
    };
    QCOMPARE(answer.toMap(), expected);
}

void TestOrganisationPackets::peerReceipt()
{
    // The account roles are the reverse of those in serviceReceipt(): the header account is
    // reported as "toekid" and the one in the body as "ekid". The 0x10 before the device counts
    // its 16 raw bytes.
    const QVariant answer = emitted(&Protocol_Enterprise::recvCCReply,
        hex("57 015ed0b2 12 00000000 07000000 e9030000 02 00112233445566778899aabbccddeeff 10 "
            "67c8770b44f1410aab9af9b5446f13ee"));
    const QVariantMap expected {
        { QStringLiteral("toekid"), uint(kHighAccount) },
        { QStringLiteral("orgid"), 7u },
        { QStringLiteral("ekid"), 1001u },
        { QStringLiteral("type"), 2 },
        { QStringLiteral("msgid"), kMessage },
        { QStringLiteral("uuid"), kDevice },
    };
    QCOMPARE(answer.toMap(), expected);
}

void TestOrganisationPackets::peerReceiptWithoutDeviceField()
{
    // Ends right after the message identifier: still a receipt, with the null device.
    const QVariant answer = emitted(&Protocol_Enterprise::recvCCReply,
        hex("57 015ed0b2 12 00000000 07000000 e9030000 00 00112233445566778899aabbccddeeff"));
    QCOMPARE(answer.toMap().value(QStringLiteral("uuid")).toUuid(), QUuid());
    QCOMPARE(answer.toMap().value(QStringLiteral("msgid")).toUuid(), kMessage);
}

void TestOrganisationPackets::historyAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariantMap>("expected");
    // The part that is reported even when the JSON can't be used. The three rows below expect
    // exactly this map, so no result or count may be made up for them.
    const QVariantMap header { { QStringLiteral("ekid"), uint(kHighAccount) }, { QStringLiteral("orgid"), 7u } };
    QTest::newRow("no JSON") << QByteArray() << header;
    QTest::newRow("not an object") << QByteArray("[1,2]") << header;
    QTest::newRow("cut JSON") << QByteArray("{\"result\":0,\"msg\":[") << header;
    QVariantMap empty = header;
    // Once the JSON is an object, the counts and the list are present even if the answer leaves
    // them out: the counts as 0, the list empty.
    empty.insert(QStringLiteral("result"), 0);
    empty.insert(QStringLiteral("allcount"), 0);
    empty.insert(QStringLiteral("count"), 0);
    empty.insert(QStringLiteral("msglist"), QVariantList());
    QTest::newRow("result without entries") << QByteArray("{\"result\":0}") << empty;
    QVariantMap full = header;
    full.insert(QStringLiteral("result"), 0);
    full.insert(QStringLiteral("allcount"), 9);
    full.insert(QStringLiteral("count"), 1);
    // The array is called "msg" on the wire and "msglist" in the map; the entries keep their own
    // keys.
    full.insert(QStringLiteral("msglist"),
        QVariantList {
            QVariantMap { { QStringLiteral("msgtxt"), QStringLiteral("hi") }, { QStringLiteral("fromekid"), 5 } } });
    QTest::newRow("entries") << QByteArray(
        "{\"result\":0,\"allcount\":9,\"count\":1,\"msg\":[{\"msgtxt\":\"hi\",\"fromekid\":5}]}")
                             << full;
}

void TestOrganisationPackets::historyAnswer()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariantMap, expected);
    // Both sub-commands share one layout and differ only in the signal they raise.
    for (quint8 sub : { quint8(29), quint8(30) }) {
        const QByteArray packet = EkWireWriter().u8(87).u32(kHighAccount).u8(sub).u32(7).text16(json).packet();
        QSignalSpy oneToOne(dispatcher(), &Protocol_Enterprise::recvRoamMsg);
        QSignalSpy circle(dispatcher(), &Protocol_Enterprise::recvCircleRoamMsg);
        QVERIFY(dispatcher()->parse(packet));
        QSignalSpy &spy = sub == 29 ? oneToOne : circle;
        // Exactly one signal in total, so an answer raised on both would fail. The counts are read
        // straight after parse() without running an event loop, so the signal has to be emitted
        // during the call.
        QCOMPARE(oneToOne.count() + circle.count(), 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toMap(), expected);
    }
}

void TestOrganisationPackets::answersCutShortAtEveryLength_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("needed"); // the shortest cut that is still reported
    const QByteArray accepted = acceptedLogin();
    // The address length byte is the last single byte: after name 4, short name 1, server type.
    QTest::newRow("12 accepted") << accepted << 16 + 1 + 4 + 1 + 1 + 1 + 1;
    QTest::newRow("12 refused") << hex("57 0a000000 0c 03") << 7;
    QTest::newRow("17") << hex(
        "57 e9030000 11 00000000 015ed0b2 00 01 000000000000e540 00112233445566778899aabbccddeeff")
                        << 16;
    QTest::newRow("18") << hex("57 015ed0b2 12 00000000 07000000 e9030000 02 00112233445566778899aabbccddeeff 10 "
                               "67c8770b44f1410aab9af9b5446f13ee")
                        << 19;
    const QByteArray block = extraBlock({ QStringLiteral("a") });
    // The device length byte follows 34 + T + 1 + 8 + 4 + E bytes.
    QTest::newRow("20") << incomingMessage(0, "hello", block, block.size(), 5) << 34 + 5 + 13 + block.size() + 1;
    // The header alone is enough, so every cut tried here is reported, in line with the "no JSON"
    // row of historyAnswer_data().
    QTest::newRow("29") << EkWireWriter().u8(87).u32(1).u8(29).u32(7).text16("{\"result\":0}").packet() << 6;
}

void TestOrganisationPackets::answersCutShortAtEveryLength()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, needed);
    // Every cut from the first byte after the sub-command to the whole answer.
    for (int length = 6; length <= answer.size(); ++length) {
        QSignalSpy login(dispatcher(), &Protocol_Enterprise::loginOrgResult);
        QSignalSpy reply(dispatcher(), &Protocol_Enterprise::recvReply);
        QSignalSpy ccReply(dispatcher(), &Protocol_Enterprise::recvCCReply);
        QSignalSpy message(dispatcher(), &Protocol_Enterprise::recvMsg);
        QSignalSpy history(dispatcher(), &Protocol_Enterprise::recvRoamMsg);
        // parse() returns true even for a cut that is dropped. Its result therefore says nothing
        // about whether an answer was reported; only the signals do.
        QVERIFY(dispatcher()->parse(answer.left(length)));
        const int reports = login.count() + reply.count() + ccReply.count() + message.count() + history.count();
        // The sum catches a cut that is reported twice or through a second signal. The message
        // names the length, since the loop runs many cuts within one row.
        QVERIFY2(reports == (length >= needed ? 1 : 0), qPrintable(QStringLiteral("cut at %1").arg(length)));
    }
}

void TestOrganisationPackets::negativeLengthsAreRefused_data()
{
    QTest::addColumn<QByteArray>("answer");
    const QByteArray block = extraBlock({ QStringLiteral("a") });
    // The five bytes of "hello" are still there, so only the sign of the length is wrong. A check
    // that merely asks whether the length exceeds the bytes left would accept -1.
    QTest::newRow("message text length -1") << incomingMessage(0, "hello", block, block.size(), -1);
    QTest::newRow("message text length -2^31") << incomingMessage(0, "hello", block, block.size(), INT_MIN);
    QTest::newRow("extra block length -5") << incomingMessage(0, "hello", block, -5, 5);
    // Type 2 gets its own row because its extra block is also used for the picture's name, as
    // pictureNames() shows.
    QTest::newRow("picture, extra block length -1") << incomingMessage(2, "hello", QByteArray(), -1, 5);
    QTest::newRow("log-in extra length -1") << acceptedLogin(-1);
}

void TestOrganisationPackets::negativeLengthsAreRefused()
{
    QFETCH(QByteArray, answer);
    // Counted before the call because the log also holds lines from earlier rows.
    const int malformed = logText().count(QStringLiteral("protocol:87 "));
    data()->loginState = 0;
    QSignalSpy login(dispatcher(), &Protocol_Enterprise::loginOrgResult);
    QSignalSpy message(dispatcher(), &Protocol_Enterprise::recvMsg);
    QVERIFY(dispatcher()->parse(answer));
    QCOMPARE(login.count() + message.count(), 0);
    QCOMPARE(int(data()->loginState), 0);
    // A refused answer is not silent: it leaves exactly one new log line, while no signal is
    // raised and the log-in state stays at 0.
    QCOMPARE(logText().count(QStringLiteral("protocol:87 ")), malformed + 1);
}

void TestOrganisationPackets::extraBlockSplit_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("declared");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty") << QByteArray() << 0 << QStringList();
    // A block that is no longer than one count yields no item, even though the count itself is a
    // readable 0. Compare the row with the declared length beyond the bytes, where the same four
    // bytes give one empty item.
    QTest::newRow("exactly four bytes") << hex("00000000") << 4 << QStringList();
    QTest::newRow("two items") << extraBlock({ QStringLiteral("ab"), QStringLiteral("c") }) << 11
                               << QStringList { QStringLiteral("ab"), QStringLiteral("c") };
    // 4 + 0 + 4 + 1 = 9 bytes. The empty item keeps its place, because callers address items by
    // position. Qt treats a null and an empty QString as equal, so the row checks for emptiness
    // only.
    QTest::newRow("empty item first") << extraBlock({ QString(), QStringLiteral("c") }) << 9
                                      << QStringList { QString(), QStringLiteral("c") };
    // The second count claims 9 bytes where 2 are left. The item is shortened to "bc" rather than
    // dropped.
    QTest::newRow("last count beyond the block")
        << hex("01000000 61 09000000 6263") << 11 << QStringList { QStringLiteral("a"), QStringLiteral("bc") };
    // All three bytes belong to the item, but its text ends at the zero byte, so the "b" behind it
    // is lost.
    QTest::newRow("text cut at a zero byte") << hex("03000000 610062") << 7 << QStringList { QStringLiteral("a") };
    QTest::newRow("negative count ends the split")
        << hex("01000000 61 ffffffff 6263") << 11 << QStringList { QStringLiteral("a") };
    // A declared length far beyond the bytes there: the split ends with the bytes.
    QTest::newRow("declared length beyond the bytes") << hex("00000000") << INT_MAX << QStringList { QString() };
    // The count is 2^31 - 1, so adding it to an offset in 32 bits would overflow. The item must
    // simply end with the block, giving "a".
    QTest::newRow("huge count") << hex("ffffff7f 61") << 5 << QStringList { QStringLiteral("a") };
}

void TestOrganisationPackets::extraBlockSplit()
{
    QFETCH(QByteArray, block);
    QFETCH(int, declared);
    QFETCH(QStringList, items);
    QCOMPARE(Protocol_E_message::splitExtraBlock(block, declared), items);
}

void TestOrganisationPackets::pictureNames_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QStringList>("expected");
    // "pic" and the fourth item "png" become "pic.png". Only the first item changes; the list
    // keeps its four items.
    QTest::newRow("name without a dot takes the fourth item")
        << QStringList { QStringLiteral("pic"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("png") }
        << true
        << QStringList { QStringLiteral("pic.png"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("png") };
    QTest::newRow("name with a dot stays")
        << QStringList { QStringLiteral("pic.jpg"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("png") }
        << true
        << QStringList { QStringLiteral("pic.jpg"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("png") };
    // Without a dot the name needs the fourth item, which is absent here, so the whole message is
    // dropped instead of being reported with an incomplete name.
    QTest::newRow("single item without a dot is dropped")
        << QStringList { QStringLiteral("pic") } << false << QStringList();
    // An empty block is different from one too short for an item: the message is reported with an
    // empty list.
    QTest::newRow("no extra block") << QStringList() << true << QStringList();
}

void TestOrganisationPackets::pictureNames()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, reported);
    QFETCH(QStringList, expected);
    const QByteArray block = extraBlock(extra);
    const QVariant answer = emitted(&Protocol_Enterprise::recvMsg, incomingMessage(2, "", block, block.size(), 0));
    // emitted() gives an invalid variant when the signal was not raised, which is how a dropped
    // message is recognised.
    QCOMPARE(answer.isValid(), reported);
    if (reported)
        QCOMPARE(answer.toMap().value(QStringLiteral("extra")).toStringList(), expected);

    // An extra block of 1 to 4 bytes holds no item: dropped.
    QVERIFY(!emitted(&Protocol_Enterprise::recvMsg, incomingMessage(2, "", hex("01"), 1, 0)).isValid());
}

// The class is declared in this .cpp, so the code moc generates for it has to be included at the
// end; without it the meta-object is undefined and the test does not link.
EK_TEST_GUILESS_MAIN(TestOrganisationPackets)
#include "tst_organisationpackets.moc"

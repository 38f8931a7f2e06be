/*
 * Compares request builders with hand-written bytes and feeds hand-written replies to the protocol
 * handlers, so a change of wire layout shows up as a failing row. Requests are built from the
 * session in the DataManager singleton; replies go straight into parse(), and the effects are read
 * back from that session and from signal spies, without a server. Each _data slot fills the table
 * for the test of the same name. The session is shared by the tests, so init() puts its basic
 * values back before each row. Multi-byte numbers in the hex literals are little-endian.
 */
#include "ctcpsocket.h"
#include "ekloggermanager.h"
#include "ekpaths.h"
#include "ektest.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "logintype.h"
#include "protocol_ccreply.h"
#include "protocol_getsubserver.h"
#include "protocol_heart.h"
#include "protocol_logout.h"
#include "protocol_message.h"
#include "protocol_pclogin.h"
#include "protocol_push.h"
#include "protocol_reply.h"
#include "sdkdatamanager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

// 77 is 0x4d, which is why 4d000000 recurs in the hex literals below. Changing this value means
// changing those literals too.
const quint32 kOwnEkid = 77;

DataManager *data()
{
    return DataManager::getInstance();
}

// The lambda edits the stored user in place and sets nothing but the ekid.
void setOwnEkid(quint32 ekid)
{
    data()->user.update([ekid](EkUser &user) { user.setEkid(ekid); });
}

// A four-byte length followed by the bytes: "a" becomes 01000000 61.
QByteArray textField(const QByteArray &text)
{
    return EkWireWriter().text32(text).packet();
}

// Fields follow one another without a count or an outer length; {"a", "b"} gives 10 bytes.
// messagePacket() puts the length of the whole block in front. An empty list returns a null array,
// which messagePacket() takes as no block.
QByteArray fieldBlock(const QStringList &fields)
{
    QByteArray block;
    for (const QString &field : fields)
        block += textField(field.toUtf8());
    return block;
}

// A received message: [14][ekid 1][toekid 2][msgid 3][text][type][send date 1.5][block].
QByteArray messagePacket(quint8 type, const QByteArray &text, const QByteArray &block = QByteArray())
{
    EkWireWriter writer;
    writer.u8(14).u32(1).u32(2).i32(3).text32(text).u8(type).f64(1.5);
    // A null block leaves out its length too, so the packet ends after the date. An empty but
    // non-null block would still write a length of zero.
    if (!block.isNull())
        writer.text32(block);
    return writer.packet();
}

// Reads the whole log anew at each call. A log that cannot be opened counts as empty, so counting
// lines before the first one is written gives 0.
QString logText()
{
    QFile file(EkPaths::logFolder() + QStringLiteral("/eksdk.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestProtocolPackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void subServerReply_data();
    void subServerReply();
    void loginRequestAccountByType_data();
    void loginRequestAccountByType();
    void loginRequestRefusesLongTexts_data();
    void loginRequestRefusesLongTexts();
    void loginReply_data();
    void loginReply();
    void reconnectLoginRequest();
    void heartRequest_data();
    void heartRequest();
    void messageRequest_data();
    void messageRequest();
    void messageReply_data();
    void messageReply();
    void receiptReplies();
    void peerReceiptAndPushRequests();
    void pushReply_data();
    void pushReply();
    void logoutRequest();
    void everyHandlerSurvivesEveryTruncation_data();
    void everyHandlerSurvivesEveryTruncation();

private:
    // Handlers owned by the test instead of those in the core's registry. They live for the whole
    // run, while the session they write to is the shared one that init() resets.
    Protocol_getSubServer m_subServer;
    Protocol_pcLogin m_login;
    Protocol_heart m_heart;
    Protocol_message m_message;
    Protocol_reply m_reply;
    Protocol_ccReply m_ccReply;
    Protocol_push m_push;
    Protocol_logout m_logout;
};

// loginRequestRefusesLongTexts() looks for its warning in this file, so the destination has to
// exist before any test runs.
void TestProtocolPackets::initTestCase()
{
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"),
                                                   {QStringLiteral("Protocol_pcLogin"), QStringLiteral("CTcpSocket")},
                                                   Trace);
}

// Qt Test calls this before every data row. The login state starts at 2 because a successful login
// reply sets 1 and a refused or unreadable one leaves the state alone; starting at 1 would hide
// the difference.
void TestProtocolPackets::init()
{
    setOwnEkid(kOwnEkid);
    data()->appVersion = QStringLiteral("3.6.0102");
    data()->orgIdText = QString();
    data()->loginState = 2;
}

// The layout is [102][host length, 4 bytes][host][port, 4 bytes]. In the first row 03000000
// announces "abc" and 9a120000 is 0x129a, or 4762.
void TestProtocolPackets::subServerReply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("abc:4762") << QByteArray::fromHex("66030000006162639a120000") << true << "abc" << 4762;
    // The length 6 covers "abc", a zero byte and "de". The host ends at the zero, but the port is
    // read behind all six bytes; reading on from the zero would take "de" for part of the port.
    QTest::newRow("host up to its zero byte") << QByteArray::fromHex("6606000000616263006465" "9a120000") << true
                                              << "abc" << 4762;
    // 9a120100 is 0x1129a; cut to 16 bits it leaves 0x129a, again 4762.
    QTest::newRow("port from the low 16 bits") << QByteArray::fromHex("6601000000" "78" "9a120100") << true << "x"
                                               << 4762;
    // A reply that ends early is still accepted. The bytes present count as the low ones, so a
    // lone 9a gives port 154, and a port with no bytes at all is 0.
    QTest::newRow("port cut short") << QByteArray::fromHex("6603000000616263" "9a") << true << "abc" << 0x9A;
    QTest::newRow("host cut short") << QByteArray::fromHex("66050000006162") << true << "ab" << 0;
    QTest::newRow("command only") << QByteArray::fromHex("66") << true << "" << 0;
    // ffffffff reads as -1. This reply is refused before anything is stored, which the untouched
    // host "before" and port 1 prove.
    QTest::newRow("negative host length") << QByteArray::fromHex("66ffffffff6162639a120000") << false << "before" << 1;
    QTest::newRow("other command") << QByteArray::fromHex("67030000006162639a120000") << false << "before" << 1;
    QTest::newRow("empty") << QByteArray() << false << "before" << 1;
}

void TestProtocolPackets::subServerReply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(QString, host);
    QFETCH(int, port);
    // Start values that no accepted row expects, so a write by a refused reply would be noticed.
    data()->subServerHost = QStringLiteral("before");
    data()->subServerPort = 1;
    QSignalSpy stored(&m_subServer, &Protocol_getSubServer::recvSubServer);
    QSignalSpy result(&m_subServer, &Protocol_getSubServer::result);

    QCOMPARE(m_subServer.parse(packet), parsed);
    QCOMPARE(data()->subServerHost.get(), host);
    QCOMPARE(int(data()->subServerPort), port);
    QCOMPARE(stored.count(), parsed ? 1 : 0);
    QCOMPARE(result.count(), parsed ? 1 : 0);
    if (parsed)
        QCOMPARE(result.at(0), QVariantList({host, QVariant::fromValue(quint16(port))}));
}

// The type decides how the account is written: 1 as text behind "86", 2 as plain text, 0 and 3 as
// a four-byte number, and 7 not at all. The phone row has length 7, two for "86" and five for
// "12345"; 1234 is 0x4d2, hence d2040000.
void TestProtocolPackets::loginRequestAccountByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QByteArray>("accountField");
    QTest::newRow("type 1: phone behind 86") << 1 << "12345" << QByteArray::fromHex("07" "3836" "3132333435");
    QTest::newRow("type 0: number") << 0 << "1234" << QByteArray::fromHex("d2040000");
    QTest::newRow("type 0: not a number") << 0 << "abc" << QByteArray::fromHex("00000000");
    // 4294967296 is 2^32, one more than four bytes hold. It is sent as 0, just like text that is
    // no number.
    QTest::newRow("type 0: beyond 32 bits") << 0 << "4294967296" << QByteArray::fromHex("00000000");
    QTest::newRow("type 3: number") << 3 << "1234" << QByteArray::fromHex("d2040000");
    QTest::newRow("type 2: text") << 2 << "alice" << QByteArray::fromHex("05") + "alice";
    QTest::newRow("type 7: nothing") << 7 << "1234" << QByteArray();
}

void TestProtocolPackets::loginRequestAccountByType()
{
    QFETCH(int, type);
    QFETCH(QString, account);
    QFETCH(QByteArray, accountField);
    data()->loginType = quint8(type);
    data()->loginAccount = account;
    data()->loginPassword = QStringLiteral("pw");
    // The order is command 39, a byte 54, version, type, account, password, uuid, with one length
    // byte before each text. The literals are split after the escapes because "\x083" would read
    // the 3 as another hex digit. 0x26 is the uuid's length, 38.
    const QByteArray expected = QByteArray::fromHex("2736") + "\x08" "3.6.0102" + char(type) + accountField
                                + "\x02" "pw" + "\x26" + data()->sessionUuid.toLatin1();
    QCOMPARE(Protocol_pcLogin::loginRequest(), expected);
}

// A length byte holds at most 255, so 255 bytes pass and 256 refuse the whole request. What counts
// is the encoded size: 128 letters of two bytes each make 256, and so do 254 digits once "86"
// stands in front.
void TestProtocolPackets::loginRequestRefusesLongTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("refused");
    const QString longText(256, QLatin1Char('p'));
    QTest::newRow("password of 255 bytes") << 0 << "1" << QString(255, QLatin1Char('p')) << "1" << false;
    QTest::newRow("password of 256 bytes") << 0 << "1" << longText << "1" << true;
    QTest::newRow("password of 128 two-byte letters") << 0 << "1" << QString(128, QChar(0x00E9)) << "1" << true;
    QTest::newRow("account text of 256 bytes") << 2 << longText << "pw" << "1" << true;
    QTest::newRow("phone of 254 digits behind 86") << 1 << QString(254, QLatin1Char('1')) << "pw" << "1" << true;
    QTest::newRow("version of 256 bytes") << 0 << "1" << "pw" << longText << true;
}

void TestProtocolPackets::loginRequestRefusesLongTexts()
{
    QFETCH(int, type);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, version);
    QFETCH(bool, refused);
    data()->loginType = quint8(type);
    data()->loginAccount = account;
    data()->loginPassword = password;
    data()->appVersion = version;
    // The log keeps the lines of earlier rows, so the test compares the growth, one line for a
    // refusal and none otherwise, and not the total.
    const int linesBefore = logText().count(QStringLiteral("Protocol_pcLogin::login: a text of"));
    QCOMPARE(Protocol_pcLogin::loginRequest().isNull(), refused);
    const QString log = logText();
    QCOMPARE(log.count(QStringLiteral("Protocol_pcLogin::login: a text of")), linesBefore + (refused ? 1 : 0));
    // The warning may report a text's length but not the password: even its first 100 characters
    // must not be in the log.
    QVERIFY(!log.contains(password.left(100)));
}

// The layout is [39][ekid][result], then for result 0 a phone with a one-byte length and, if bytes
// remain, a json text with a four-byte length. The head holds the command and ekid 77. Result 0
// moves the login state to 1; the other rows leave it at 2.
void TestProtocolPackets::loginReply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("stateAfter");
    const QByteArray head = QByteArray::fromHex("274d000000");
    QTest::newRow("success, empty phone") << head + QByteArray::fromHex("0000") << true << 0 << "" << QByteArray() << 1;
    QTest::newRow("refused with 3") << head + QByteArray::fromHex("03") << true << 3 << "" << QByteArray() << 2;
    // The single byte behind the phone cannot make up a json length. The login still succeeds,
    // with an empty json.
    QTest::newRow("phone, one byte short of a json length")
        << head + QByteArray::fromHex("0005313233343500") << true << 0 << "12345" << QByteArray() << 1;
    QTest::newRow("phone and json") << head + QByteArray::fromHex("000531323334350300616263") << true << 0 << "12345"
                                    << QByteArray("abc") << 1;
    QTest::newRow("json cut short") << head + QByteArray::fromHex("0005313233343505006162") << true << 0 << "12345"
                                    << QByteArray("ab") << 1;
    // The phone's length 5 spans "12", a zero byte and "45"; the text ends at the zero.
    QTest::newRow("phone up to its zero byte") << head + QByteArray::fromHex("00053132003435") << true << 0 << "12"
                                               << QByteArray() << 1;
    QTest::newRow("phone cut short") << head + QByteArray::fromHex("00053132") << true << 0 << "12" << QByteArray()
                                     << 1;
    // These two are refused for different reasons: one has no result at all, the other reports
    // success but lacks the phone's length byte. A refusal with result 3 needs no such byte and is
    // accepted above.
    QTest::newRow("no result byte") << head << false << 0 << "" << QByteArray() << 2;
    QTest::newRow("success without phone length") << head + QByteArray::fromHex("00") << false << 0 << ""
                                                   << QByteArray() << 2;
}

void TestProtocolPackets::loginReply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(int, result);
    QFETCH(QString, phone);
    QFETCH(QByteArray, json);
    QFETCH(int, stateAfter);
    // The ekid starts at 0 so that finding 77 later proves the handler stored it, even for a
    // packet it then refuses. The phone "old" does the same for the phone of a successful login.
    setOwnEkid(0);
    data()->user.update([](EkUser &user) { user.setPhone(QStringLiteral("old")); });
    QSignalSpy spy(&m_login, &Protocol_pcLogin::result);

    QCOMPARE(m_login.parse(packet), parsed);
    QCOMPARE(data()->user.get().getEkid(), quint32(kOwnEkid)); // stored whatever the result
    QCOMPARE(int(data()->loginState), stateAfter);
    QCOMPARE(spy.count(), parsed ? 1 : 0);
    if (!parsed)
        return;
    const QVariantList arguments = spy.at(0);
    QCOMPARE(arguments.at(0).value<quint8>(), quint8(result));
    QCOMPARE(arguments.at(1).value<quint32>(), kOwnEkid);
    QCOMPARE(arguments.at(2).toString(), phone);
    QCOMPARE(arguments.at(3).toBool(), false);
    QCOMPARE(arguments.at(4).toByteArray(), json);
    if (result == 0)
        QCOMPARE(data()->user.get().getPhone(), phone);
}

// The binary fields are read back in sequence instead of being compared as one literal, since the
// json holds values that differ between machines. The head is command 87, ekid 77 and a byte 12.
void TestProtocolPackets::reconnectLoginRequest()
{
    data()->orgIdText = QStringLiteral("42");
    data()->orgUserNo = QStringLiteral("u01");
    data()->orgPassword = QStringLiteral("secret");
    const QByteArray packet = CTcpSocket::reconnectLoginRequest();
    const QByteArray head = QByteArray::fromHex("574d0000000c");
    QVERIFY(packet.startsWith(head));
    EkWireReader reader(packet, head.size());
    // This length counts what follows it: the head takes 6 bytes and the length itself 4, so 10
    // are subtracted from the packet size.
    QCOMPARE(reader.i32(), packet.size() - 10);
    QCOMPARE(reader.i32(), 42);
    QCOMPARE(reader.u8(), quint8(5));
    QCOMPARE(reader.text8(), QByteArray("u01"));
    QCOMPARE(reader.text8(), QByteArray("secret"));
    const QByteArray jsonText = reader.text32();
    // Ending exactly here shows that the json is the last field and that none of the reads above
    // ran past the packet.
    QVERIFY(reader.atEnd() && !reader.failed());
    QVERIFY(jsonText.contains('\n')); // the indented form
    const QJsonObject json = QJsonDocument::fromJson(jsonText).object();
    QCOMPARE(json.keys(), QStringList({"mac", "name", "platform", "uuid", "version"}));
    QCOMPARE(json.value(QStringLiteral("platform")).toInt(), 54);
    QCOMPARE(json.value(QStringLiteral("uuid")).toString(), data()->createUuid());
    QCOMPARE(json.value(QStringLiteral("version")).toString(), QStringLiteral("3.6.0102"));

    // With a one-byte length in front, a password of 256 bytes cannot be sent, and the builder
    // answers with a null array instead of a shortened login.
    data()->orgPassword = QString(256, QLatin1Char('s'));
    QVERIFY(CTcpSocket::reconnectLoginRequest().isNull());
}

// orgIdText is sent as an unsigned four-byte number: 123 is 0x7b, and the largest value fills all
// four bytes. Text that is no number, or empty, goes out as 0.
void TestProtocolPackets::heartRequest_data()
{
    QTest::addColumn<QString>("orgId");
    QTest::addColumn<QByteArray>("orgField");
    QTest::newRow("number") << "123" << QByteArray::fromHex("7b000000");
    QTest::newRow("largest") << "4294967295" << QByteArray::fromHex("ffffffff");
    QTest::newRow("not a number") << "abc" << QByteArray::fromHex("00000000");
    QTest::newRow("empty") << "" << QByteArray::fromHex("00000000");
}

void TestProtocolPackets::heartRequest()
{
    QFETCH(QString, orgId);
    QFETCH(QByteArray, orgField);
    data()->orgIdText = orgId;
    const QByteArray deviceId = data()->createUuid().toLatin1();
    // The literal below writes the length as 0x26, which is right only for an id of 38 characters;
    // this check fails first if that changes.
    QCOMPARE(deviceId.size(), 38);
    QCOMPARE(Protocol_heart::heartRequest(), QByteArray::fromHex("2c4d000000") + orgField + "\x26" + deviceId);
}

void TestProtocolPackets::messageRequest_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("tail");
    // The block length is 11: a four-byte length and one byte for "a", then a four-byte length and
    // two bytes for "bc". Without extras the length is still sent, as zero.
    QTest::newRow("two extras") << QStringList({"a", "bc"})
                                << QByteArray::fromHex("0b000000" "0100000061" "020000006263");
    QTest::newRow("no extras") << QStringList() << QByteArray::fromHex("00000000");
}

void TestProtocolPackets::messageRequest()
{
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, tail);
    // Mixed digits make the byte order visible: 0x12345678 must come out as 78563412, and -1 as
    // ffffffff.
    QCOMPARE(Protocol_message::messageRequest(0x12345678, -1, QStringLiteral("hi"), 2, extra),
             QByteArray::fromHex("0e4d000000" "78563412" "ffffffff" "020000006869" "02") + tail);
}

// The type sets how many extras are read: five for type 1, four for 2 and 3, two for 5, none for 0
// and 4. Missing ones become empty strings and surplus ones are dropped, so the length of the list
// depends on the type alone.
void TestProtocolPackets::messageReply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("type 0 ends after the date") << messagePacket(0, "hello") << true << "hello" << QStringList();
    QTest::newRow("type 2 takes the extension")
        << messagePacket(2, "p", fieldBlock({"report", "b", "c", "pdf"})) << true << "p"
        << QStringList({"report.pdf", "b", "c", "pdf"});
    // Type 2 rebuilds the first extra from the fourth. Only what follows the last dot is replaced,
    // so "archive.tar.gz" with "zip" becomes "archive.tar.zip"; a name without a dot just gets the
    // extension added.
    QTest::newRow("type 2 replaces the last extension")
        << messagePacket(2, "p", fieldBlock({"archive.tar.gz", "x", "y", "zip"})) << true << "p"
        << QStringList({"archive.tar.zip", "x", "y", "zip"});
    QTest::newRow("type 1 five fields") << messagePacket(1, "v", fieldBlock({"1", "2", "3", "4", "5"})) << true << "v"
                                        << QStringList({"1", "2", "3", "4", "5"});
    QTest::newRow("type 1 with four fields") << messagePacket(1, "v", fieldBlock({"1", "2", "3", "4"})) << true << "v"
                                             << QStringList({"1", "2", "3", "4", ""});
    QTest::newRow("type 5 two fields") << messagePacket(5, "m", fieldBlock({"lat", "lng", "more"})) << true << "m"
                                       << QStringList({"lat", "lng"});
    QTest::newRow("type 4 carries none") << messagePacket(4, "x", fieldBlock({"a"})) << true << "x" << QStringList();
    // fbffffff is -5. The block itself fits, so the message is still delivered, with the four
    // extras of type 3 left empty. A bad length for the text or for the block, as in the rows
    // below, refuses the message.
    QTest::newRow("field of negative length") << messagePacket(3, "f", QByteArray::fromHex("fbffffff6162")) << true
                                              << "f" << QStringList({"", "", "", ""});
    QTest::newRow("text up to its zero byte") << messagePacket(0, QByteArray("ab\0cd", 5)) << true << "ab"
                                              << QStringList();
    QTest::newRow("block does not fit") << messagePacket(1, "v", fieldBlock({"1"})).chopped(1) << false << ""
                                        << QStringList();
    // The type sits behind 1 + 4 + 4 + 4 + 4 + 3 = 20 bytes, so cutting at 20 removes exactly the
    // type and all that follows.
    QTest::newRow("no type byte") << messagePacket(0, "abc").left(20) << false << "" << QStringList();
    QTest::newRow("negative text length") << QByteArray::fromHex("0e010000000200000003000000ffffffff0000") << false
                                          << "" << QStringList();
    QTest::newRow("negative block length")
        << messagePacket(3, "f") + QByteArray::fromHex("feffffff") << false << "" << QStringList();
}

void TestProtocolPackets::messageReply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QFETCH(QString, msg);
    QFETCH(QStringList, extra);
    QSignalSpy spy(&m_message, &Protocol_message::recvMsg);
    QCOMPARE(m_message.parse(packet), parsed);
    QCOMPARE(spy.count(), parsed ? 1 : 0);
    if (!parsed)
        return;
    const QVariantMap map = spy.at(0).at(0).toMap();
    QCOMPARE(map.value(QStringLiteral("ekid")), QVariant(1u));
    QCOMPARE(map.value(QStringLiteral("toekid")), QVariant(2u));
    QCOMPARE(map.value(QStringLiteral("msgid")), QVariant(3));
    QCOMPARE(map.value(QStringLiteral("msg")).toString(), msg);
    // The expected type is taken from the packet. The text length is at offset 13 and the text at
    // 17, so the type byte is at 17 plus that length, for "hello" at 22.
    QCOMPARE(map.value(QStringLiteral("type")).toInt(), int(quint8(packet.at(17 + EkWireReader(packet, 13).i32()))));
    QCOMPARE(map.value(QStringLiteral("senddate")).toDouble(), 1.5);
    QCOMPARE(map.value(QStringLiteral("extra")).toStringList(), extra);
}

void TestProtocolPackets::receiptReplies()
{
    QSignalSpy server(&m_reply, &Protocol_reply::recvReply);
    QVERIFY(m_reply.parse(QByteArray::fromHex("0f4d000000" "01" "02" "05000000")));
    QCOMPARE(server.at(0).at(0).toMap(), QVariantMap({{"toekid", 77u}, {"type", 1}, {"subtype", 2}, {"msgid", 5}}));
    // The msgid has only its lowest byte here and still reads as 5. The type and subtype must be
    // present, but a short msgid does not refuse the receipt.
    QVERIFY(m_reply.parse(QByteArray::fromHex("0f4d000000010205")));
    QCOMPARE(server.at(1).at(0).toMap().value(QStringLiteral("msgid")), QVariant(5));
    QVERIFY(!m_reply.parse(QByteArray::fromHex("0f4d00000001"))); // no subtype
    QCOMPARE(server.count(), 2);

    QSignalSpy peer(&m_ccReply, &Protocol_ccReply::recvCCReply);
    // This receipt carries a second id before the type: 2a000000 is 42, the ekid in the map, while
    // the first id becomes toekid.
    QVERIFY(m_ccReply.parse(QByteArray::fromHex("104d0000002a000000" "03" "07000000")));
    QCOMPARE(peer.at(0).at(0).toMap(), QVariantMap({{"toekid", 77u}, {"ekid", 42u}, {"type", 3}, {"msgid", 7}}));
    QVERIFY(!m_ccReply.parse(QByteArray::fromHex("104d0000002a000000"))); // no type
    QCOMPARE(peer.count(), 1);
}

void TestProtocolPackets::peerReceiptAndPushRequests()
{
    data()->orgIdText = QStringLiteral("1234");
    QCOMPARE(Protocol_ccReply::ccReplyRequest(42, 3, 7), QByteArray::fromHex("104d0000002a0000000307000000"));
    // orgIdText goes at the end as bare text, without a length and not as a number like in the
    // heartbeat; the receiver can find its end only from the packet size.
    QCOMPARE(Protocol_push::pushRequest(42, 5), QByteArray::fromHex("134d0000002a00000005") + "1234");
}

void TestProtocolPackets::pushReply_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("parsed");
    // Seven bytes are the minimum: the command, a four-byte ekid and two single bytes, which the
    // signal passes on as 1 and 2.
    QTest::newRow("7 bytes") << QByteArray::fromHex("134d0000000102") << true;
    QTest::newRow("6 bytes") << QByteArray::fromHex("134d00000001") << false;
}

void TestProtocolPackets::pushReply()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, parsed);
    QSignalSpy spy(&m_push, &Protocol_push::recvPush);
    QCOMPARE(m_push.parse(packet), parsed);
    QCOMPARE(spy.count(), parsed ? 1 : 0);
    if (parsed)
        QCOMPARE(spy.at(0), QVariantList({QVariant::fromValue(quint32(77)), QVariant::fromValue(quint8(1)),
                                          QVariant::fromValue(quint8(2))}));
}

void TestProtocolPackets::logoutRequest()
{
    QCOMPARE(Protocol_logout::logoutRequest(), QByteArray::fromHex("234d000000"));
}

// shortestHandled is the length from which parse() must return true; every shorter cut must return
// false. For 39 it is 7 on success, where the phone's length byte is needed, and 6 on a refusal.
void TestProtocolPackets::everyHandlerSurvivesEveryTruncation_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("shortestHandled");
    QTest::newRow("102") << "102" << QByteArray::fromHex("66030000006162639a120000") << 1;
    QTest::newRow("39 success") << "39" << QByteArray::fromHex("274d000000000531323334350300616263") << 7;
    QTest::newRow("39 refused") << "39" << QByteArray::fromHex("274d00000003") << 6;
    QTest::newRow("44") << "44" << QByteArray::fromHex("2c00") << 1;
    // 21 bytes reach up to the type byte: 17 before the text, 3 of text, 1 of type. The date
    // behind it may be cut off without the message being refused.
    QTest::newRow("14 type 0") << "14" << messagePacket(0, "abc") << 21;
    const QByteArray withBlock = messagePacket(3, "abc", fieldBlock({"a", "b", "c", "d"}));
    // With a block, nothing less than the full packet will do, because the block's length no
    // longer fits as soon as one byte is gone.
    QTest::newRow("14 type 3") << "14" << withBlock << withBlock.size();
    QTest::newRow("15") << "15" << QByteArray::fromHex("0f4d000000010205000000") << 7;
    QTest::newRow("16") << "16" << QByteArray::fromHex("104d0000002a0000000307000000") << 10;
    QTest::newRow("19") << "19" << QByteArray::fromHex("134d0000000102") << 7;
    QTest::newRow("35") << "35" << QByteArray::fromHex("234d000000") << 1;
}

void TestProtocolPackets::everyHandlerSurvivesEveryTruncation()
{
    QFETCH(QString, handler);
    QFETCH(QByteArray, packet);
    QFETCH(int, shortestHandled);
    // A handler name used in the table needs an entry here: value() returns null for an unknown
    // key, and the loop below calls through that pointer.
    const QHash<QString, Protocol *> handlers = {
        {"102", &m_subServer}, {"39", &m_login}, {"44", &m_heart}, {"14", &m_message},
        {"15", &m_reply},      {"16", &m_ccReply}, {"19", &m_push}, {"35", &m_logout}};
    Protocol *protocol = handlers.value(handler);
    // Runs from the empty packet to the complete one, both included. The message names the length,
    // since one row covers many cuts.
    for (int length = 0; length <= packet.size(); ++length) {
        const bool handled = protocol->parse(packet.left(length));
        QVERIFY2(handled == (length >= shortestHandled), qPrintable(QStringLiteral("length %1").arg(length)));
    }
}

EK_TEST_GUILESS_MAIN(TestProtocolPackets)
#include "tst_protocolpackets.moc"

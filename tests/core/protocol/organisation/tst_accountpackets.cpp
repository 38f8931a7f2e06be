/*
 * Checks the organisation account packets in both directions: the bytes of the requests, and the
 * signals that come from parsing answers. Request tests call the static builders and compare whole
 * packets; answer tests give hand-made packets to the registered dispatcher and look at what it
 * emits, through emitted() or AccountSpies. The account number and phone that initTestCase() puts
 * into the shared DataManager appear in the expected requests. The last test takes the session's
 * organisation and password through refused, unmatched, unsent and accepted log-ins, and its steps
 * must keep their order because each starts from what the one before left.
 */
#include "ektest.h"
#include "ekwirewriter.h"
#include "organisationtestsupport.h"
#include "protocol_e_changepassword.h"
#include "protocol_e_getenterprise.h"
#include "protocol_e_getentype.h"
#include "protocol_e_login.h"
#include "protocol_e_register.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;
using namespace OrganisationTestSupport;

namespace {

const QByteArray kLoginJson = "{\"orgmsgid\":\"12\"}";

// An accepted answer of sub-command 3 up to its extra text, then tail.
QByteArray acceptedLogin(const QByteArray &tail, qint32 extraLength = 5)
{
    // Offsets: command 0, account 1, sub-command 5, result 6, user type 7, organisation 8, version
    // 12 and the name's length at 16. The port 1a120000 is 0x121A = 4634. The given extraLength is
    // written as it is while the text stays five bytes long, so a caller can make the two
    // disagree.
    return hex("57 e9030000 03 00 01 07000000 03000000 04") + "Acme" + hex("01") + "A" + hex("02 09") + "127.0.0.1"
        + hex("1a120000") + i32(extraLength) + "x:y:z" + tail;
}

QByteArray organisationEntry(qint32 orgId, const QByteArray &shortName, const QByteArray &extra)
{
    // Two numbers, a name with a one-byte length and an extra text with a four-byte length: Acme
    // with e1 takes 8 + 5 + 6 = 19 bytes.
    return EkWireWriter().i32(orgId).i32(2).text8(shortName).text32(extra).packet();
}

QByteArray typeEntry(const QByteArray &text, const QByteArray &code)
{
    // The leading number is not among the values reported for an entry. The text a with code 1
    // takes 4 + 2 + 5 = 11 bytes.
    return EkWireWriter().i32(0).text8(text).text32(code).packet();
}

// Spies on every signal of the account answers.
struct AccountSpies
{
    // A spy records from its construction on, so the struct must exist before the packet is
    // parsed.
    QSignalSpy reg { dispatcher(), &Protocol_Enterprise::regResult };
    QSignalSpy login { dispatcher(), &Protocol_Enterprise::loginResult };
    QSignalSpy list { dispatcher(), &Protocol_Enterprise::recvEnList };
    QSignalSpy password { dispatcher(), &Protocol_Enterprise::changePasswordResult };
    QSignalSpy types { dispatcher(), &Protocol_Enterprise::recvEnType };

    // Adds up all five, so that a signal of the wrong kind is noticed too.
    int count() const { return reg.count() + login.count() + list.count() + password.count() + types.count(); }
};

} // namespace

class TestAccountPackets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Requests: golden bytes.
    void organisationTypesRequest();
    void organisationsOfAPhoneRequest();
    void registrationRequest();
    void loginRequest();
    void passwordRequest();
    void requestsRefuseTooLongTexts_data();
    void requestsRefuseTooLongTexts();

    // Answers.
    void loginAnswer_data();
    void loginAnswer();
    void organisationListAnswer();
    void organisationTypesAnswer();
    void registrationAndPasswordAnswers();
    void answersCutShortAtEveryLength_data();
    void answersCutShortAtEveryLength();
    void negativeLengthsAreRefused_data();
    void negativeLengthsAreRefused();

    // The session keeps the last accepted organisation and password.
    void refusedLoginKeepsTheSessionValues();
};

void TestAccountPackets::initTestCase()
{
    // The answer tests call through this pointer, so a missing dispatcher has to stop the run
    // here.
    QVERIFY(dispatcher());
    data()->user.update([](EkUser &user) {
        // 1001 is 0x3E9, the e9030000 in the headers below.
        user.setEkid(1001);
        user.setPhone(QStringLiteral("13800000000"));
    });
}

void TestAccountPackets::organisationTypesRequest()
{
    // Sub-command 0x13 = 19 goes out with account 0 although the session has an account. Its body
    // is four zero bytes.
    QCOMPARE(Protocol_E_getEnType::enTypeRequest(), hex("57 00000000 13 04000000 00000000"));
}

void TestAccountPackets::organisationsOfAPhoneRequest()
{
    // The map's content becomes tel in the JSON. The body carries a second length in front of the
    // JSON: 29 bytes of JSON make a body of 33.
    const QByteArray json = "{\n    \"tel\": \"13800010001\"\n}\n";
    const QByteArray body = i32(json.size()) + json;
    QVariantMap map { { QStringLiteral("content"), QStringLiteral("13800010001") } };
    // Without an ekid key the header's account is 0, although the session has one.
    QCOMPARE(Protocol_E_getEnterprise::enterpriseRequest(map), hex("57 00000000 08") + i32(body.size()) + body);
    // Any "ekid" text puts the own account number in the header, never the given one.
    map.insert(QStringLiteral("ekid"), QStringLiteral("555"));
    QCOMPARE(Protocol_E_getEnterprise::enterpriseRequest(map), hex("57 e9030000 08") + i32(body.size()) + body);
}

void TestAccountPackets::registrationRequest()
{
    // The extra is a map here and goes out as JSON, unlike in the log-in request, where it is a
    // plain text.
    const QVariantMap map { { QStringLiteral("edittype"), 0 }, { QStringLiteral("name"), QStringLiteral("Acme") },
        { QStringLiteral("shortname"), QStringLiteral("Ac") }, { QStringLiteral("port"), 0 },
        { QStringLiteral("adminpassword"), QStringLiteral("pw") },
        { QStringLiteral("createname"), QStringLiteral("Li") },
        { QStringLiteral("createphone"), QStringLiteral("138") },
        { QStringLiteral("extra"), QVariantMap { { QStringLiteral("orgtype"), QStringLiteral("0") } } } };
    const QByteArray json = "{\n    \"orgtype\": \"0\"\n}\n";
    // The five texts have one-byte lengths and the JSON a four-byte one. The zero bytes between
    // them hold their places, since dropping one would shift everything behind it.
    const QByteArray body = hex("00 00000000 04") + "Acme" + hex("02") + "Ac" + hex("00 00 00000000 02") + "pw"
        + hex("00 02") + "Li" + hex("00 03") + "138" + i32(json.size()) + json;
    QCOMPARE(Protocol_E_register::registerRequest(map), hex("57 00000000 01") + i32(body.size()) + body);
    // Without "extra" the JSON block is the empty object.
    QVERIFY(Protocol_E_register::registerRequest({}).endsWith(i32(4) + "{\n}\n"));
}

void TestAccountPackets::loginRequest()
{
    const QVariantMap map { { QStringLiteral("orgid"), QStringLiteral("7") },
        { QStringLiteral("password"), QStringLiteral("pw") }, { QStringLiteral("extra"), QStringLiteral("x") } };
    // The phone comes from the session, as the map has none; 0b is its eleven digits. The orgid is
    // a text in the map and a number in the packet. Body: 4 + 12 + 3 + 5 = 24.
    const QByteArray body = hex("07000000 0b") + "13800000000" + hex("02") + "pw" + hex("01000000") + "x";
    QCOMPARE(Protocol_E_login::loginRequest(map), hex("57 e9030000 03") + i32(body.size()) + body);
}

void TestAccountPackets::passwordRequest()
{
    const QVariantMap map { { QStringLiteral("orgid"), 7 }, { QStringLiteral("userid"), QStringLiteral("u1") },
        { QStringLiteral("edittype"), 2 }, { QStringLiteral("oldpassword"), QString() },
        { QStringLiteral("password"), QStringLiteral("secret") }, { QStringLiteral("ekid"), 99 } };
    // The ekid 99 gives way to the session's 1001. After the user id come the edit type 02, the
    // empty old password as length 00 and the new one behind 06. Body: 4 + 3 + 1 + 1 + 7 = 16 =
    // 0x10.
    QCOMPARE(Protocol_E_changePassword::changePasswordRequest(map),
        hex("57 e9030000 09 10000000 07000000 02") + "u1" + hex("02 00 06") + "secret");
}

void TestAccountPackets::requestsRefuseTooLongTexts_data()
{
    // The sub-command whose builder is tested: 1 registers, 3 logs in, 9 changes the password.
    QTest::addColumn<int>("which");
    QTest::addColumn<QVariantMap>("map");
    // 256 is the first length that one byte cannot hold; cut to a byte it would read as 0.
    const QString secret = QString(256, QLatin1Char('s'));
    QTest::newRow("registration name") << 1 << QVariantMap { { QStringLiteral("name"), secret } };
    QTest::newRow("log-in password") << 3 << QVariantMap { { QStringLiteral("password"), secret } };
    QTest::newRow("new password") << 9 << QVariantMap { { QStringLiteral("password"), secret } };
    QTest::newRow("old password") << 9 << QVariantMap { { QStringLiteral("oldpassword"), secret } };
}

void TestAccountPackets::requestsRefuseTooLongTexts()
{
    QFETCH(int, which);
    QFETCH(QVariantMap, map);
    // Counted before the build because earlier rows leave lines in the same log.
    const int refusals = logText().count(QStringLiteral("does not fit its one-byte length"));
    const QByteArray packet = which == 1 ? Protocol_E_register::registerRequest(map)
        : which == 3                     ? Protocol_E_login::loginRequest(map)
                                         : Protocol_E_changePassword::changePasswordRequest(map);
    QVERIFY(packet.isEmpty());
    const QString log = logText();
    QCOMPARE(log.count(QStringLiteral("does not fit its one-byte length")), refusals + 1);
    // A refused text may be a password, so the message must not repeat it.
    QVERIFY(!log.contains(QString(256, QLatin1Char('s'))));
}

void TestAccountPackets::loginAnswer_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QVariantMap>("expected");
    QVariantMap accepted { { QStringLiteral("result"), 0 }, { QStringLiteral("usertype"), 1 },
        { QStringLiteral("orgid"), 7 }, { QStringLiteral("version"), 3 }, { QStringLiteral("name"), "Acme" },
        { QStringLiteral("shortname"), "A" }, { QStringLiteral("servertype"), 2 },
        { QStringLiteral("ip"), "127.0.0.1" }, { QStringLiteral("port"), 4634 }, { QStringLiteral("extra"), "x:y:z" } };
    // The rows differ in what follows the extra text. Nothing, or a single byte, is too little for
    // the two-byte JSON length, so the json key is absent; a length of zero gives the key with an
    // empty value.
    QTest::newRow("ends after the extra text") << acceptedLogin(QByteArray()) << accepted;
    QTest::newRow("one byte after it") << acceptedLogin(hex("00")) << accepted;
    QVariantMap emptyJson = accepted;
    emptyJson.insert(QStringLiteral("json"), QByteArray(""));
    QTest::newRow("zero JSON length") << acceptedLogin(hex("0000")) << emptyJson;
    QVariantMap withJson = accepted;
    withJson.insert(QStringLiteral("json"), kLoginJson);
    QTest::newRow("JSON as bytes") << acceptedLogin(EkWireWriter().text16(kLoginJson).packet()) << withJson;
    // Answer 2 reads the same way.
    QByteArray two = acceptedLogin(QByteArray());
    // Offset 5 is the sub-command, behind the command byte and the four account bytes.
    two[5] = 2;
    QTest::newRow("sub-command 2") << two << accepted;
    // A refusal is its result byte alone; one followed by more bytes is malformed (refused, no signal).
    QTest::newRow("refused") << hex("57 e9030000 03 01") << QVariantMap { { QStringLiteral("result"), 1 } };
}

void TestAccountPackets::loginAnswer()
{
    QFETCH(QByteArray, packet);
    QFETCH(QVariantMap, expected);
    // If the signal does not come exactly once, emitted() gives a null value and toMap() an empty
    // map, which matches none of the rows.
    QCOMPARE(emitted(&Protocol_Enterprise::loginResult, packet).toMap(), expected);
}

void TestAccountPackets::organisationListAnswer()
{
    // 00 is the result and 02 the count. The numbers of an entry come out as texts, and -2 shows
    // that the organisation number is read as signed.
    const QByteArray answer = hex("57 e9030000 08 00 02") + organisationEntry(81000001, "Acme", "e1")
        + organisationEntry(-2, "B", QByteArray());
    const QVariantList entries {
        QVariantMap { { QStringLiteral("orgid"), QStringLiteral("81000001") }, { QStringLiteral("version"), "2" },
            { QStringLiteral("shortname"), "Acme" }, { QStringLiteral("extra"), "e1" } },
        QVariantMap { { QStringLiteral("orgid"), QStringLiteral("-2") }, { QStringLiteral("version"), "2" },
            { QStringLiteral("shortname"), "B" }, { QStringLiteral("extra"), QString() } },
    };
    QCOMPARE(emitted(&Protocol_Enterprise::recvEnList, answer).toMap(),
        (QVariantMap { { QStringLiteral("result"), 0 }, { QStringLiteral("orginfo"), entries } }));
    // Count 0, and a failure result, give the empty list.
    const QVariantMap none { { QStringLiteral("result"), 0 }, { QStringLiteral("orginfo"), QVariantList() } };
    QCOMPARE(emitted(&Protocol_Enterprise::recvEnList, hex("57 e9030000 08 00 00")).toMap(), none);
    // The 09 after the failure is not taken as a count. If it were, nine entries would be missing
    // and the answer would not be reported.
    QCOMPARE(emitted(&Protocol_Enterprise::recvEnList, hex("57 e9030000 08 05 09")).toMap(),
        (QVariantMap { { QStringLiteral("result"), 5 }, { QStringLiteral("orginfo"), QVariantList() } }));
}

void TestAccountPackets::organisationTypesAnswer()
{
    // The texts go in as UTF-8, so the one-byte length is 6 for two characters.
    const QByteArray answer = hex("57 00000000 13 00 02") + typeEntry("企业", "1") + typeEntry("学校", "22");
    const QVariantList entries {
        QVariantMap { { QStringLiteral("text"), QStringLiteral("企业") }, { QStringLiteral("type"), "1" } },
        QVariantMap { { QStringLiteral("text"), QStringLiteral("学校") }, { QStringLiteral("type"), "22" } },
    };
    QCOMPARE(emitted(&Protocol_Enterprise::recvEnType, answer).toMap(),
        (QVariantMap { { QStringLiteral("result"), 0 }, { QStringLiteral("count"), 2 },
            { QStringLiteral("entypelist"), entries } }));
    QCOMPARE(emitted(&Protocol_Enterprise::recvEnType, hex("57 00000000 13 00 00")).toMap(),
        (QVariantMap { { QStringLiteral("result"), 0 }, { QStringLiteral("count"), 0 },
            { QStringLiteral("entypelist"), QVariantList() } }));
    // A failure gives the result alone, without count or list, whereas the organisation list keeps
    // an empty orginfo.
    QCOMPARE(emitted(&Protocol_Enterprise::recvEnType, hex("57 00000000 13 01")).toMap(),
        (QVariantMap { { QStringLiteral("result"), 1 } }));
}

void TestAccountPackets::registrationAndPasswordAnswers()
{
    QCOMPARE(emitted(&Protocol_Enterprise::regResult, hex("57 00000000 01 00 07000000 05000000")).toMap(),
        (QVariantMap {
            { QStringLiteral("result"), 0 }, { QStringLiteral("orgid"), 7 }, { QStringLiteral("version"), 5 } }));
    // The bytes after a failure result are ignored, so no orgid is reported.
    QCOMPARE(emitted(&Protocol_Enterprise::regResult, hex("57 00000000 01 02 07000000")).toMap(),
        (QVariantMap { { QStringLiteral("result"), 2 } }));
    // A user id of length 0 puts the edit type at 11 and the result at 12.
    QCOMPARE(emitted(&Protocol_Enterprise::changePasswordResult, hex("57 e9030000 09 07000000 00 02 01")).toMap(),
        (QVariantMap { { QStringLiteral("orgid"), 7 }, { QStringLiteral("userid"), QString() },
            { QStringLiteral("edittype"), 2 }, { QStringLiteral("result"), 1 } }));
    // With a user id of two bytes the edit type moves to 13 and the result to 14.
    QCOMPARE(emitted(&Protocol_Enterprise::changePasswordResult, hex("57 e9030000 09 07000000 02 7531 02 00"))
                 .toMap()
                 .value(QStringLiteral("userid")),
        QVariant(QStringLiteral("u1")));
}

void TestAccountPackets::answersCutShortAtEveryLength_data()
{
    QTest::addColumn<QByteArray>("answer");
    // For the accepted log-in, n = 4 and m = 1 put the address length byte at 24, so 25 bytes are
    // enough; address, port and extra text may be cut.
    QTest::addColumn<int>("needed"); // the shortest cut that is still reported
    // The address length byte (offset 19 + n + m) is the last single byte read.
    QTest::newRow("3 accepted") << acceptedLogin(EkWireWriter().text16(kLoginJson).packet()) << 25;
    // The result at offset 6 is all that a refusal needs.
    QTest::newRow("3 refused") << hex("57 e9030000 03 04") << 7;
    // With entries of 19 and 16 bytes the cut must reach 8 + 19 + 16 + 9 = 52, which takes in the
    // third entry's two numbers and its length byte. What follows that byte may be cut.
    const QByteArray first = organisationEntry(1, "Acme", "e1");
    const QByteArray second = organisationEntry(2, "B", "e2");
    // Not even the first two entries are reported when the third one's length byte is missing.
    QTest::newRow("8 three entries") << hex("57 e9030000 08 00 03") + first + second + organisationEntry(3, "C", "")
                                     << 8 + first.size() + second.size() + 9;
    // 8 bytes up to the count, 11 for the first entry and 5 for the second one's number and length
    // byte make 24.
    QTest::newRow("19 two entries") << hex("57 00000000 13 00 02") + typeEntry("a", "1") + typeEntry("b", "2")
                                    << 8 + typeEntry("a", "1").size() + 5;
    // The result byte is enough here: the organisation and version behind it may be missing.
    QTest::newRow("1 accepted") << hex("57 00000000 01 00 07000000 05000000") << 7;
    // The result is the last byte, so only the whole answer of 15 bytes is reported.
    QTest::newRow("9") << hex("57 e9030000 09 07000000 02 7531 02 00") << 15;
}

void TestAccountPackets::answersCutShortAtEveryLength()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, needed);
    // Starts at 6 because the header of command, account and sub-command is complete only then.
    for (int length = 6; length <= answer.size(); ++length) {
        // New spies for each cut, so that the signals of earlier cuts are not counted again.
        AccountSpies spies;
        // The return value is true for refused cuts as well, so only the spies tell the two cases
        // apart.
        QVERIFY(dispatcher()->parse(answer.left(length)));
        QVERIFY2(spies.count() == (length >= needed ? 1 : 0), qPrintable(QStringLiteral("cut at %1").arg(length)));
    }
}

void TestAccountPackets::negativeLengthsAreRefused_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("signal");
    // A text that merely ends too early is still reported in this answer, but a negative length
    // refuses the whole packet.
    QTest::newRow("log-in extra length -1") << acceptedLogin(QByteArray(), -1) << "loginResult";
    QTest::newRow("organisation extra length -1")
        << hex("57 e9030000 08 00 01") + EkWireWriter().i32(1).i32(2).text8("A").i32(-1).packet() << "recvEnList";
    // The extreme case: this value has no positive counterpart in 32 bits.
    QTest::newRow("type code length -2^31")
        << hex("57 00000000 13 00 01") + EkWireWriter().i32(0).text8("a").i32(INT_MIN).packet() << "recvEnType";
}

void TestAccountPackets::negativeLengthsAreRefused()
{
    QFETCH(QByteArray, answer);
    // 87 is 0x57, the command byte of these answers.
    const int malformed = logText().count(QStringLiteral("protocol:87 "));
    AccountSpies spies;
    QVERIFY(dispatcher()->parse(answer));
    QCOMPARE(spies.count(), 0);
    QCOMPARE(logText().count(QStringLiteral("protocol:87 ")), malformed + 1);
}

void TestAccountPackets::refusedLoginKeepsTheSessionValues()
{
    // Stands in for an earlier accepted log-in; the checks below look for these two values.
    data()->orgIdText = QStringLiteral("7");
    data()->orgPassword = QStringLiteral("accepted-pw");
    const QByteArray refused = hex("57 e9030000 03 03");

    // A wrong password: nothing of the attempt is kept.
    dispatcher()->loginEnterprise(
        QVariantMap { { QStringLiteral("orgid"), 9 }, { QStringLiteral("password"), "bad" } });
    // Sending alone changes nothing: 9 has to wait for an answer that accepts it.
    QCOMPARE(data()->orgIdText.get(), QStringLiteral("7"));
    // The signal must have come, or the unchanged values would prove nothing.
    QVERIFY(emitted(&Protocol_Enterprise::loginResult, refused).isValid());
    QCOMPARE(data()->orgIdText.get(), QStringLiteral("7"));
    QCOMPARE(data()->orgPassword.get(), QStringLiteral("accepted-pw"));

    // An answer with no attempt waiting changes nothing either.
    QVERIFY(emitted(&Protocol_Enterprise::loginResult, acceptedLogin(QByteArray())).isValid());
    // Had the refused attempt still been waiting, this accepted answer would have stored 9.
    QCOMPARE(data()->orgIdText.get(), QStringLiteral("7"));

    // A request that could not be sent leaves no attempt behind.
    dispatcher()->loginEnterprise(
        QVariantMap { { QStringLiteral("orgid"), 8 }, { QStringLiteral("password"), QString(300, QLatin1Char('p')) } });
    // 300 characters do not fit the one-byte length, so there is no request. An attempt left
    // behind would make this answer store 8.
    QVERIFY(emitted(&Protocol_Enterprise::loginResult, acceptedLogin(QByteArray())).isValid());
    QCOMPARE(data()->orgIdText.get(), QStringLiteral("7"));

    // Accepted: the organisation sent and its password become the session's.
    dispatcher()->loginEnterprise(
        QVariantMap { { QStringLiteral("orgid"), "0009" }, { QStringLiteral("password"), "new" } });
    QVERIFY(emitted(&Protocol_Enterprise::loginResult, acceptedLogin(QByteArray())).isValid());
    // 0009 becomes 9, the plain form of the number. The answer itself names organisation 7, so the
    // stored value comes from the request and not from the answer.
    QCOMPARE(data()->orgIdText.get(), QStringLiteral("9"));
    QCOMPARE(data()->orgPassword.get(), QStringLiteral("new"));
}

EK_TEST_GUILESS_MAIN(TestAccountPackets)
#include "tst_accountpackets.moc"

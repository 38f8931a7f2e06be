/*
 * Checks the commands a user needs before having an account: asking for a code by phone,
 * registering, and signing up for a demo. Requests are compared with bytes written by hand, and
 * answers go through parse() with spies on the handlers' signals. The session in DataManager is
 * shared by the tests, and a demo answer may replace its user, so init() puts back account 555
 * before each test and each data row.
 */
#include "ektest.h"
#include "protocol_experience.h"
#include "protocol_getauthcode.h"
#include "protocol_register.h"
#include "sdkdatamanager.h"
#include "wirebytes.h"

#include <QJsonObject>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;

namespace {

using WireBytes::hex;

void setSession(quint32 ekid, const QString &phone, int loginState)
{
    EkUser user;
    user.setEkid(ekid);
    user.setPhone(phone);
    DataManager::getInstance()->user = user;
    DataManager::getInstance()->loginState = loginState;
}

// [143][0][result][orgid 9001][ekid 20001][phone][orgname "D"][pass "pw"][json {"phone": phone}]
QByteArray demoAnswer(quint8 result, const QByteArray &phone)
{
    const QByteArray json = "{\"phone\":\"" + phone + "\"}";
    QByteArray packet = hex("8f00") + char(result) + hex("29230000214e0000");
    packet += char(phone.size()) + phone + char(1) + "D" + char(2) + "pw";
    // The JSON's 16-bit length is written as its low byte and a zero, so the text must stay below
    // 256 bytes; with an 11-digit phone it has 23.
    packet.append(char(json.size())).append(char(0)).append(json);
    return packet;
}

} // namespace

class TestSignUpPackets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void requestsCarryNoAccountNumber();
    void registrationAnswers_data();
    void registrationAnswers();
    void demoAnswerTakesOverTheSessionOnlyForItsOwnSignUp_data();
    void demoAnswerTakesOverTheSessionOnlyForItsOwnSignUp();
};

void TestSignUpPackets::init()
{
    // State 2 is the one in which a demo answer may take over the session; the row "logged in
    // meanwhile" uses 1 instead.
    setSession(555, QStringLiteral("13000000000"), 2);
    DataManager::getInstance()->appVersion = QStringLiteral("3.6.0102");
}

void TestSignUpPackets::requestsCarryNoAccountNumber()
{
    const QByteArray phone = "13912345678";
    const QByteArray authCode
        = Protocol_getAuthCode::authCodeRequest(QVariantMap { { "type", 1 }, { "phone", QString(phone) } });
    // The version's length byte is 8 because init() set "3.6.0102"; another version there needs
    // another length here.
    const QByteArray head = hex("3401") + char(11) + phone + char(54) + char(8) + "3.6.0102";
    QVERIFY(authCode.startsWith(head));
    // The system's number depends on the machine running the test, so its value is not compared:
    // its length byte must match what is left of the packet, and that must be digits.
    const QByteArray system = authCode.mid(head.size() + 1);
    QCOMPARE(int(authCode.at(head.size())), system.size());
    QVERIFY(!system.isEmpty());
    QVERIFY(std::all_of(system.begin(), system.end(), [](char c) { return c >= '0' && c <= '9'; }));
    // The code as a number right after the phone; a code that is no number is sent as 0.
    QCOMPARE(Protocol_Register::registerRequest(
                 QVariantMap { { "type", 1 }, { "phone", QString(phone) }, { "authcode", "123456" }, { "password", "pw" } }),
        hex("3501") + char(11) + phone + hex("40e20100") + char(2) + "pw");
    // A missing password is still written, as a length byte of 0.
    QCOMPARE(Protocol_Register::registerRequest(QVariantMap { { "type", 2 }, { "phone", "1" }, { "authcode", "abc" } }),
        hex("35020131") + hex("00000000") + char(0));
    // Without "Json" the sign-up ends with the indented empty object.
    QCOMPARE(Protocol_Experience::signUpRequest(QVariantMap { { "phone", "1" }, { "username", "u" } }),
        hex("8f00") + char(1) + "1" + char(1) + "u" + hex("0400") + "{\n}\n");
    // Unlike the sign-up, the demo login does name the session's account: 2b020000 is 555. The
    // 0c000000 after it equals the 12 bytes that follow: four for organisation 9001, four for the
    // JSON's length and four of JSON.
    QCOMPARE(Protocol_Experience::demoLoginRequest(QVariantMap { { "orgid", 9001 } }),
        hex("8f01") + hex("2b020000") + hex("0c000000") + hex("29230000") + hex("04000000") + "{\n}\n");
    // A phone too long for its length byte refuses the request.
    QVERIFY(Protocol_getAuthCode::authCodeRequest(QVariantMap { { "phone", QString(300, QLatin1Char('1')) } }).isEmpty());
}

void TestSignUpPackets::registrationAnswers_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QVariantMap>("expected"); // empty: no signal

    QTest::newRow("code sent") << hex("340001") << QVariantMap { { "result", 0 }, { "type", 1 } };
    QTest::newRow("code without type") << hex("3401") << QVariantMap();
    // After the command come the result, 0, then account 20001 as 214e0000, then the type, 1. The
    // next row drops that last byte and is refused.
    QTest::newRow("registered") << hex("3500214e000001") << QVariantMap { { "result", 0 }, { "ekid", 20001 }, { "type", 1 } };
    QTest::newRow("registration without type") << hex("3500214e0000") << QVariantMap();
    QTest::newRow("other command") << hex("3600214e000001") << QVariantMap();
}

void TestSignUpPackets::registrationAnswers()
{
    QFETCH(QByteArray, packet);
    QFETCH(QVariantMap, expected);
    Protocol_getAuthCode authCode;
    Protocol_Register registration;
    QSignalSpy codes(&authCode, &Protocol_getAuthCode::recvAuthCode);
    QSignalSpy results(&registration, &Protocol_Register::registerResult);
    // The first byte picks the handler, and whatever is not GetAuthCode goes to the registration.
    // That is how the row "other command" tests Protocol_Register with a foreign first byte.
    Protocol &handler = quint8(packet.at(0)) == Protocol::GetAuthCode ? static_cast<Protocol &>(authCode)
                                                                      : static_cast<Protocol &>(registration);
    QCOMPARE(handler.parse(packet), !expected.isEmpty());
    QSignalSpy &spy = &handler == &authCode ? codes : results;
    // Both spies are counted, so a signal from the handler that was not asked fails the row too.
    QCOMPARE(codes.size() + results.size(), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty())
        QCOMPARE(spy.at(0).at(0).toMap(), expected);
}

void TestSignUpPackets::demoAnswerTakesOverTheSessionOnlyForItsOwnSignUp_data()
{
    QTest::addColumn<bool>("signedUp");
    QTest::addColumn<int>("loginState");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("takenOver");

    const QByteArray usable = demoAnswer(0, "13700000001");
    QTest::newRow("own sign-up") << true << 2 << usable << true;
    // Result 2 is taken like 0, whereas 1, further down, counts as a refusal.
    QTest::newRow("own sign-up, result 2") << true << 2 << demoAnswer(2, "13700000001") << true;
    QTest::newRow("unasked") << false << 2 << usable << false;
    QTest::newRow("logged in meanwhile") << true << 1 << usable << false;
    QTest::newRow("refused sign-up") << true << 2 << demoAnswer(1, "13700000001") << false;
    // Keeps the password's length, 2, but just its "p", so a half-read answer must leave the
    // session as it was.
    QTest::newRow("cut in the password") << true << 2 << usable.left(usable.indexOf("pw") + 1) << false;
}

void TestSignUpPackets::demoAnswerTakesOverTheSessionOnlyForItsOwnSignUp()
{
    QFETCH(bool, signedUp);
    QFETCH(int, loginState);
    QFETCH(QByteArray, packet);
    QFETCH(bool, takenOver);
    Protocol_Experience experience;
    QSignalSpy answers(&experience, &Protocol_Experience::registeredExperienceResult);
    if (signedUp)
        experience.registeredExperience(QVariantMap { { "phone", "13700000001" }, { "username", "u" } });
    // Set after the sign-up, so that a row can change the login state between the request and its
    // answer.
    DataManager::getInstance()->loginState = loginState;

    QCOMPARE(experience.parse(packet), takenOver);
    const EkUser user = DataManager::getInstance()->user;
    QCOMPARE(answers.size(), takenOver ? 1 : 0);
    QCOMPARE(user.getEkid(), takenOver ? 20001u : 555u);
    QCOMPARE(user.getPhone(), takenOver ? QStringLiteral("13700000001") : QStringLiteral("13000000000"));
    if (!takenOver)
        return;
    const QVariantMap map = answers.at(0).at(0).toMap();
    QCOMPARE(map.value("orgid").toInt(), 9001);
    QCOMPARE(map.value("orgname").toString(), QStringLiteral("D"));
    QCOMPARE(map.value("pass").toString(), QStringLiteral("pw"));
    // A second copy of the answer finds no sign-up outstanding.
    setSession(555, QStringLiteral("13000000000"), 2);
    // The session was put back to account 555 and state 2, the conditions under which the first
    // copy was accepted, so the refusal must come from the sign-up being used up.
    QVERIFY(!experience.parse(packet));
    QCOMPARE(DataManager::getInstance()->user.get().getEkid(), 555u);
}

EK_TEST_GUILESS_MAIN(TestSignUpPackets)
#include "tst_signuppackets.moc"

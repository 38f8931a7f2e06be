#include "ekenterprise.h"
#include "ekglobal.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "loopbackserver.h"
#include "protocol_heart.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

// Send tick 1 ms, heartbeat tick 20 ms (loss 440 ms after the start, re-login 600 ms later),
// connect limit 400 ms.
const double kScale = 0.02;
const quint32 kAccount = 3000000001u; // above 2^31

DataManager *data()
{
    return DataManager::getInstance();
}

EkEnterprise *facade()
{
    return EkEnterprise::getInstance();
}

Protocol_heart *heart()
{
    return Core::getInstance()->protocol<Protocol_heart>(Protocol::Heart);
}

int tick()
{
    return EkTimings::ms(EkTimings::HeartbeatTick);
}

bool isOrganisationLogin(const QByteArray &packet)
{
    return packet.size() > 5 && quint8(packet.at(0)) == 87 && quint8(packet.at(5)) == 12;
}

// An organisation log-in request as the far end reads it.
struct LoginRequest
{
    explicit LoginRequest(const QByteArray &packet)
    {
        EkWireReader reader(packet, 1);
        ekid = reader.u32();
        reader.seek(10);
        orgId = reader.i32();
        fixedByte = reader.u8();
        userNo = QString::fromUtf8(reader.text8());
        password = QString::fromUtf8(reader.text8());
        json = QJsonDocument::fromJson(reader.text32()).object();
    }

    quint32 ekid = 0;
    qint32 orgId = 0;
    quint8 fixedByte = 0;
    QString userNo;
    QString password;
    QJsonObject json;
};

QByteArray loginAnswer(quint8 result)
{
    EkWireWriter answer;
    answer.u8(87).u32(kAccount).u8(12).u8(result);
    if (result == 0) {
        answer.u8(0).i32(7).i32(1).text8("Acme").text8("A").u8(0).text8("127.0.0.1").i32(4667).text16("").text32("");
        answer.text16("{\"phone\":\"13800000000\"}");
    }
    return answer.packet();
}

QVariantMap credentials(const QString &orgId, const QString &userNo, const QString &password)
{
    return { { QStringLiteral("orgid"), orgId }, { QStringLiteral("userno"), userNo },
        { QStringLiteral("password"), password } };
}

} // namespace

class TestEkEnterprise : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginAsksForTheSubServerFirst();
    void knownSubServerLogsInAtOnce();
    void refusedLoginKeepsTheSessionValues();
    void lostHeartbeatLogsInAgain();
    void reconnectLoginIsAnsweredToo();
    void answersOfAnEndedSessionAreNotTaken_data();
    void answersOfAnEndedSessionAreNotTaken();

private:
    QList<QByteArray> logins() const;
    void useSubServer();
    // An accepted first log-in with the given password; the session is then logged in.
    void logInAccepted(const QString &password);

    std::unique_ptr<LoopbackServer> m_login;
    std::unique_ptr<LoopbackServer> m_sub;
    quint8 m_loginResult = 0;
    bool m_answerHeartbeats = false;
    QTcpSocket *m_connection = nullptr;
    QStringList m_events;
};

void TestEkEnterprise::initTestCase()
{
    EkTimings::setScale(kScale);
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("100001"));
    QVERIFY(facade());
    QVERIFY(heart());
    // The order in which the facade reports, and whether the heartbeat runs at the answer.
    connect(facade(), &EkEnterprise::HeartStat, this,
        [this](int stat) { m_events << QStringLiteral("HeartStat(%1)").arg(stat); });
    connect(facade(), &EkEnterprise::loginOrgResult, this, [this](const QVariant &answer) {
        m_events << QStringLiteral("loginOrgResult(%1)%2")
                        .arg(answer.toMap().value(QStringLiteral("result")).toInt())
                        .arg(heart()->isActive() ? QStringLiteral(" beating") : QString());
    });
}

void TestEkEnterprise::init()
{
    m_events.clear();
    m_loginResult = 0;
    m_answerHeartbeats = false;
    m_connection = nullptr;
    m_sub.reset(new LoopbackServer(true));
    m_sub->setAnswerer([this](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (connection)
            m_connection = connection;
        if (connection && isOrganisationLogin(packet))
            server.writeFrame(connection, loginAnswer(m_loginResult));
        if (m_answerHeartbeats && quint8(packet.at(0)) == 44) {
            if (connection)
                server.writeFrame(connection, QByteArray(1, char(44)));
            else
                server.sendDatagram(LoopbackServer::frame(QByteArray(1, char(44))));
        }
    });
    m_login.reset(new LoopbackServer(false));
    const quint16 subPort = m_sub->port();
    m_login->setAnswerer([subPort](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (connection && quint8(packet.at(0)) == 102)
            server.writeFrame(connection, EkWireWriter().u8(102).text32("127.0.0.1").u32(subPort).packet());
    });
    // A new log-in server: the sub-server is forgotten and both sockets are new.
    EkGlobal::getInstance()->setServerAddress(QStringLiteral("127.0.0.1"), m_login->port());
    data()->loginState = 2;
    data()->orgIdText = QString();
    data()->orgUserNo = QString();
    data()->orgPassword = QString();
}

void TestEkEnterprise::cleanup()
{
    EkTimings::setScale(kScale);
    heart()->stopHeart();
    // Leaves re-login mode and forgets the misses.
    data()->loginState = 1;
    heart()->parse(QByteArray(1, char(44)));
    heart()->setReloginFlag(Protocol_heart::ReloginOn);
    m_sub.reset();
    m_login.reset();
}

QList<QByteArray> TestEkEnterprise::logins() const
{
    QList<QByteArray> found;
    for (const QByteArray &packet : m_sub->tcpPackets) {
        if (isOrganisationLogin(packet))
            found << packet;
    }
    return found;
}

void TestEkEnterprise::useSubServer()
{
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
}

void TestEkEnterprise::logInAccepted(const QString &password)
{
    const int before = m_events.size();
    facade()->loginOrg(credentials(QStringLiteral("7"), QStringLiteral("alice"), password));
    QTRY_COMPARE(m_events.mid(before), QStringList({ "HeartStat(0)", "loginOrgResult(0) beating" }));
}

void TestEkEnterprise::loginAsksForTheSubServerFirst()
{
    QVERIFY(data()->subServerHost.get().isEmpty());
    facade()->loginOrg(credentials(QStringLiteral("7"), QStringLiteral("alice"), QStringLiteral("pw")));
    // HeartStat(0) comes first, and the heartbeat already runs when the answer is reported.
    QTRY_COMPARE(m_events, QStringList({ "HeartStat(0)", "loginOrgResult(0) beating" }));
    QCOMPARE(m_login->tcpCommands(), QList<int> { 102 });
    QCOMPARE(logins().size(), 1);
    const LoginRequest request(logins().first());
    QCOMPARE(request.orgId, 7);
    QCOMPARE(request.fixedByte, quint8(5));
    QCOMPARE(request.userNo, QStringLiteral("alice"));
    QCOMPARE(request.password, QStringLiteral("pw"));
    QCOMPARE(request.json.value(QStringLiteral("firstlogin")).toInt(-1), 0);
    QCOMPARE(request.json.value(QStringLiteral("platform")).toInt(), 54);

    // The session: logged in, the account read unsigned, the values now those of re-login.
    QCOMPARE(EkGlobal::getInstance()->getLoginStatus(), 1);
    QCOMPARE(data()->user.get().getEkid(), kAccount);
    QCOMPARE(data()->user.get().getPhone(), QStringLiteral("13800000000"));
    QCOMPARE(data()->orgIdText.get(), QStringLiteral("7"));
    QCOMPARE(data()->orgUserNo.get(), QStringLiteral("alice"));
    QCOMPARE(data()->orgPassword.get(), QStringLiteral("pw"));
    QCOMPARE(heart()->getReloginFlag(), Protocol_heart::ReloginOn);
    // The first heartbeat reaches the sub-server.
    QTRY_VERIFY(m_sub->udpCommands().contains(44));
}

void TestEkEnterprise::knownSubServerLogsInAtOnce()
{
    useSubServer();
    facade()->loginOrg(credentials(QStringLiteral("7"), QStringLiteral("alice"), QStringLiteral("pw")));
    QTRY_COMPARE(logins().size(), 1);
    QCOMPARE(m_sub->tcpCommands().first(), 87);
    QVERIFY(m_login->tcpPackets.isEmpty());
    QTRY_COMPARE(m_events, QStringList({ "HeartStat(0)", "loginOrgResult(0) beating" }));
}

void TestEkEnterprise::refusedLoginKeepsTheSessionValues()
{
    m_answerHeartbeats = true;
    // Refused before any success: nothing is stored.
    m_loginResult = 1;
    useSubServer();
    facade()->loginOrg(credentials(QStringLiteral("8"), QStringLiteral("mallory"), QStringLiteral("guess")));
    QTRY_COMPARE(m_events, QStringList { "loginOrgResult(1)" });
    QVERIFY(data()->orgIdText.get().isEmpty());
    QVERIFY(data()->orgPassword.get().isEmpty());

    m_loginResult = 0;
    logInAccepted(QStringLiteral("pw"));
    QCOMPARE(EkGlobal::getInstance()->getLoginStatus(), 1);

    // A wrong password: the answer's code only; the session keeps the accepted values.
    m_events.clear();
    m_loginResult = 3;
    facade()->loginOrg(credentials(QStringLiteral("9"), QStringLiteral("bob"), QStringLiteral("wrong")));
    QTRY_COMPARE(m_events, QStringList { "loginOrgResult(3) beating" });
    QCOMPARE(data()->orgIdText.get(), QStringLiteral("7"));
    QCOMPARE(data()->orgUserNo.get(), QStringLiteral("alice"));
    QCOMPARE(data()->orgPassword.get(), QStringLiteral("pw"));
    QCOMPARE(data()->user.get().getEkid(), kAccount);

    // Re-login sends the accepted values with the re-login flag.
    m_loginResult = 0;
    EkGlobal::getInstance()->reLogin_online();
    QTRY_COMPARE(logins().size(), 4);
    const LoginRequest again(logins().last());
    QCOMPARE(again.ekid, kAccount);
    QCOMPARE(again.orgId, 7);
    QCOMPARE(again.userNo, QStringLiteral("alice"));
    QCOMPARE(again.password, QStringLiteral("pw"));
    QCOMPARE(again.json.value(QStringLiteral("firstlogin")).toInt(-1), 1);
    QTRY_COMPARE(m_events.mid(1), QStringList({ "HeartStat(0)", "loginOrgResult(0) beating" }));
}

void TestEkEnterprise::lostHeartbeatLogsInAgain()
{
    logInAccepted(QStringLiteral("pw"));
    // Unanswered heartbeats: the loss, then after the countdown a new look-up and a log-in
    // again with the stored values, whose answer starts the heartbeat anew.
    QTRY_VERIFY_WITH_TIMEOUT(m_events.contains(QStringLiteral("HeartStat(1)")), 40 * tick());
    QCOMPARE(EkGlobal::getInstance()->getLoginStatus(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_events,
        QStringList({ "HeartStat(0)", "loginOrgResult(0) beating", "HeartStat(1)", "HeartStat(0)",
            "loginOrgResult(0) beating" }),
        60 * tick());
    QCOMPARE(m_login->tcpCommands(), QList<int>({ 102, 102 }));
    QCOMPARE(logins().size(), 2);
    const LoginRequest again(logins().last());
    QCOMPARE(again.password, QStringLiteral("pw"));
    QCOMPARE(again.json.value(QStringLiteral("firstlogin")).toInt(-1), 1);
    QCOMPARE(EkGlobal::getInstance()->getLoginStatus(), 1);
}

void TestEkEnterprise::reconnectLoginIsAnsweredToo()
{
    m_answerHeartbeats = true;
    useSubServer();
    logInAccepted(QStringLiteral("pw"));
    QTRY_VERIFY(m_connection);
    // The sub connection drops: the next heartbeat over TCP is preceded by the TCP pair's own
    // organisation log-in, which is answered like any other.
    m_connection->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(logins().size(), 2, 30 * tick());
    const LoginRequest reconnect(logins().last());
    QCOMPARE(reconnect.userNo, QStringLiteral("alice"));
    QCOMPARE(reconnect.password, QStringLiteral("pw"));
    QVERIFY(!reconnect.json.contains(QStringLiteral("firstlogin")));
    QTRY_COMPARE(m_events.mid(2), QStringList({ "HeartStat(0)", "loginOrgResult(0) beating" }));
    QVERIFY(!m_events.contains(QStringLiteral("HeartStat(1)")));
}

void TestEkEnterprise::answersOfAnEndedSessionAreNotTaken_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("on the connection after the log-out") << QStringLiteral("logged out");
    QTest::newRow("on the socket a new log-in replaced") << QStringLiteral("replaced");
    QTest::newRow("read before the log-out, handled after it") << QStringLiteral("queued");
    QTest::newRow("a re-login asked for after the log-out") << QStringLiteral("relogin");
}

// The account logs out (or the next log-in makes the sockets anew) while its session still has a
// log-in answer coming (a re-login under way), or the service asks it to log in again after the
// log-out: that is of the session gone, and is not taken for a log-in of the next one. Nothing
// logs the session in again or starts the heartbeat.
void TestEkEnterprise::answersOfAnEndedSessionAreNotTaken()
{
    QFETCH(QString, when);
    useSubServer();
    logInAccepted(QStringLiteral("pw"));
    QTRY_VERIFY(m_connection);
    QPointer<QTcpSocket> connection = m_connection;
    const quint64 dropped = Core::answersOfEndedSessions();
    const int before = m_events.size();
    if (when == QLatin1String("queued")) {
        // The TCP thread reads and parses it; its report waits in the queue while the user logs out.
        std::unique_ptr<QThread> reader(QThread::create([] { Core::getInstance()->onReceive(loginAnswer(0)); }));
        reader->start();
        QVERIFY(reader->wait(10000));
        EkGlobal::getInstance()->logout();
        QCoreApplication::sendPostedEvents();
    } else {
        // A replaced socket serves long enough for the answer to come: longer than the wait below,
        // however late a loaded machine lets its thread read.
        EkTimings::setScale(when == QLatin1String("replaced") ? 5.0 : 0.5);
        if (when == QLatin1String("replaced"))
            EkGlobal::getInstance()->clearAll();
        else
            EkGlobal::getInstance()->logout();
        QVERIFY(connection);
        m_sub->writeFrame(connection, when == QLatin1String("relogin") ? QByteArray(1, char(45)) : loginAnswer(0));
        QVERIFY2(QTest::qWaitFor([&] { return Core::answersOfEndedSessions() > dropped || m_events.size() > before; }, 20000),
            qPrintable(m_events.join(' ')));
    }
    QCOMPARE(m_events.mid(before), QStringList());
    QCOMPARE(logins().size(), 1);
    QCOMPARE(EkGlobal::getInstance()->getLoginStatus(), 2);
    QVERIFY(!heart()->isActive());
    QCOMPARE(heart()->getReloginFlag(), Protocol_heart::ReloginOff);
}

EK_TEST_GUILESS_MAIN(TestEkEnterprise)
#include "tst_ekenterprise.moc"

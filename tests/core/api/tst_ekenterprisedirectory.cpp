/*
 * Drives the organisation directory calls of EkEnterprise against a loopback sub-server and
 * compares raw packets in one direction and emitted signals in the other. One server serves all
 * the tests: its answerer only notes the connection and replies nothing, so a test writes the
 * answers itself with writeFrame. Requests end up in tcpPackets, where sent() finds them by
 * sub-command. That list is shared, so a test that counts its own packets clears it first.
 * initTestCase has to store the sub-server's address and the account before a request is made.
 */
#include "../protocol/organisation/signalrecorder.h"
#include "ekenterprise.h"
#include "ekglobal.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekwirewriter.h"
#include "loopbackserver.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

const double kScale = 0.02;

DataManager *data()
{
    return DataManager::getInstance();
}

EkEnterprise *facade()
{
    return EkEnterprise::getInstance();
}

// Starts an answer as the sub-server would send it: byte 0 is the command 87, bytes 1 to 4 hold
// account 1001, the one initTestCase stores for the user, and byte 5 is the sub-command. The
// caller appends the rest and calls packet().
EkWireWriter answer(quint8 subCommand)
{
    EkWireWriter writer;
    writer.u8(87).u32(1001).u8(subCommand);
    return writer;
}

} // namespace

class TestEkEnterpriseDirectory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void requestsAreCompleted();
    void newEmployeeWithoutPasswordIsNotSent();
    void answersReachTheFacade_data();
    void answersReachTheFacade();
    void platformListCrossesThreads();

private:
    // The first request with this sub-command that reached the sub-server.
    QByteArray sent(quint8 subCommand) const;
    // Waits until the sub-server has a connection from the library.
    bool connected();

    std::unique_ptr<LoopbackServer> m_sub;
    // Connection of the latest TCP packet, null until the first one arrives. connected() must have
    // succeeded before this is passed to writeFrame.
    QTcpSocket *m_connection = nullptr;
};

void TestEkEnterpriseDirectory::initTestCase()
{
    EkTimings::setScale(kScale);
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("100001"));
    QVERIFY(facade());
    m_sub.reset(new LoopbackServer(true));
    // Requests stay without a reply, so the only answers are those a test writes. A datagram comes
    // with a null connection, which must not replace the stored one.
    m_sub->setAnswerer([this](LoopbackServer &, const QByteArray &, QTcpSocket *connection) {
        if (connection)
            m_connection = connection;
    });
    // The log-in server's address is a closed port, so a look-up of the sub-server could not be
    // answered. Setting it also makes the library forget the sub-server it knew, which is why host
    // and port are stored after this call.
    EkGlobal::getInstance()->setServerAddress(QStringLiteral("127.0.0.1"), LoopbackServer::closedPort());
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->orgIdText = QStringLiteral("7");
    data()->user.update([](EkUser &user) { user.setEkid(1001); });
}

// Returns the first match in order of arrival, or an empty array if there is none. The length
// check keeps at(5) in range. An earlier request with the same sub-command hides a later one, so
// the second of two has to be read from tcpPackets by index.
QByteArray TestEkEnterpriseDirectory::sent(quint8 subCommand) const
{
    for (const QByteArray &packet : m_sub->tcpPackets) {
        if (packet.size() > 5 && quint8(packet.at(0)) == 87 && quint8(packet.at(5)) == subCommand)
            return packet;
    }
    return QByteArray();
}

// The answerer learns of a connection only from a packet on it, so a request is needed to get one;
// getEnType takes no arguments. Gives up after 5000 ms and returns false. Once a connection is
// known, nothing is sent.
bool TestEkEnterpriseDirectory::connected()
{
    if (!m_connection) {
        facade()->getEnType();
        return EkTest::waitUntil([this] { return m_connection != nullptr; }, 5000);
    }
    return true;
}

// Checks the fields the facade fills in or overrides. The header takes 10 bytes: command, four
// bytes, sub-command and the little-endian body length (4 for sub-command 19), so mid(10) and
// at(10) start at the body.
void TestEkEnterpriseDirectory::requestsAreCompleted()
{
    // The password change gets edit type 2 when it has none, and keeps one it has.
    facade()->changePassword({ { QStringLiteral("orgid"), 7 }, { QStringLiteral("userid"), "u" },
        { QStringLiteral("password"), "secret" } });
    // The download of changes always asks with user-number type 3.
    facade()->getDeptEmp({ { QStringLiteral("usernotype"), 5 }, { QStringLiteral("userid"), "u" } });
    // Registration always sends server type 0, no address and port 0.
    facade()->regEnterprise({ { QStringLiteral("name"), "A" }, { QStringLiteral("servertype"), 9 },
        { QStringLiteral("ip"), "10.0.0.1" }, { QStringLiteral("port"), 4666 } });
    // Called last, so once its packet is there, the three requests before it have arrived too and
    // can be compared without a wait of their own.
    facade()->getEnType();
    QTRY_VERIFY(!sent(19).isEmpty());
    // Organisation 7 takes four little-endian bytes, 01 75 is the length and text of "u", 02 is
    // the added edit type and 06 the length of the password. With a one-letter user id the edit
    // type is at 10 + 4 + 2 = 16, the offset used further down.
    QCOMPARE(sent(9).mid(10), QByteArray::fromHex("07000000 0175 02 00 06") + "secret");
    QCOMPARE(quint8(sent(14).at(10)), quint8(3));
    QCOMPARE(
        sent(1).mid(10), QByteArray::fromHex("00 00000000 0141 00 00 00 00000000 00 00 00 00 00 04000000") + "{\n}\n");
    QCOMPARE(sent(19), QByteArray::fromHex("57 00000000 13 04000000 00000000"));

    // Without this, sent(9) would still find the earlier password change.
    m_sub->tcpPackets.clear();
    facade()->changePassword({ { QStringLiteral("edittype"), 1 }, { QStringLiteral("userid"), "u" } });
    // The key is present but its value is invalid, which counts as having no edit type, so 2 is
    // filled in here as well.
    facade()->changePassword({ { QStringLiteral("edittype"), QVariant() }, { QStringLiteral("userid"), "v" } });
    QTRY_COMPARE(m_sub->tcpPackets.size(), 2);
    QCOMPARE(quint8(sent(9).at(16)), quint8(1));
    QCOMPARE(quint8(m_sub->tcpPackets.at(1).at(16)), quint8(2));
}

// A new employee (edit type 0) with an empty password is refused locally with result 1, while a
// deletion (edit type 2) goes out without one.
void TestEkEnterpriseDirectory::newEmployeeWithoutPasswordIsNotSent()
{
    m_sub->tcpPackets.clear();
    QSignalSpy result(facade(), &EkEnterprise::editEmpResult);
    facade()->editEmp({ { QStringLiteral("orgid"), 7 }, { QStringLiteral("edittype"), 0 },
        { QStringLiteral("userid"), "139" }, { QStringLiteral("phone"), "139" }, { QStringLiteral("password"), "" } });
    facade()->editEmp(
        { { QStringLiteral("orgid"), 7 }, { QStringLiteral("edittype"), 2 }, { QStringLiteral("userid"), "138" } });
    // wait() counts only signals emitted while it runs, so the refusal has to come through the
    // event loop after editEmp has returned.
    QVERIFY(result.wait(2000));
    QCOMPARE(result.at(0).at(0).toMap(), (QVariantMap { { QStringLiteral("result"), 1 } }));
    // Only the deletion went out.
    QTRY_COMPARE(m_sub->tcpPackets.size(), 1);
    // Packets arrive in the order of the calls. Had the first request been sent, sent(5) would
    // return that one, and its edit type in byte 10 would be 0.
    QCOMPARE(quint8(sent(5).at(10)), quint8(2));
}

// Rows are named after the sub-command and list the expected signals in order of emission. Many
// answers end one byte after the sub-command: the signal must come even when nothing else follows.
void TestEkEnterpriseDirectory::answersReachTheFacade_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("1") << answer(1).u8(2).packet() << QStringList { "regResult" };
    QTest::newRow("3") << answer(3).u8(1).packet() << QStringList { "loginResult" };
    QTest::newRow("4") << answer(4).u8(1).packet() << QStringList { "editDeptResult" };
    QTest::newRow("5") << answer(5).u8(1).packet() << QStringList { "editEmpResult" };
    QTest::newRow("6") << answer(6).u8(1).packet() << QStringList { "recvDeptAll" };
    QTest::newRow("7") << answer(7).u8(1).packet() << QStringList { "recvEmpAll" };
    QTest::newRow("8") << answer(8).u8(1).packet() << QStringList { "recvEnList" };
    QTest::newRow("9") << answer(9).i32(7).u8(0).u8(2).u8(0).packet() << QStringList { "changePasswordResult" };
    QTest::newRow("14") << answer(14).u8(1).packet() << QStringList { "recvDept" };
    QTest::newRow("15") << answer(15).u8(1).packet() << QStringList { "recvEmp" };
    QTest::newRow("16") << answer(16).u8(0).i32(7).bytes(QByteArray(6, '\0')).u8(1).i32(0).packet()
                        << QStringList { "recvEmpSingle" };
    QTest::newRow("19") << answer(19).u8(1).packet() << QStringList { "recvEnType" };
    QTest::newRow("21") << answer(21).i32(7).text16("{\"deptno\":\"3\"}").packet() << QStringList { "recvDeptSingle" };
    QTest::newRow("22") << answer(22).i32(7).u32(5).u8(0).i32(1).u8(0).i32(2).packet()
                        << QStringList { "editEmpPicResult" };
    QTest::newRow("23") << answer(23).i32(7).u32(5).u8(0).i32(1).i32(2).text32("png").packet()
                        << QStringList { "recvEmpPic" };
    QTest::newRow("24") << answer(24).i32(7).u8(0).i32(1).u32(5).packet() << QStringList { "recvEmpPicList" };
    QTest::newRow("25") << answer(25).u8(1).i32(7).text8("A1").text8("").text8("54").packet()
                        << QStringList { "recvOnOffNotice" };
    // One answer gives two signals here, the second carrying the platforms taken from uuidlist.
    QTest::newRow("26") << answer(26).i32(0).u32(5).text16("{\"uuidlist\":[{\"filetype\":1}]}").packet()
                        << QStringList { "recvEmpState", "sigOnlinePlatform" };
    // An empty userlist still gives recvEmp, after recvEnterpriseInfo.
    QTest::newRow("27") << answer(27).i32(7).text16("{\"allcount\":0,\"userlist\":[]}").packet()
                        << QStringList { "recvEnterpriseInfo", "recvEmp" };
    QTest::newRow("28") << answer(28).i32(7).text16("{}").packet() << QStringList { "statOnlineResult" };
    QTest::newRow("40") << answer(40).u8(0).i32(7).text16("{\"gettype\":1}").packet()
                        << QStringList { "recvDeptEmpCount" };
    QTest::newRow("41") << answer(41).i32(7).u8(1).packet() << QStringList { "recvEmpInfo" };
}

void TestEkEnterpriseDirectory::answersReachTheFacade()
{
    QFETCH(QByteArray, packet);
    QFETCH(QStringList, expected);
    QVERIFY(connected());
    // Answers of a session: the log-in that would start it is not what this test looks at.
    Core::getInstance()->beginSession();
    // Attached before the packet is written, so that no signal is missed. The names are then
    // compared repeatedly, as the answer arrives asynchronously.
    SignalRecorder recorder(facade());
    m_sub->writeFrame(m_connection, packet);
    QTRY_COMPARE(recorder.names, expected);
}

// The answer is read on another thread, and a queued signal can carry QList<int> only if that type
// is registered. Account 10002 must arrive as text, and the filetype values 54 and 1 in their
// order in the packet.
void TestEkEnterpriseDirectory::platformListCrossesThreads()
{
    QVERIFY(connected());
    QSignalSpy platforms(facade(), &EkEnterprise::sigOnlinePlatform);
    m_sub->writeFrame(m_connection,
        answer(26).i32(0).u32(10002).text16("{\"uuidlist\":[{\"filetype\":54},{\"filetype\":1}]}").packet());
    QVERIFY(platforms.wait(5000));
    QCOMPARE(platforms.at(0).at(0).toString(), QStringLiteral("10002"));
    QCOMPARE(platforms.at(0).at(1).value<QList<int>>(), (QList<int> { 54, 1 }));
}

EK_TEST_GUILESS_MAIN(TestEkEnterpriseDirectory)
#include "tst_ekenterprisedirectory.moc"

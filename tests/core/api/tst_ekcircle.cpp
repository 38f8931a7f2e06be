/*
 * Checks the circle facade in both directions: the bytes its requests put on the wire, and the
 * signals it emits for incoming packets. Outgoing calls run through the shared core to a loopback
 * server, and the tests read the recorded packets back from it. Incoming answers skip the network
 * and are raised on a worker thread, so delivery across threads is tested as well. The facade, the
 * core and the data manager are singletons that outlive a single test, so init() sets address and
 * login state again before it recreates the socket.
 */
#include "ekcircle.h"
#include "ekglobal.h"
#include "ektest.h"
#include "ektimings.h"
#include "loopbackserver.h"
#include "protocol_getcircle.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QHash>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>
#include <QUuid>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

const QUuid kGuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));

EkCircle *circle()
{
    return EkCircle::getInstance();
}

DataManager *data()
{
    return DataManager::getInstance();
}

// Leaves status and time at their defaults, so a test can tell a value set by the facade from one
// given here. The uuid is kept as text in braces, a form QUuid can parse, while the packet carries
// it as 16 raw bytes.
EkCircleMessageArgs record()
{
    EkCircleMessageArgs args;
    args.circleid = 7;
    args.msgid = 3;
    args.uuid = kGuid.toString();
    args.msg = QStringLiteral("大家好");
    args.type = 3;
    args.extraList = QStringList({ "a.txt", "12" });
    return args;
}

// fromHex() skips characters that are not hex digits, and the adjacent literals at the call sites
// join into one string before the call. Integers are written in little-endian order there: 1001 is
// 0x3e9 and appears as e9030000.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// QtTest runs the private slots as tests, feeds each from the slot of the same name plus _data if
// there is one, and runs init() and cleanup() around each data row.
class TestEkCircle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messageIsNotSentWithoutLogIn_data();
    void messageIsNotSentWithoutLogIn();
    void messageGoesOutWhenLoggedIn();
    void requestsCompletedByTheFacade();
    void everyAnswerReachesItsFacadeSignal_data();
    void everyAnswerReachesItsFacadeSignal();
    void circleListsSplitByTheirType();

private:
    std::unique_ptr<LoopbackServer> m_sub;
};

void TestEkCircle::initTestCase()
{
    EkTimings::setScale(0.05);
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("100001"));
    // Requests carry this number right after the command byte: 10001 is 0x2711, so the expected
    // packets have 11270000 there.
    data()->user.update([](EkUser &user) { user.setEkid(10001); });
    data()->orgIdText = QStringLiteral("1001");
    data()->orgUserNo = QStringLiteral("zhangwei");
    data()->orgPassword = QStringLiteral("pw");
}

void TestEkCircle::init()
{
    // The order matters: the port is known only once the server exists, and the socket is
    // recreated last so that it connects with the address just stored.
    m_sub.reset(new LoopbackServer(false));
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    // State 2 holds back circle messages but not the other requests, so only the test that expects
    // a message on the wire switches to 1.
    data()->loginState = 2;
    Core::getInstance()->recreateSocket(-1);
}

void TestEkCircle::cleanup()
{
    data()->loginState = 2;
    m_sub.reset();
}

void TestEkCircle::messageIsNotSentWithoutLogIn_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("connection lost") << 0;
    QTest::newRow("never logged in") << 2;
}

void TestEkCircle::messageIsNotSentWithoutLogIn()
{
    QFETCH(int, state);
    data()->loginState = state;
    // The spy must exist before the call, because the refusal is emitted inside sendCircleMsg()
    // with no turn of the event loop in between.
    QSignalSpy spy(circle(), &EkCircle::sigSendStatusChanged);
    const EkCircleMessageArgs sent = record();
    circle()->sendCircleMsg(sent);
    // At once, in the caller's thread: the record as given, with status 6.
    QCOMPARE(spy.count(), 1);
    const EkCircleMessageArgs reported = spy.at(0).at(0).value<EkCircleMessageArgs>();
    QCOMPARE(reported.status, 6);
    QCOMPARE(reported.circleid, sent.circleid);
    QCOMPARE(reported.msgid, sent.msgid);
    QCOMPARE(reported.uuid, sent.uuid);
    QCOMPARE(reported.msg, sent.msg);
    QCOMPARE(reported.extraList, sent.extraList);
    QCOMPARE(reported.time, sent.time);
    // The status 6 belongs to the reported copy; the caller's record stays as it was.
    QCOMPARE(sent.status, 0);
    // Nothing was queued ahead of a later request.
    circle()->quitCircle(QVariantMap { { "circleid", 7 } });
    // Waiting for 96 gives the absence of 97 its meaning: packets on one connection arrive in
    // order, so a message queued earlier would already be recorded by now.
    QTRY_VERIFY(m_sub->tcpCommands().contains(96));
    QVERIFY(!m_sub->tcpCommands().contains(97));
}

void TestEkCircle::messageGoesOutWhenLoggedIn()
{
    data()->loginState = 1;
    QSignalSpy spy(circle(), &EkCircle::sigSendStatusChanged);
    circle()->sendCircleMsg(record());
    EkCircleMessageArgs badUuid = record();
    // QUuid turns text it cannot parse into the null uuid, so this message still goes out, ending
    // in 16 zero bytes.
    badUuid.uuid = QStringLiteral("not a uuid");
    circle()->sendCircleMsg(badUuid);
    QTRY_COMPARE(m_sub->tcpCommands().count(97), 2);
    // Sending alone reports no status. With a login the signal waits for the server's verdict, and
    // this server gives none.
    QCOMPARE(spy.count(), 0);
    const QList<int> commands = m_sub->tcpCommands();
    // The command list and tcpPackets share their indexes, so the position of a command finds its
    // whole packet.
    const QByteArray first = m_sub->tcpPackets.at(commands.indexOf(97));
    // The 14 bytes are 1 + 4 + 4 + 1 + 4: command 0x61 (97), account 10001, circle 7, a zero byte
    // and the number 3.
    QCOMPARE(first.left(14),
        hex("61"
            "11270000"
            "07000000"
            "00"
            "03000000"));
    QVERIFY(first.contains(QStringLiteral("大家好").toUtf8()));
    // The uuid closes the packet in RFC 4122 byte order, unlike the little-endian integers at its
    // start.
    QCOMPARE(first.right(16), kGuid.toRfc4122());
    QCOMPARE(m_sub->tcpPackets.at(commands.lastIndexOf(97)).right(16), QByteArray(16, '\0'));
}

void TestEkCircle::requestsCompletedByTheFacade()
{
    // The facade overrides part of what the caller passes: version 5 and type 9 do not show up in
    // the packet, which has zeros on both sides of circle 7.
    circle()->getCircleUser(QVariantMap { { "circleid", 7 }, { "version", 5 }, { "type", 9 } });
    // For the two list requests the method called decides the type, not the map: 0 goes out as 1
    // from getEnCircle(), and 1 goes out as 0 from getCircle().
    circle()->getEnCircle(QVariantMap { { "type", 0 }, { "orgid", 1001 } });
    circle()->getCircle(QVariantMap { { "type", 1 }, { "orgid", 1001 } });
    // An argument that is not a map still produces a valid request, with the same bytes as the
    // call before it.
    circle()->getCircle(QStringLiteral("not a map"));
    QTRY_COMPARE(m_sub->tcpPackets.size(), 4);
    QCOMPARE(m_sub->tcpPackets.at(0).toHex(),
        hex("5e"
            "11270000"
            "00"
            "07000000"
            "00000000")
            .toHex());
    QCOMPARE(m_sub->tcpPackets.at(1).toHex(),
        hex("5d"
            "11270000"
            "01"
            "00000000"
            "e9030000")
            .toHex());
    // The own-circles request ends after the 32-bit zero. The orgid in the map is left out,
    // whereas the organisation request above ends with it.
    QCOMPARE(m_sub->tcpPackets.at(2).toHex(),
        hex("5d"
            "11270000"
            "00"
            "00000000")
            .toHex());
    QCOMPARE(m_sub->tcpPackets.at(3).toHex(),
        hex("5d"
            "11270000"
            "00"
            "00000000")
            .toHex());
}

void TestEkCircle::everyAnswerReachesItsFacadeSignal_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("facadeSignal");
    // The row name gives the command in decimal: 0x5b is 91. Signals are given as text because the
    // test looks up its spies by method name.
    QTest::newRow("91") << hex("5b00000000"
                               "01"
                               "00"
                               "07000000"
                               "01000000")
                        << QByteArray("saveResult");
    QTest::newRow("92 as manageUserResult") << hex("5c00000000"
                                                   "00"
                                                   "07000000"
                                                   "00")
                                            << QByteArray("manageUserResult");
    QTest::newRow("99 as manageResult") << hex("6300000000"
                                               "07000000"
                                               "00000000"
                                               "00")
                                        << QByteArray("manageResult");
    // For command 93 the byte after the five-byte header picks the signal: 0 leads to recvCircle,
    // while 1 leads to recvEnCircle and is followed by the organisation number, here 1001.
    QTest::newRow("93 own") << hex("5d00000000"
                                   "00"
                                   "00"
                                   "00000000"
                                   "00000000")
                            << QByteArray("recvCircle");
    QTest::newRow("93 organisation") << hex("5d00000000"
                                            "01"
                                            "e9030000"
                                            "00"
                                            "00000000"
                                            "00000000")
                                     << QByteArray("recvEnCircle");
    QTest::newRow("94") << hex("5e00000000"
                               "00"
                               "07000000"
                               "00"
                               "01000000"
                               "00000000")
                        << QByteArray("recvCircleUser");
    QTest::newRow("95 circles") << hex("5f00000000"
                                       "00"
                                       "00"
                                       "00000000")
                                << QByteArray("searchCircleResult");
    QTest::newRow("95 users") << hex("5f00000000"
                                     "01"
                                     "00"
                                     "00000000")
                              << QByteArray("searchUserResult");
    // The account in this packet is 10002, not the session's own 10001, and the answer must still
    // reach quitResult.
    QTest::newRow("96") << hex("60"
                               "12270000"
                               "01"
                               "07000000"
                               "00")
                        << QByteArray("quitResult");
    QTest::newRow("112") << hex("7000000000"
                                "01"
                                "07000000"
                                "11270000"
                                "00")
                         << QByteArray("cancelResult");
    // Command 98 covers a family of answers. The byte after the header selects the signal, and the
    // number after the slash in the row name repeats it.
    QTest::newRow("98/0") << hex("6200000000"
                                 "00"
                                 "19000000"
                                 "00")
                          << QByteArray("applySendResult");
    QTest::newRow("98/1") << hex("6200000000"
                                 "01"
                                 "19000000"
                                 "13270000"
                                 "00000000")
                          << QByteArray("applyRequest");
    QTest::newRow("98/2") << hex("6200000000"
                                 "02"
                                 "19000000"
                                 "00000000"
                                 "00")
                          << QByteArray("applyReply");
    QTest::newRow("98/3") << hex("6200000000"
                                 "03"
                                 "19000000"
                                 "00000000"
                                 "00")
                          << QByteArray("applyReplyResult");
    QTest::newRow("98/6") << hex("6200000000"
                                 "06"
                                 "19000000"
                                 "00000000"
                                 "00"
                                 "00")
                          << QByteArray("recommendSendResult");
    QTest::newRow("98/8") << hex("6200000000"
                                 "08"
                                 "19000000"
                                 "00000000"
                                 "00")
                          << QByteArray("adminReplyResult");
    QTest::newRow("98/9") << hex("6200000000"
                                 "09"
                                 "19000000"
                                 "00"
                                 "00")
                          << QByteArray("adminReplytoRecommend");
    QTest::newRow("97 message") << hex("6100000000"
                                       "07000000"
                                       "00"
                                       "03000000"
                                       "11270000"
                                       "00000000"
                                       "000000001082e440")
                                << QByteArray("sigRecvCircleMsg");
    // A verdict from the server comes out through the same signal that sendCircleMsg() uses for a
    // refusal on the spot, so a listener needs only one connection for both.
    QTest::newRow("97 verdict") << hex("6100000000"
                                       "07000000"
                                       "02"
                                       "03000000"
                                       "00")
                                << QByteArray("sigSendStatusChanged");
}

// The handlers answer on the socket thread; each answer comes out as one facade signal, on the
// facade's thread.
void TestEkCircle::everyAnswerReachesItsFacadeSignal()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, facadeSignal);
    const QMetaObject *meta = circle()->metaObject();
    // QSignalSpy cannot be copied and QHash needs values that can, hence the shared pointers.
    QHash<QByteArray, std::shared_ptr<QSignalSpy>> spies;
    // Starting at methodOffset() leaves out signals inherited from the base classes, which would
    // otherwise count towards the total.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            spies.insert(method.name(), std::make_shared<QSignalSpy>(circle(), method));
    }
    // A misspelt name in a row has to stop the test here, since value() would return a null
    // pointer for it below.
    QVERIFY(spies.contains(facadeSignal));
    std::unique_ptr<QThread> socketThread(QThread::create([packet] { Core::getInstance()->onReceive(packet); }));
    socketThread->start();
    // Joining the thread means the handler has finished, and the test thread has run no events
    // meanwhile. A count of zero afterwards therefore shows a queued delivery, not a slow one.
    socketThread->wait();
    // Queued to the facade's thread: nothing yet.
    QCOMPARE(spies.value(facadeSignal)->count(), 0);
    QTRY_COMPARE(spies.value(facadeSignal)->count(), 1);
    // One more round of events lets a duplicate or a stray signal arrive before the total over all
    // spies is taken.
    QCoreApplication::processEvents();
    int total = 0;
    for (const auto &spy : spies)
        total += spy->count();
    QCOMPARE(total, 1);
}

void TestEkCircle::circleListsSplitByTheirType()
{
    // The handler's signal is emitted directly, without a packet, so that maps can be tried which
    // the parser need not produce.
    auto *handler = Core::getInstance()->protocol<Protocol_getCircle>(Protocol::GetCircle);
    QSignalSpy own(circle(), &EkCircle::recvCircle);
    QSignalSpy organisation(circle(), &EkCircle::recvEnCircle);
    const QVariant first = QVariantMap { { "type", 1 }, { "orgid", "1001" } };
    // Type 2 belongs to neither list and must be dropped: three emissions give one signal on each
    // side.
    const QVariant second = QVariantMap { { "type", 2 } };
    const QVariant third = QVariantMap { { "orgid", "x" } };
    std::unique_ptr<QThread> thread(QThread::create([handler, first, second, third] {
        emit handler->recvCircle(first);
        emit handler->recvCircle(second);
        emit handler->recvCircle(third);
    }));
    thread->start();
    thread->wait();
    // The third map is emitted last and ends up here, so once it has arrived the two queued before
    // it have been dealt with too.
    QTRY_COMPARE(own.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(organisation.count(), 1);
    QCOMPARE(organisation.at(0).at(0), first);
    // A map without "type" reads as the own circles.
    QCOMPARE(own.at(0).at(0), third);
}

EK_TEST_GUILESS_MAIN(TestEkCircle)
#include "tst_ekcircle.moc"

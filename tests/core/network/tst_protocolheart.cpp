#include "csocket.h"
#include "ektest.h"
#include "ektimings.h"
#include "loopbackserver.h"
#include "protocol_heart.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

// Heartbeat tick 20 ms: a counted heartbeat every 140 ms, the loss at 440 ms, re-login 600 ms later.
const double kScale = 0.02;
// A loaded machine runs the ticks late; what a case waits for may take this long.
const int kDeadlineMs = 10000;

DataManager *data()
{
    return DataManager::getInstance();
}

int tick()
{
    return EkTimings::ms(EkTimings::HeartbeatTick);
}

} // namespace

class TestProtocolHeart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answeredHeartbeatsKeepBeating();
    void silenceIsALossThenReloginEvery30Ticks();
    void lossWithReloginOffStopsTheClock();
    void onlyAReplyWhileLoggedInEndsRelogin();

private:
    // Runs the clock until the session is lost (three heartbeats unanswered).
    bool runUntilLoss(QSignalSpy &lost);

    Protocol_heart *m_heart = nullptr;
    std::unique_ptr<LoopbackServer> m_sub;
};

void TestProtocolHeart::initTestCase()
{
    EkTimings::setScale(kScale);
    m_heart = Core::getInstance()->protocol<Protocol_heart>(Protocol::Heart);
    QVERIFY(m_heart);
}

void TestProtocolHeart::init()
{
    m_sub.reset(new LoopbackServer(true));
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->orgIdText = QStringLiteral("5");
    // Beating state with nothing unanswered.
    data()->loginState = 1;
    m_heart->parse(QByteArray(1, char(44)));
    m_heart->setReloginFlag(Protocol_heart::ReloginOn);
}

void TestProtocolHeart::cleanup()
{
    m_heart->stopHeart();
    data()->loginState = 1;
    m_heart->parse(QByteArray(1, char(44)));
    m_sub.reset();
}

bool TestProtocolHeart::runUntilLoss(QSignalSpy &lost)
{
    const int count = lost.count();
    m_heart->startHeart();
    return QTest::qWaitFor([&lost, count] { return lost.count() > count; }, kDeadlineMs);
}

void TestProtocolHeart::answeredHeartbeatsKeepBeating()
{
    m_sub->setAnswerer([](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (!connection && quint8(packet.at(0)) == 44)
            server.sendDatagram(QByteArray(LoopbackServer::frame(QByteArray(1, char(44)))));
    });
    QSignalSpy lost(m_heart, &Protocol_heart::heartTimeout);
    QElapsedTimer clock;
    clock.start();
    m_heart->startHeart();
    // The first at once, then one every 7th tick; five of them outlast three misses.
    QTRY_VERIFY_WITH_TIMEOUT(m_sub->udpCommands().size() >= 5, kDeadlineMs);
    QVERIFY(clock.elapsed() >= 4 * 7 * tick() * 9 / 10);
    QCOMPARE(lost.count(), 0);
    QCOMPARE(m_sub->udpPackets.at(0), Protocol_heart::heartRequest());
    // The same heartbeat goes over TCP, where the sub connection is opened with a log-in first.
    QTRY_VERIFY(m_sub->tcpCommands().mid(0, 2) == QList<int>({87, 44}));
}

void TestProtocolHeart::silenceIsALossThenReloginEvery30Ticks()
{
    QSignalSpy lost(m_heart, &Protocol_heart::heartTimeout);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runUntilLoss(lost));
    // Read at once: the countdown runs on with the ticks.
    int countdown = 0;
    QCOMPARE(m_heart->getReloginStatus(countdown), 1);
    QVERIFY2(countdown > 25 && countdown <= 30, qPrintable(QString::number(countdown)));
    // Counted heartbeats at 7, 14 and 21 ticks, the loss at 22.
    QVERIFY(clock.elapsed() >= 20 * tick());
    QTRY_COMPARE(m_sub->udpCommands(), QList<int>({44, 44, 44, 44}));
    QCOMPARE(int(data()->loginState), 0);

    // 30 ticks later: both sockets rebuilt and the sub-server forgotten.
    clock.restart();
    QPointer<CSocket> tcp = Core::getInstance()->getTcp();
    QTRY_VERIFY_WITH_TIMEOUT(Core::getInstance()->getTcp() != tcp.data(), kDeadlineMs);
    QVERIFY(clock.elapsed() >= 27 * tick());
    QVERIFY(data()->subServerHost.get().isEmpty());
    QCOMPARE(data()->subServerPort.load(), quint16(0));
    // And again 30 ticks after that, without a heartbeat or another loss meanwhile.
    tcp = Core::getInstance()->getTcp();
    QTRY_VERIFY_WITH_TIMEOUT(Core::getInstance()->getTcp() != tcp.data(), kDeadlineMs);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(m_sub->udpCommands().size(), 4);
}

void TestProtocolHeart::lossWithReloginOffStopsTheClock()
{
    m_heart->setReloginFlag(Protocol_heart::ReloginOff);
    QSignalSpy lost(m_heart, &Protocol_heart::heartTimeout);
    QVERIFY(runUntilLoss(lost));
    int countdown = 0;
    QCOMPARE(m_heart->getReloginStatus(countdown), 0);
    QCOMPARE(countdown, -1);
    QCOMPARE(int(data()->loginState), 1); // not marked lost
    QVERIFY(!QTest::qWaitFor([&lost] { return lost.count() > 1; }, 10 * tick()));

    // Starting again without a reply: the misses still count, the first tick reports again. The
    // ticks are counted on a clock of the same pace started with the heartbeat's, which a loaded
    // machine holds up alike.
    QTimer pace;
    QSignalSpy paced(&pace, &QTimer::timeout);
    m_heart->startHeart();
    pace.start(tick());
    QVERIFY(QTest::qWaitFor([&lost] { return lost.count() > 1; }, kDeadlineMs));
    QVERIFY2(paced.count() <= 2, qPrintable(QString::number(paced.count())));
    QCOMPARE(m_heart->getUnanswered(), 3);
}

void TestProtocolHeart::onlyAReplyWhileLoggedInEndsRelogin()
{
    QSignalSpy lost(m_heart, &Protocol_heart::heartTimeout);
    QVERIFY(runUntilLoss(lost));
    int countdown = 0;
    QCOMPARE(m_heart->getReloginStatus(countdown), 1);

    // Turning re-login off does not end the mode.
    m_heart->setReloginFlag(Protocol_heart::ReloginOff);
    QCOMPARE(m_heart->getReloginStatus(countdown), 1);
    // A reply while logging in clears the misses only.
    QCOMPARE(int(data()->loginState), 0);
    QVERIFY(m_heart->parse(QByteArray(1, char(44))));
    QCOMPARE(m_heart->getUnanswered(), 0);
    QCOMPARE(m_heart->getReloginStatus(countdown), 1);
    // A reply while logged in ends it.
    data()->loginState = 1;
    QVERIFY(m_heart->parse(QByteArray(1, char(44))));
    QCOMPARE(m_heart->getReloginStatus(countdown), 0);
    QCOMPARE(countdown, -1);
}

EK_TEST_GUILESS_MAIN(TestProtocolHeart)
#include "tst_protocolheart.moc"

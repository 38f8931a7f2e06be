/*
 * Exercises the Core singleton: looking up handlers by command byte, passing received packets on
 * to them, and replacing its TCP and UDP sockets. Replaced sockets are not deleted at once but
 * retired and removed later by a timed clean-up, so those tests watch them through QPointer and
 * run the event loop. The tests share one core and run in the order declared, so each has to leave
 * no retired sockets behind. Behaviour at process exit is checked in a separate program.
 */
#include "csocket.h"
#include "ekpaths.h"
#include "ektest.h"
#include "ektimings.h"
#include "protocol_push.h"
#include "sdkcore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

using namespace EKSDK_NAMESPACE;

namespace {

Core *core()
{
    return Core::getInstance();
}

// Gives 0 while the log does not exist, as QFileInfo reports no size for a missing file.
qint64 logSize()
{
    return QFileInfo(EkPaths::logFolder() + QStringLiteral("/eksdk.log")).size();
}

} // namespace

class TestSdkCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registryHoldsTheHandlersBuiltSoFar_data();
    void registryHoldsTheHandlersBuiltSoFar();
    void registeredByteReachesItsHandler();
    void unknownBytesAreDroppedWithAWarning_data();
    void unknownBytesAreDroppedWithAWarning();
    void recreateTcpOnly();
    void retiredSocketsGoAtTheFirstCleanUp();
    void exitStopsTheSocketsBeforeAnySingletonGoes();
};

void TestSdkCore::initTestCase()
{
    // Retirement 550 ms.
    EkTimings::setScale(0.1);
    QVERIFY(core()->getTcp());
    QVERIFY(core()->getUdp());
}

void TestSdkCore::registryHoldsTheHandlersBuiltSoFar_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("registered");
    for (int command : {102, 39, 44, 14, 15, 16, 19, 35})
        QTest::newRow(qPrintable(QString::number(command))) << command << true;
    // Commands without a handler must give null rather than some default, because the lookup's
    // result is used to tell the two apart.
    for (int command : {22, 0})
        QTest::newRow(qPrintable(QStringLiteral("%1 has none").arg(command))) << command << false;
}

void TestSdkCore::registryHoldsTheHandlersBuiltSoFar()
{
    QFETCH(int, command);
    QFETCH(bool, registered);
    Protocol *handler = core()->getProtocol(Protocol::ProtocolDefine(command));
    QCOMPARE(handler != nullptr, registered);
    if (handler)
        QCOMPARE(int(handler->type()), command);
}

void TestSdkCore::registeredByteReachesItsHandler()
{
    auto *push = core()->protocol<Protocol_push>(Protocol::Push);
    QVERIFY(push);
    QSignalSpy spy(push, &Protocol_push::recvPush);
    // 0x13 is 19, the command of push, and 2a000000 is ekid 42. The packet has the seven bytes
    // that handler needs; a shorter one would arrive without a signal.
    core()->onReceive(QByteArray::fromHex("132a0000000102"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<quint32>(), quint32(42));
}

// A command without a handler is dropped and leaves one warning line; an empty packet leaves none.
void TestSdkCore::unknownBytesAreDroppedWithAWarning_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("warned");
    QTest::newRow("0") << QByteArray::fromHex("00010203") << true;
    QTest::newRow("22") << QByteArray::fromHex("16010203") << true;
    QTest::newRow("200") << QByteArray::fromHex("c8") << true;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSdkCore::unknownBytesAreDroppedWithAWarning()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, warned);
    QFile log(EkPaths::logFolder() + QStringLiteral("/eksdk.log"));
    // Taken before the call so that only what this packet adds is read. The added text is read
    // right after onReceive() returns, so the warning has to be in the file by then.
    const qint64 before = logSize();
    core()->onReceive(packet);
    QVERIFY(log.open(QIODevice::ReadOnly) && log.seek(before));
    const QByteArray added = log.readAll();
    QCOMPARE(added.count('\n'), warned ? 1 : 0);
    QCOMPARE(added.contains("Warning"), warned);
}

void TestSdkCore::recreateTcpOnly()
{
    CSocket *udp = core()->getUdp();
    QPointer<CSocket> tcp = core()->getTcp();
    // 1 replaces the TCP socket alone; -1, used in the next test, replaces both.
    core()->recreateSocket(1);
    QCOMPARE(core()->getUdp(), udp);
    QVERIFY(core()->getTcp() != tcp.data());
    QCOMPARE(core()->retiredSocketCount(), 1);
    // Waits for the retired socket to be deleted. That also brings the count back to 0, on which
    // the count of 4 in the next test relies.
    QTRY_VERIFY(tcp.isNull());
    QCOMPARE(core()->retiredSocketCount(), 0);
}

void TestSdkCore::retiredSocketsGoAtTheFirstCleanUp()
{
    const int retirement = EkTimings::ms(EkTimings::SocketRetirement);
    QList<QPointer<CSocket>> first = {core()->getTcp(), core()->getUdp()};
    QList<QPointer<CSocket>> second;
    QElapsedTimer clock;
    clock.start();
    core()->recreateSocket(-1);
    QVERIFY(first.at(0) != core()->getTcp() && first.at(1) != core()->getUdp());
    // The second replacement half-way through the first one's retirement.
    QTimer::singleShot(retirement / 2, this, [&second] {
        second = {core()->getTcp(), core()->getUdp()};
        core()->recreateSocket(-1);
    });
    QTRY_COMPARE_WITH_TIMEOUT(second.size(), 2, 5 * retirement);
    // Still serving until the clean-up.
    QVERIFY(!first.at(0).isNull() && !first.at(1).isNull());
    // Two sockets from each of the two replacements.
    QCOMPARE(core()->retiredSocketCount(), 4);
    const auto allGone = [&first, &second] {
        for (const auto &socket : first + second)
            if (!socket.isNull())
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allGone(), 5 * retirement);
    // All four went at the first run, before the second one was due.
    QVERIFY2(clock.elapsed() < retirement + retirement / 2,
             qPrintable(QStringLiteral("%1 ms of %2").arg(clock.elapsed()).arg(retirement)));
    QVERIFY(clock.elapsed() >= retirement * 9 / 10);
    QCOMPARE(core()->retiredSocketCount(), 0);
}

// A process may exit without ending its application object: the sockets' threads, which read the
// session data, stop before the first singleton is destroyed.
void TestSdkCore::exitStopsTheSocketsBeforeAnySingletonGoes()
{
    // Declared before the process, so the folder the child uses as its home is removed only after
    // the process object is gone.
    QTemporaryDir home;
    QProcess probe;
    probe.setProcessEnvironment(EkTest::childEnvironment(home.path()));
    probe.start(QStringLiteral(EKVO_EXITPROBE_PROGRAM), QStringList());
    QVERIFY(probe.waitForFinished(60000));
    // A crash while the singletons are torn down would show here as a crash exit, even if the
    // expected line had already been printed.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(probe.readAllStandardOutput(), QByteArray("sockets stopped when the singletons went\n"));
}

EK_TEST_GUILESS_MAIN(TestSdkCore)
#include "tst_sdkcore.moc"

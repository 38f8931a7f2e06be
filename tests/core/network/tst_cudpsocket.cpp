#include "cudpsocket.h"
#include "ektest.h"
#include "eksendpacer.h"
#include "ektimings.h"
#include "i_network.h"
#include "loopbackserver.h"
#include "sdkdatamanager.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

DataManager *data()
{
    return DataManager::getInstance();
}

// Stands in for the core; called on this (the main) thread.
class Receiver : public I_Network
{
public:
    void onReceive(QByteArray packet) override { packets.append(packet); }
    void onError(QAbstractSocket::SocketError) override {}
    QList<QByteArray> packets;
};

} // namespace

class TestCUdpSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendsToTheSubServerOnceKnown();
    void sendsToAnOwnDestination();
    void takesDatagramsOnlyFromTheSubServer();
    void eachDatagramIsUnpackedOnItsOwn();
    void twoFramesInOneDatagram();
    void emptyDatagramIsDropped();
    void keepsListeningAfterAStaleReadiness();
    void ticksOnlyWhileSomethingWaits();
    void retiredPacerTicksNoMore();

private:
    void fromSubServer(const QByteArray &bytes);

    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<CUdpSocket> m_socket;
    std::unique_ptr<LoopbackServer> m_sub;
};

void TestCUdpSocket::initTestCase()
{
    EkTimings::setScale(0.1);
}

void TestCUdpSocket::init()
{
    m_sub.reset(new LoopbackServer(true));
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    m_receiver.reset(new Receiver);
    m_socket.reset(new CUdpSocket(m_receiver.get()));
    QVERIFY(m_socket->localPort() != 0);
}

void TestCUdpSocket::cleanup()
{
    EkTimings::setScale(0.1);
    m_socket.reset();
    m_receiver.reset();
    m_sub.reset();
}

void TestCUdpSocket::fromSubServer(const QByteArray &bytes)
{
    m_sub->sendDatagram(bytes, m_socket->localPort());
}

void TestCUdpSocket::sendsToTheSubServerOnceKnown()
{
    data()->clearSubServer();
    m_socket->sendData(QByteArray("\x2c" "lost"), QString(), 0);
    QTRY_COMPARE(m_socket->queueSize(), 0);
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    m_socket->sendData(QByteArray("\x2c" "kept"), QString(), 0);
    QTRY_COMPARE(m_sub->udpPackets, QList<QByteArray>({QByteArray("\x2c" "kept")}));
    QCOMPARE(m_sub->lastUdpSenderPort, m_socket->localPort());
}

void TestCUdpSocket::sendsToAnOwnDestination()
{
    LoopbackServer other(true);
    data()->clearSubServer();
    m_socket->sendData(QByteArray("\x05" "voice"), QStringLiteral("127.0.0.1"), other.port());
    QTRY_COMPARE(other.udpPackets.size(), 1);
    QCOMPARE(other.udpPackets.at(0), QByteArray("\x05" "voice"));
}

void TestCUdpSocket::takesDatagramsOnlyFromTheSubServer()
{
    // The sub-server's address with another port.
    LoopbackServer stranger(true);
    stranger.sendDatagram(LoopbackServer::frame("\x13" "foreign"), m_socket->localPort());
    fromSubServer(LoopbackServer::frame("\x13" "ours"));
    QTRY_COMPARE(m_receiver->packets.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(m_receiver->packets, QList<QByteArray>({QByteArray("\x13" "ours")}));
}

void TestCUdpSocket::eachDatagramIsUnpackedOnItsOwn()
{
    // The start of a long frame must not take the following datagram's frame as its rest.
    const QByteArray longFrame = LoopbackServer::frame(QByteArray(300, '\x05'));
    fromSubServer(longFrame.left(20));
    fromSubServer(LoopbackServer::frame("\x13" "next"));
    QTRY_COMPARE(m_receiver->packets, QList<QByteArray>({QByteArray("\x13" "next")}));
    // The rest of the cut frame arriving later is no frame of its own either.
    fromSubServer(longFrame.mid(20));
    fromSubServer(LoopbackServer::frame("\x13" "last"));
    QTRY_COMPARE(m_receiver->packets.size(), 2);
    QCOMPARE(m_receiver->packets.at(1), QByteArray("\x13" "last"));
}

void TestCUdpSocket::twoFramesInOneDatagram()
{
    fromSubServer(LoopbackServer::frame("\x10" "one") + LoopbackServer::frame("\x10" "two"));
    QTRY_COMPARE(m_receiver->packets, QList<QByteArray>({QByteArray("\x10" "one"), QByteArray("\x10" "two")}));
}

void TestCUdpSocket::emptyDatagramIsDropped()
{
    fromSubServer(QByteArray());
    fromSubServer(LoopbackServer::frame("\x13" "after"));
    QTRY_COMPARE(m_receiver->packets, QList<QByteArray>({QByteArray("\x13" "after")}));
}

// A handler of another socket that runs a local event loop (a dialog, a waiting upload) may take
// this socket's datagram in that loop; the readiness its caller had already seen then reaches the
// socket with nothing left to read. The socket must go on listening.
void TestCUdpSocket::keepsListeningAfterAStaleReadiness()
{
    // Registered before the socket under test, so its readiness is handled first.
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress(QHostAddress::LocalHost), 0));
    connect(&other, &QUdpSocket::readyRead, this, [&other] {
        while (other.hasPendingDatagrams())
            other.receiveDatagram();
        QCoreApplication::processEvents();
    });
    m_socket.reset(new CUdpSocket(m_receiver.get()));

    fromSubServer(LoopbackServer::frame("\x13" "first"));
    m_sub->sendDatagram("wake", other.localPort());
    QTRY_COMPARE(m_receiver->packets.size(), 1);
    fromSubServer(LoopbackServer::frame("\x13" "second"));
    QTRY_COMPARE(m_receiver->packets, QList<QByteArray>({QByteArray("\x13" "first"), QByteArray("\x13" "second")}));
}

// An idle socket does not wake its thread: a tick is due only while a datagram waits, one datagram
// per tick.
void TestCUdpSocket::ticksOnlyWhileSomethingWaits()
{
    EkTimings::setScale(1.0);
    QTRY_VERIFY(!m_socket->sendTickDue());
    QElapsedTimer clock;
    clock.start();
    for (const char *text : { "\x2c"
                              "one",
             "\x2c"
             "two",
             "\x2c"
             "three",
             "\x2c"
             "four" })
        m_socket->sendData(QByteArray(text), QString(), 0);
    QVERIFY(m_socket->sendTickDue());
    QTRY_COMPARE_WITH_TIMEOUT(m_sub->udpPackets.size(), 4, 10000);
    const int tick = EkTimings::ms(EkTimings::SendTick);
    QVERIFY2(clock.elapsed() >= 3 * tick * 9 / 10, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(!m_socket->sendTickDue());
}

// A socket hands its pacer over when it is retired; the socket may be freed before the pacer's
// deferred deletion comes (a nested event loop puts it off), so the tick timed before must not come.
void TestCUdpSocket::retiredPacerTicksNoMore()
{
    int ticks = 0;
    auto *pacer = new EkSendPacer([&ticks] { ++ticks; });
    const QPointer<EkSendPacer> alive(pacer);
    pacer->wake();
    QCoreApplication::sendPostedEvents(pacer, QEvent::MetaCall);
    QVERIFY(pacer->ticking());
    pacer->retire();
    QVERIFY(!pacer->ticking());
    pacer->wake();
    QCoreApplication::sendPostedEvents(pacer, QEvent::MetaCall);
    QVERIFY(!pacer->ticking());
    QCoreApplication::processEvents();
    QCOMPARE(ticks, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
}

EK_TEST_GUILESS_MAIN(TestCUdpSocket)
#include "tst_cudpsocket.moc"

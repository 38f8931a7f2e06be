#include "ctcpsocket.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekwirewriter.h"
#include "i_network.h"
#include "loopbackserver.h"
#include "protocol_getsubserver.h"
#include "sdkdatamanager.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <memory>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace EKSDK_NAMESPACE;

namespace {

// Send tick 5 ms, connect and look-up limit 1000 ms.
const double kScale = 0.1;

DataManager *data()
{
    return DataManager::getInstance();
}

// Stands in for the core: keeps every packet and stores look-up answers as the core's handler
// does. Called on the socket thread.
class Receiver : public I_Network
{
public:
    void onReceive(QByteArray packet) override
    {
        QMutexLocker locker(&mutex);
        packets.append(packet);
        if (quint8(packet.at(0)) == 102)
            subServer.parse(packet);
    }
    void onError(QAbstractSocket::SocketError) override { ++errors; }

    int count() const
    {
        QMutexLocker locker(&mutex);
        return packets.size();
    }

    mutable QMutex mutex;
    QList<QByteArray> packets;
    Protocol_getSubServer subServer;
    std::atomic<int> errors{0};
};

// Stands in for the core and the facades behind it: each packet's result goes to this thread as an
// event, and its handling there costs a while, as storing a message does. Counts how far the
// socket thread got ahead of this one.
class SlowReceiver : public I_Network
{
public:
    // The rounds of hashing each packet costs.
    explicit SlowReceiver(int cost = 2)
        : cost(cost)
    {
    }

    void onReceive(QByteArray packet) override
    {
        const int ahead = ++handed - consumed;
        mostAhead = qMax(mostAhead.load(), ahead);
        QMetaObject::invokeMethod(
            &context, [this, packet] { consume(packet); }, Qt::QueuedConnection);
    }
    void onError(QAbstractSocket::SocketError) override {}

    void consume(const QByteArray &packet)
    {
        QByteArray work(8192, packet.at(packet.size() - 1));
        for (int i = 0; i < cost; ++i)
            work = QCryptographicHash::hash(work, QCryptographicHash::Sha256).repeated(256);
        order << packet.mid(1).toInt();
        ++consumed;
    }

    const int cost;
    QObject context;
    std::atomic<int> handed { 0 };
    std::atomic<int> consumed { 0 };
    std::atomic<int> mostAhead { 0 };
    QList<int> order;
};

QByteArray request(quint8 command, const QByteArray &tail = QByteArray("x"))
{
    return QByteArray(1, char(command)) + tail;
}

// [87][ekid][sub-command][body length][body]
QByteArray organisationRequest(quint8 subCommand)
{
    return EkWireWriter().u8(87).u32(10001).u8(subCommand).i32(1).u8(0).packet();
}

QList<int> subCommandsOf(const QList<QByteArray> &packets)
{
    QList<int> found;
    for (const QByteArray &packet : packets)
        found << (packet.size() > 5 ? quint8(packet.at(5)) : -1);
    return found;
}

QByteArray subServerAnswer(quint16 port)
{
    return EkWireWriter().u8(102).text32("127.0.0.1").u32(port).packet();
}

} // namespace

class TestCTcpSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lookUpAndLogInGoInFront();
    void noLogInIsMadeUpWithoutAnAccount();
    void twoRequestsWhileDownGetOneLogIn();
    void splitSubServerAnswerIsReadWhole();
    void sendDataNeverWaitsOnTheSocketThread();
    void failedConnectEmptiesTheQueue_data();
    void failedConnectEmptiesTheQueue();
    void logInDroppedWhileLoggedIn();
    void logOutWhileDownLogsNothingIn_data();
    void logOutWhileDownLogsNothingIn();
    void refusedLogInTakesItsRequestAlong();
    void retiredSocketOnlyUsesItsOpenConnection();
    void organisationRequestOnANewConnectionLogsInFirst_data();
    void organisationRequestOnANewConnectionLogsInFirst();
    void oneTickSendsWhatIsQueuedUpTo64KiB();
    void ticksOnlyWhileSomethingIsQueued();
    void awaitedRequestLeavesWithoutWaitingForATick_data();
    void awaitedRequestLeavesWithoutWaitingForATick();
    void backlogIsHandedOnAtTheReceiversPace();
    void whatAnEndedConnectionBroughtIsHandedOnBeforeTheNext_data();
    void whatAnEndedConnectionBroughtIsHandedOnBeforeTheNext();

private:
    void sendAll(const QList<QByteArray> &packets);

    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<CTcpSocket> m_socket;
    std::unique_ptr<LoopbackServer> m_login;
    std::unique_ptr<LoopbackServer> m_sub;
};

void TestCTcpSocket::initTestCase()
{
    EkTimings::setScale(kScale);
}

void TestCTcpSocket::init()
{
    m_login.reset(new LoopbackServer(false));
    m_sub.reset(new LoopbackServer(false));
    QVERIFY(m_login->port() && m_sub->port());
    // The log-in server names the sub-server.
    const quint16 subPort = m_sub->port();
    m_login->setAnswerer([subPort](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (quint8(packet.at(0)) == 102)
            server.writeFrame(connection, subServerAnswer(subPort));
    });
    data()->loginHost = QStringLiteral("127.0.0.1");
    data()->loginPort = m_login->port();
    data()->clearSubServer();
    data()->loginState = 0;
    data()->orgIdText = QStringLiteral("9");
    data()->orgUserNo = QStringLiteral("u1");
    data()->orgPassword = QStringLiteral("pw");
    m_receiver.reset(new Receiver);
    m_socket.reset(new CTcpSocket(m_receiver.get()));
}

void TestCTcpSocket::cleanup()
{
    m_socket.reset();
    m_receiver.reset();
    m_login.reset();
    m_sub.reset();
    EkTimings::setScale(kScale);
}

void TestCTcpSocket::sendAll(const QList<QByteArray> &packets)
{
    for (const QByteArray &packet : packets)
        m_socket->sendData(packet, QString(), 0);
}

void TestCTcpSocket::lookUpAndLogInGoInFront()
{
    sendAll({request(14)});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({87, 14}));
    QCOMPARE(m_login->tcpCommands(), QList<int>({102}));
    QCOMPARE(m_login->tcpPackets.at(0), QByteArray::fromHex("6600000000"));
    QCOMPARE(m_sub->tcpPackets.at(0), CTcpSocket::reconnectLoginRequest());
    QCOMPARE(m_sub->tcpPackets.at(1), request(14));
    QCOMPARE(data()->subServerPort.load(), m_sub->port());
    // The main connection goes once its answer is read; the sub connection stays.
    QTRY_COMPARE(m_login->disconnectionCount, 1);
    QCOMPARE(m_sub->disconnectionCount, 0);
    QCOMPARE(m_receiver->count(), 1);
}

// After a log-out the account is forgotten; while the next log-in is on its way a request left
// from the last session makes up no log-in of an empty account (its refusal was taken for the
// answer to the log-in under way): that request is dropped, the log-in the user asked for is the
// only one.
void TestCTcpSocket::noLogInIsMadeUpWithoutAnAccount()
{
    const QByteArray logIn = CTcpSocket::reconnectLoginRequest();
    QVERIFY(!logIn.isNull());
    data()->clearOrgAccount();
    sendAll({ request(14), logIn });
    QTRY_VERIFY(m_sub->tcpPackets.contains(logIn));
    QCOMPARE(m_sub->tcpCommands(), QList<int>({ 87 }));
}

void TestCTcpSocket::twoRequestsWhileDownGetOneLogIn()
{
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    sendAll({request(14, "a"), request(14, "b")});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({87, 14, 14}));
    QCOMPARE(m_sub->tcpPackets.at(1), request(14, "a"));
    QCOMPARE(m_sub->tcpPackets.at(2), request(14, "b"));
    QCOMPARE(m_login->connectionCount, 0);
}

void TestCTcpSocket::splitSubServerAnswerIsReadWhole()
{
    const quint16 subPort = m_sub->port();
    m_login->setAnswerer([subPort](LoopbackServer &, const QByteArray &, QTcpSocket *connection) {
        const QByteArray frame = LoopbackServer::frame(subServerAnswer(subPort));
        connection->write(frame.left(7));
        connection->flush();
        QTimer::singleShot(100, connection, [connection, frame] { connection->write(frame.mid(7)); });
    });
    sendAll({request(52)});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({52}));
    QCOMPARE(m_receiver->count(), 1);
    QCOMPARE(data()->subServerHost.get(), QStringLiteral("127.0.0.1"));
}

void TestCTcpSocket::sendDataNeverWaitsOnTheSocketThread()
{
    // The log-in server takes the look-up and never answers: the socket thread waits for it.
    m_login->setAnswerer(nullptr);
    sendAll({request(52, "first")});
    QTRY_COMPARE(m_login->tcpCommands(), QList<int>({102}));

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i)
        m_socket->sendData(request(14, QByteArray::number(i)), QString(), 0);
    QVERIFY2(clock.elapsed() < EkTimings::ms(EkTimings::ConnectWait) / 4,
             qPrintable(QStringLiteral("sendData took %1 ms").arg(clock.elapsed())));
    QCOMPARE(m_socket->queueSize(), 51); // the request and the fifty behind it

    // The look-up times out: everything queued meanwhile goes, nothing reaches the sub-server.
    QTRY_COMPARE(m_socket->queueSize(), 0);
    QCOMPARE(m_sub->connectionCount, 0);
    QCOMPARE(m_receiver->count(), 0);
}

void TestCTcpSocket::failedConnectEmptiesTheQueue_data()
{
    QTest::addColumn<bool>("subServerKnown");
    QTest::newRow("log-in server refuses") << false;
    QTest::newRow("sub-server refuses") << true;
}

void TestCTcpSocket::failedConnectEmptiesTheQueue()
{
    QFETCH(bool, subServerKnown);
    if (subServerKnown) {
        data()->subServerHost = QStringLiteral("127.0.0.1");
        data()->subServerPort = LoopbackServer::closedPort();
    } else {
        data()->loginPort = LoopbackServer::closedPort();
    }
    sendAll({request(87), request(14), request(15)});
    QTRY_COMPARE(m_socket->queueSize(), 0);
    // A request after the failure tries again.
    data()->loginPort = m_login->port();
    data()->clearSubServer();
    sendAll({request(53)});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({53}));
}

void TestCTcpSocket::logInDroppedWhileLoggedIn()
{
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = 1;
    // Closed connection: sent after connecting.
    sendAll({request(39, "a")});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({39}));
    // Open connection and logged in: dropped.
    sendAll({request(39, "b"), request(52)});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({39, 52}));
    data()->loginState = 0;
    sendAll({request(39, "c")});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({39, 52, 39}));
    QCOMPARE(m_sub->tcpPackets.at(2), request(39, "c"));
}

void TestCTcpSocket::logOutWhileDownLogsNothingIn_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QList<QByteArray>>("queued");
    QTest::addColumn<QList<int>>("arrived");
    QTest::newRow("log-out taken before the state changed") << 1 << QList<QByteArray>({request(35), request(52)})
                                                            << QList<int>({52});
    QTest::newRow("log-out, logged out") << 2 << QList<QByteArray>({request(35), request(52)}) << QList<int>({52});
    QTest::newRow("heartbeat after log-out") << 2 << QList<QByteArray>({request(44), request(52)})
                                             << QList<int>({44, 52});
}

void TestCTcpSocket::logOutWhileDownLogsNothingIn()
{
    QFETCH(int, state);
    QFETCH(QList<QByteArray>, queued);
    QFETCH(QList<int>, arrived);
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = state;
    sendAll(queued);
    QTRY_COMPARE(m_sub->tcpCommands(), arrived);
    QCOMPARE(m_socket->queueSize(), 0);
    QVERIFY(!m_sub->tcpCommands().contains(87));
}

void TestCTcpSocket::refusedLogInTakesItsRequestAlong()
{
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->orgPassword = QString(256, QLatin1Char('p'));
    sendAll({request(14), request(52)});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({52}));
    QCOMPARE(m_socket->queueSize(), 0);
}

void TestCTcpSocket::retiredSocketOnlyUsesItsOpenConnection()
{
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = 1;
    sendAll({request(14, "a")});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({87, 14}));

    // Replaced while connected: what is left still goes on that connection, with no log-in.
    m_socket->retire();
    sendAll({request(35)});
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({87, 14, 35}));

    // Its connection gone: queued requests are dropped, neither a connection nor a log-in follows.
    m_sub->closeConnections();
    QTRY_COMPARE(m_receiver->errors.load(), 1);
    sendAll({request(44), request(14, "b")});
    QTRY_COMPARE(m_socket->queueSize(), 0);
    // A current socket's request reaches the server after anything the retired one could send.
    CTcpSocket current(m_receiver.get());
    current.sendData(request(14, "c"), QString(), 0);
    QTRY_COMPARE(m_sub->tcpCommands(), QList<int>({87, 14, 35, 87, 14}));
    QCOMPARE(m_sub->tcpPackets.last(), request(14, "c"));
    QCOMPARE(m_sub->connectionCount, 2);
}

void TestCTcpSocket::organisationRequestOnANewConnectionLogsInFirst_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("organisation");
    QTest::addColumn<int>("subCommand");
    QTest::addColumn<QList<int>>("arrived"); // sub-commands, in order
    QTest::newRow("message while logged in") << 1 << "9" << 20 << QList<int>({ 12, 20 });
    QTest::newRow("message while the session is lost") << 0 << "9" << 20 << QList<int>({ 12, 20 });
    QTest::newRow("the organisation log-in itself") << 1 << "9" << 12 << QList<int>({ 12 });
    QTest::newRow("logged out") << 2 << "9" << 20 << QList<int>({ 20 });
    QTest::newRow("no organisation log-in yet") << 1 << "" << 8 << QList<int>({ 8 });
}

// The service drops organisation requests of a connection that has not logged in to its
// organisation: a new sub connection logs in before anything else goes out on it.
void TestCTcpSocket::organisationRequestOnANewConnectionLogsInFirst()
{
    QFETCH(int, state);
    QFETCH(QString, organisation);
    QFETCH(int, subCommand);
    QFETCH(QList<int>, arrived);
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = state;
    data()->orgIdText = organisation;
    sendAll({ organisationRequest(quint8(subCommand)), request(52) });
    QTRY_COMPARE(m_sub->tcpCommands().size(), arrived.size() + 1);
    QCOMPARE(subCommandsOf(m_sub->tcpPackets.mid(0, arrived.size())), arrived);
    if (arrived.size() > 1)
        QCOMPARE(m_sub->tcpPackets.at(0), CTcpSocket::reconnectLoginRequest());
    QCOMPARE(m_sub->tcpCommands().last(), 52);
    QCOMPARE(m_sub->connectionCount, 1);
}

void TestCTcpSocket::oneTickSendsWhatIsQueuedUpTo64KiB()
{
    // Ticks of 1000 ms, so that what one tick sent is seen before the next (the socket thread reads
    // the scale when it starts; cleanup() sets it back).
    m_socket.reset();
    EkTimings::setScale(20);
    m_socket.reset(new CTcpSocket(m_receiver.get()));
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = 2;
    const int packetSize = CTcpSocket::kTickBytes / 8;
    QList<quint64> tickets;
    QList<QByteArray> packets;
    for (int i = 0; i < 20; ++i) {
        packets << request(14, QByteArray(packetSize - 1, char('a' + i)));
        m_socket->sendData(packets.last(), QString(), 0);
        tickets << CTcpSocket::lastQueuedTicket();
    }
    // The first tick opens the connection with the first packet; the next takes eight.
    QTRY_VERIFY_WITH_TIMEOUT(CTcpSocket::hasLeft(tickets.at(8)), 10000);
    QVERIFY(!CTcpSocket::hasLeft(tickets.at(9)));
    QTRY_COMPARE_WITH_TIMEOUT(m_sub->tcpPackets.size(), 20, 10000);
    QCOMPARE(m_sub->tcpPackets, packets);
    QVERIFY(CTcpSocket::hasLeft(tickets.last()));
}

// An idle socket thread does not wake: a tick is due only while something is queued, and ticks
// stay a tick's time apart while it is.
void TestCTcpSocket::ticksOnlyWhileSomethingIsQueued()
{
    m_socket.reset();
    EkTimings::setScale(1.0);
    m_socket.reset(new CTcpSocket(m_receiver.get()));
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = 2;
    QTRY_VERIFY(!m_socket->sendTickDue());
    // Two fill a tick: the first opens the connection, then two ticks take two each.
    const QByteArray packet = request(14, QByteArray(CTcpSocket::kTickBytes / 2, 'p'));
    QElapsedTimer clock;
    clock.start();
    // The socket thread may tick before this thread looks again: the ticks show in the delivery
    // paced over two of them, and in the pacer going idle once the queue is empty.
    for (int i = 0; i < 5; ++i)
        m_socket->sendData(packet, QString(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_sub->tcpPackets.size(), 5, 10000);
    const int tick = EkTimings::ms(EkTimings::SendTick);
    QVERIFY2(clock.elapsed() >= 2 * tick * 9 / 10, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(!m_socket->sendTickDue());
    QCOMPARE(m_socket->queueSize(), 0);
    // Idle again, the next packet wakes it.
    m_socket->sendData(request(14), QString(), 0);
    QTRY_COMPARE(m_sub->tcpPackets.size(), 6);
    QTRY_VERIFY(!m_socket->sendTickDue());
}

void TestCTcpSocket::awaitedRequestLeavesWithoutWaitingForATick_data()
{
    QTest::addColumn<bool>("lookUpInTheWay");
    QTest::newRow("right after a tick") << false;
    QTest::newRow("behind the sub-server look-up") << true;
}

// A request the user waits for (a log-in, the directory after it) leaves with what is queued
// before it at once, not at the next tick, also when a look-up and a connect were in its way; what
// is queued after it keeps the pace.
void TestCTcpSocket::awaitedRequestLeavesWithoutWaitingForATick()
{
    QFETCH(bool, lookUpInTheWay);
    m_socket.reset();
    EkTimings::setScale(40); // ticks of 2 s
    m_socket.reset(new CTcpSocket(m_receiver.get()));
    const int tick = EkTimings::ms(EkTimings::SendTick);
    data()->loginState = 2;
    if (!lookUpInTheWay) {
        data()->subServerHost = QStringLiteral("127.0.0.1");
        data()->subServerPort = m_sub->port();
        // The first tick opens the connection with it: the next one is a tick away.
        m_socket->sendData(request(52), QString(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_sub->tcpCommands(), QList<int>({ 52 }), tick / 2);
    }
    const QList<int> before = m_sub->tcpCommands();
    QElapsedTimer clock;
    clock.start();
    m_socket->sendData(request(14), QString(), 0);
    m_socket->sendAwaited(organisationRequest(12));
    QTRY_COMPARE_WITH_TIMEOUT(m_sub->tcpCommands(), before + QList<int>({ 14, 87 }), tick / 2);
    QCOMPARE(m_login->tcpCommands(), lookUpInTheWay ? QList<int>({ 102 }) : QList<int>());

    m_socket->sendData(request(53), QString(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_sub->tcpCommands(), before + QList<int>({ 14, 87, 53 }), 2 * tick);
    QVERIFY2(clock.elapsed() >= tick * 9 / 10, qPrintable(QString::number(clock.elapsed())));
}

// A backlog of 10,000 answers to one request, whose handling on the receiving thread takes longer
// than reading them: the socket thread hands them on a round at a time, never more than its
// rounds ahead of that thread (it ran through all of them at once, and their results waited in
// memory), each once, in order; the connection holds the rest.
void TestCTcpSocket::backlogIsHandedOnAtTheReceiversPace()
{
    m_socket.reset();
    SlowReceiver receiver;
    m_socket.reset(new CTcpSocket(&receiver));
    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = 2;
    const int backlog = 10000;
    m_sub->setAnswerer([](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (quint8(packet.at(0)) != 14)
            return;
        for (int i = 0; i < backlog; ++i)
            server.writeFrame(connection, request(20, QByteArray::number(i)));
    });
    m_socket->sendData(request(14), QString(), 0);
    QVERIFY(EkTest::waitUntil([&] { return receiver.consumed >= backlog; }, 120000));
    m_socket.reset();
    QCOMPARE(receiver.handed.load(), backlog);
    const int bound = CTcpSocket::kRoundsAhead * CTcpSocket::kReceiveRound;
    QVERIFY2(receiver.mostAhead <= bound,
        qPrintable(QString("%1 packets ahead of the receiver, at most %2 wanted").arg(receiver.mostAhead).arg(bound)));
    QList<int> expected;
    for (int i = 0; i < backlog; ++i)
        expected << i;
    QCOMPARE(receiver.order, expected);
}

void TestCTcpSocket::whatAnEndedConnectionBroughtIsHandedOnBeforeTheNext_data()
{
    QTest::addColumn<int>("backlog");
    QTest::addColumn<bool>("reset");
    // 1,000 packets of about 120 bytes wait in the socket's buffer; 2,500 fill it, and the rest
    // waits in the network's, where nothing reads the end of the connection.
    QTest::newRow("closed") << 1000 << false;
    QTest::newRow("reset") << 1000 << true;
    QTest::newRow("reset behind a full buffer") << 2500 << true;
}

// The service sends a backlog (receipts, say) and ends the connection once the network has
// acknowledged all of it, while the receiving thread has not handled the first packet: what the
// connection brought waits read. The next request finds the connection ended: all it brought is
// handed on, the request goes on a new connection, and the receiver gets every packet once and in
// order. The service counted them taken, and nobody sends them again: dropped with the old
// connection (when the socket made the next one, or when a write on a reset one failed), a receipt
// among them would never reach its message's sender.
void TestCTcpSocket::whatAnEndedConnectionBroughtIsHandedOnBeforeTheNext()
{
    QFETCH(int, backlog);
    QFETCH(bool, reset);
    m_socket.reset();
    // The receiving thread, held until the connection's end is handled: its results and its
    // rounds wait in its queue.
    QThread receiving;
    receiving.start();
    SlowReceiver receiver;
    receiver.context.moveToThread(&receiving);
    CTcpSocket *socket = nullptr;
    QMetaObject::invokeMethod(&receiver.context, [&] { socket = new CTcpSocket(&receiver); }, Qt::BlockingQueuedConnection);
    QSemaphore held;
    QMetaObject::invokeMethod(&receiver.context, [&held] { held.acquire(); }, Qt::QueuedConnection);
    const auto release = qScopeGuard([&] {
        held.release();
        QMetaObject::invokeMethod(&receiver.context, [&] { delete socket; }, Qt::BlockingQueuedConnection);
        receiving.quit();
        receiving.wait();
    });

    data()->subServerHost = QStringLiteral("127.0.0.1");
    data()->subServerPort = m_sub->port();
    data()->loginState = 2;
    QPointer<QTcpSocket> sent;
    m_sub->setAnswerer([&sent, backlog](LoopbackServer &server, const QByteArray &packet, QTcpSocket *connection) {
        if (quint8(packet.at(0)) != 14)
            return;
        for (int i = 0; i < backlog; ++i)
            server.writeFrame(connection, request(20, QByteArray(112, ' ') + QByteArray::number(i)));
        sent = connection;
    });
    socket->sendData(request(14), QString(), 0);
    // All of it acknowledged by the client's network.
    const auto acknowledged = [&sent] {
        int unacknowledged = 0;
        return sent && sent->bytesToWrite() == 0
            && ::ioctl(int(sent->socketDescriptor()), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
    };
    QVERIFY(EkTest::waitUntil(acknowledged, 10000));
    const int before = receiver.handed;
    QVERIFY2(before < backlog, qPrintable(QString::number(before)));
    if (reset) {
        // An end without a goodbye: the client's next read or write fails.
        const struct linger abrupt { 1, 0 };
        QCOMPARE(::setsockopt(int(sent->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt), 0);
        sent->abort();
    } else {
        sent->disconnectFromHost();
    }
    // The next request, at once: the tick that sends it finds the connection ended, also where
    // nothing read on it since (its buffer full), and sends it on a new one.
    socket->sendData(request(15), QString(), 0);
    QVERIFY2(EkTest::waitUntil([&] { return receiver.handed >= backlog; }, 10000),
        qPrintable(QString("%1 of %2 handed on, %3 before the end").arg(receiver.handed).arg(backlog).arg(before)));
    QTRY_COMPARE_WITH_TIMEOUT(m_sub->tcpCommands(), QList<int>({ 14, 15 }), 10000);
    QCOMPARE(m_sub->connectionCount, 2);
    held.release();
    QVERIFY(EkTest::waitUntil([&] { return receiver.consumed >= backlog; }, 60000));
    QCOMPARE(receiver.handed.load(), backlog);
    QList<int> expected;
    for (int i = 0; i < backlog; ++i)
        expected << i;
    QCOMPARE(receiver.order, expected);
}

EK_TEST_GUILESS_MAIN(TestCTcpSocket)
#include "tst_ctcpsocket.moc"

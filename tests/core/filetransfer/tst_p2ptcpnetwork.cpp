#include "ekfilemessage.h"
#include "ekpackager.h"
#include "ektest.h"
#include "ektimings.h"
#include "p2ptcpnetwork.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace EKSDK_NAMESPACE;

namespace {

const QString kCid = QStringLiteral("{direct-cid}");
const QString kLocal = QStringLiteral("127.0.0.1");

// The far end of a direct link, as raw frames.
class Wire
{
public:
    explicit Wire(quint16 fromPort = 0)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            packager.appendData(socket.readAll());
            for (QByteArray payload = packager.unpack(); !payload.isNull(); payload = packager.unpack()) {
                if (!payload.isEmpty())
                    received.append(EkFileMessage::decode(payload));
            }
        });
        if (fromPort)
            socket.bind(QHostAddress::LocalHost, fromPort, QAbstractSocket::ReuseAddressHint);
    }

    void send(int action, const QJsonObject &fields, const QByteArray &data = QByteArray())
    {
        socket.write(packager.pack(EkFileMessage(action, fields, data).encode()));
    }

    EkFileMessage next()
    {
        EkTest::waitUntil([this] { return !received.isEmpty(); }, 5000);
        return received.isEmpty() ? EkFileMessage() : received.takeFirst();
    }

    bool waitClosed()
    {
        return EkTest::waitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000);
    }

    QTcpSocket socket;
    EkPackager packager;
    QList<EkFileMessage> received;
};

} // namespace

// The direct link takes a connection only from the peer's announced endpoint, and passes on only
// messages of its own transfer once the peer has greeted with it.
class TestP2pTcpNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectionFromAnotherEndpointIsRefused();
    void peerGreetingWithAnotherSessionIsDropped();
    void greetedLinkPassesOnlyItsTransfersMessages();
    void silenceWhileWaitingForThePersonIsNoLoss();

private:
    // A sending-side link listening on its local port, told that the peer is at m_peerPort.
    void prepare();

    std::unique_ptr<P2pTcpNetwork> m_link;
    quint16 m_localPort = 0;
    quint16 m_peerPort = 0;
};

void TestP2pTcpNetwork::initTestCase()
{
    EkTimings::setScale(0.1);
}

void TestP2pTcpNetwork::init()
{
    m_link = std::make_unique<P2pTcpNetwork>();
    // Two ports at once: one let go is free to be given again.
    QTcpServer local;
    QTcpServer peer;
    QVERIFY(local.listen(QHostAddress::LocalHost, 0) && peer.listen(QHostAddress::LocalHost, 0));
    m_localPort = local.serverPort();
    m_peerPort = peer.serverPort();
    QVERIFY(m_localPort && m_peerPort && m_localPort != m_peerPort);
}

void TestP2pTcpNetwork::cleanup()
{
    m_link.reset();
}

void TestP2pTcpNetwork::prepare()
{
    m_link->initP2pControl(kLocal, m_localPort, kCid);
    m_link->startP2pConnect(kLocal, QString(), m_peerPort, 0, true);
}

void TestP2pTcpNetwork::connectionFromAnotherEndpointIsRefused()
{
    QSignalSpy connected(m_link.get(), &P2pTcpNetwork::sigP2pConnected);
    prepare();
    Wire stranger; // the peer's address, another port
    stranger.socket.connectToHost(QHostAddress::LocalHost, m_localPort);
    QVERIFY(stranger.waitClosed());
    QVERIFY(stranger.received.isEmpty());
    QCOMPARE(connected.count(), 0);
    QVERIFY(!m_link->isConnected());
}

void TestP2pTcpNetwork::peerGreetingWithAnotherSessionIsDropped()
{
    QSignalSpy connected(m_link.get(), &P2pTcpNetwork::sigP2pConnected);
    QSignalSpy parsed(m_link.get(), &P2pTcpNetwork::sigParseData);
    prepare();
    Wire peer(m_peerPort);
    peer.socket.connectToHost(QHostAddress::LocalHost, m_localPort);
    const EkFileMessage greeting = peer.next();
    QCOMPARE(greeting.action(), 16);
    QCOMPARE(greeting.text(QStringLiteral("cid")), kCid);
    QCOMPARE(greeting.number(QStringLiteral("send")), 1);

    peer.send(16, { { QStringLiteral("cid"), QStringLiteral("{someone-else}") }, { QStringLiteral("send"), 0 } });
    peer.send(11, { { QStringLiteral("cid"), QStringLiteral("{someone-else}") } }, "data");
    peer.send(11, { { QStringLiteral("cid"), kCid } }, "early");
    // Never greeted: the link is given up.
    QVERIFY(peer.waitClosed());
    QCOMPARE(connected.count(), 0);
    QCOMPARE(parsed.count(), 0);
}

void TestP2pTcpNetwork::greetedLinkPassesOnlyItsTransfersMessages()
{
    QSignalSpy connected(m_link.get(), &P2pTcpNetwork::sigP2pConnected);
    QSignalSpy parsed(m_link.get(), &P2pTcpNetwork::sigParseData);
    prepare();
    Wire peer(m_peerPort);
    peer.socket.connectToHost(QHostAddress::LocalHost, m_localPort);
    QCOMPARE(peer.next().action(), 16);
    peer.send(16, { { QStringLiteral("cid"), kCid }, { QStringLiteral("send"), 0 } });
    QVERIFY(connected.wait(5000));
    QVERIFY(m_link->isConnected());

    peer.send(11, { { QStringLiteral("cid"), kCid }, { QStringLiteral("packid"), 1 } }, "mine");
    peer.send(11, { { QStringLiteral("cid"), QStringLiteral("{someone-else}") } }, "theirs");
    peer.send(11, QJsonObject { { QStringLiteral("packid"), 3 } }, "nobody's");
    peer.send(12, { { QStringLiteral("cid"), kCid }, { QStringLiteral("error"), 24 } });
    QTRY_COMPARE_WITH_TIMEOUT(parsed.count(), 2, 5000);
    const EkFileMessage first = EkFileMessage::decode(parsed.at(0).at(0).toByteArray());
    QCOMPARE(first.action(), 11);
    QCOMPARE(first.data(), QByteArray("mine"));
    QCOMPARE(EkFileMessage::decode(parsed.at(1).at(0).toByteArray()).action(), 12);

    // What the worker sends goes to the peer.
    m_link->sendData(EkFileMessage(10, { { QStringLiteral("cid"), kCid } }).encode());
    EkFileMessage sent = peer.next();
    while (sent.action() == 16)
        sent = peer.next();
    QCOMPARE(sent.action(), 10);
}

// A receiving side whose user has not accepted yet hears nothing from a sender of the other stack,
// which sends no heartbeats: that is no lost link, however long. Once it sends (the acceptance), the
// peer's silence counts again; a link the peer closes is reported all along.
void TestP2pTcpNetwork::silenceWhileWaitingForThePersonIsNoLoss()
{
    QSignalSpy connected(m_link.get(), &P2pTcpNetwork::sigP2pConnected);
    QSignalSpy lost(m_link.get(), &P2pTcpNetwork::sigNetworkTimeOut);
    m_link->initP2pControl(kLocal, m_localPort, kCid);
    m_link->waitForPeer();
    m_link->startP2pConnect(kLocal, QString(), m_peerPort, 0, false);
    Wire peer(m_peerPort);
    peer.socket.connectToHost(QHostAddress::LocalHost, m_localPort);
    QVERIFY(peer.socket.waitForConnected(5000));
    peer.send(16, { { QStringLiteral("cid"), kCid }, { QStringLiteral("send"), 1 } });
    QCOMPARE(peer.next().number(QStringLiteral("send")), 0);
    QVERIFY(connected.count() || connected.wait(5000));

    // Three times the receive watch, the peer silent.
    const int watch = EkTimings::ms(EkTimings::PooledReceiveTimeout);
    QVERIFY(!QTest::qWaitFor([&] { return lost.count() > 0; }, 3 * watch));

    m_link->sendData(EkFileMessage(9, { { QStringLiteral("cid"), kCid } }).encode());
    QCOMPARE(peer.next().action(), 9);
    QVERIFY(lost.wait(3 * watch));
    QCOMPARE(lost.first().first().toBool(), false);

    // Waiting again: a close by the peer is still a lost link.
    lost.clear();
    m_link->waitForPeer();
    peer.socket.disconnectFromHost();
    QVERIFY(lost.wait(5000));
    QCOMPARE(lost.first().first().toBool(), true);
}

EK_TEST_GUILESS_MAIN(TestP2pTcpNetwork)
#include "tst_p2ptcpnetwork.moc"

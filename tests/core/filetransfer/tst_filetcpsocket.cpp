#include "ekfilemessage.h"
#include "ekfiletranstypes.h"
#include "ekpackager.h"
#include "ektest.h"
#include "ektimings.h"
#include "fakefileserver.h"
#include "filetcpsocket.h"
#include "i_filenetwork.h"
#include "sdkdatamanager.h"

#include <QSignalSpy>
#include <QTcpSocket>

using namespace EKSDK_NAMESPACE;

namespace {
const int kWait = 10000;

class Listener : public I_FileNetWork
{
public:
    void onFileReceive(QJsonObject json, QByteArray, FileTcpSocket *) override { received.append(json); }
    void onFileError(QAbstractSocket::SocketError, FileTcpSocket *) override { }
    void onBytesProgress(int, long long) override { }
    QList<QJsonObject> received;
};

// The far side of a direct link, as a test drives it.
class Peer : public QObject
{
public:
    explicit Peer(const QString &bindAddress)
    {
        if (!bindAddress.isEmpty())
            socket.bind(QHostAddress(bindAddress), 0);
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            packager.appendData(socket.readAll());
            for (QByteArray payload = packager.unpack(); !payload.isNull(); payload = packager.unpack())
                if (!payload.isEmpty())
                    received.append(EkFileMessage::decode(payload));
        });
    }
    void send(const EkFileMessage &message) { socket.write(packager.pack(message.encode())); }

    QTcpSocket socket;
    EkPackager packager;
    QList<EkFileMessage> received;
};
} // namespace

class TestFileTcpSocket : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void directLinkTakesOnlyTheAnnouncedPeer_data();
    void directLinkTakesOnlyTheAnnouncedPeer();
    void unreachableFileServerReportsNetworkDown();

private:
    FakeFileServer *m_server = nullptr;
    int m_cid = 0;
};

void TestFileTcpSocket::initTestCase()
{
    EkTimings::setScale(0.5);
    m_server = new FakeFileServer(this);
    DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
    DataManager::getInstance()->fileServerPort = m_server->port();
}

void TestFileTcpSocket::directLinkTakesOnlyTheAnnouncedPeer_data()
{
    QTest::addColumn<QString>("peerAddress"); // the address the peer connects from
    QTest::addColumn<QString>("greeting"); // "right", "other" (another session id), "data", "none"
    QTest::addColumn<bool>("taken");
    QTest::newRow("announced peer greets") << "127.0.0.1"
                                           << "right" << true;
    QTest::newRow("stranger address") << "127.0.0.2"
                                      << "right" << false;
    QTest::newRow("another session id") << "127.0.0.1"
                                        << "other" << false;
    QTest::newRow("data before the greeting") << "127.0.0.1"
                                              << "data" << false;
    QTest::newRow("no greeting") << "127.0.0.1"
                                 << "none" << false;
}

// The side logs in (so its direct link listens on the port of its server connection), learns the
// peer's address 127.0.0.1, and is then reached by a connection as the row gives it.
void TestFileTcpSocket::directLinkTakesOnlyTheAnnouncedPeer()
{
    QFETCH(QString, peerAddress);
    QFETCH(QString, greeting);
    QFETCH(bool, taken);
    const QString cid = QStringLiteral("p2p-%1").arg(++m_cid);
    Listener listener;
    FileTcpSocket connection(nullptr, &listener);
    QSignalSpy linked(&connection, &FileTcpSocket::signal_p2pConnected);
    connection.sendData(
        EkFileMessage(ActionLogin, { { "sessionid", cid }, { "loadType", 2 }, { "filetrantype", 0 } }).encode());
    QVERIFY(EkTest::waitUntil([&] { return !m_server->messages(cid, 2, ActionLogin).isEmpty(); }, kWait));
    const quint16 localPort = quint16(m_server->messages(cid, 2, ActionLogin).value(0).number("recvp2pport"));
    QVERIFY(localPort != 0);
    connection.setP2PAddressData({ { "intranetip", "127.0.0.1" }, { "intranetport", 1 } });
    connection.startP2PConnect(false);

    Peer peer(peerAddress);
    peer.socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), localPort);
    QVERIFY(peer.socket.waitForConnected(kWait));
    if (greeting == "right" || greeting == "other")
        peer.send(
            EkFileMessage(ActionHeartbeat, { { "cid", greeting == "right" ? cid : "p2p-foreign" }, { "send", 1 } }));
    else if (greeting == "data")
        peer.send(EkFileMessage(ActionOnlineData, { { "cid", cid }, { "startPos", 0 }, { "finish", 0 } }, "xyz"));

    if (taken) {
        QVERIFY(linked.wait(kWait));
        QVERIFY(connection.getP2PSocketConnected());
        QVERIFY(EkTest::waitUntil([&] { return peer.received.size() >= 2; }, kWait));
        QCOMPARE(peer.received[0].json(), (QJsonObject { { "action", 16 }, { "cid", cid }, { "send", 1 } }));
        QCOMPARE(peer.received[1].json(), (QJsonObject { { "action", 16 }, { "cid", cid }, { "send", 0 } }));
        // From now on the peer's messages reach the listener.
        peer.send(EkFileMessage(ActionOnlineData, { { "cid", cid }, { "startPos", "0" } }));
        QVERIFY(EkTest::waitUntil(
            [&] {
                return !listener.received.isEmpty()
                    && listener.received.last().value("action").toInt() == ActionOnlineData;
            },
            kWait));
    } else {
        QVERIFY(EkTest::waitUntil([&] { return peer.socket.state() == QAbstractSocket::UnconnectedState; }, kWait));
        QCOMPARE(linked.count(), 0);
        QVERIFY(!connection.getP2PSocketConnected());
        for (const QJsonObject &json : qAsConst(listener.received))
            QVERIFY(json.value("action").toInt() != ActionOnlineData);
    }
}

void TestFileTcpSocket::unreachableFileServerReportsNetworkDown()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const quint16 port = closed.serverPort();
    closed.close();
    DataManager::getInstance()->fileServerPort = port;
    Listener listener;
    FileTcpSocket connection(nullptr, &listener);
    connection.sendData(EkFileMessage(ActionLogin, { { "sessionid", "nowhere" }, { "loadType", 1 } }).encode());
    QVERIFY(EkTest::waitUntil([&] { return !listener.received.isEmpty(); }, kWait));
    QCOMPARE(
        listener.received.first(), (QJsonObject { { "action", ActionLocalError }, { "error", ResultNetworkDown } }));
    DataManager::getInstance()->fileServerPort = m_server->port();
}

EK_TEST_GUILESS_MAIN(TestFileTcpSocket)
#include "tst_filetcpsocket.moc"

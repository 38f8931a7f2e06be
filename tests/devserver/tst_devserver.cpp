/*
 * Starts a DevServer on free local ports and drives it over real TCP and UDP sockets to check how
 * requests reach handlers. Before each test, init registers an echo, a hang-up and a relay handler
 * under the command number that a payload carries in its first byte. Clients frame payloads with
 * EkPackager, and DevServer::takePayloads turns the bytes that come back into payloads the tests
 * wait for. Server log lines reach m_log through the DevLog sink, which is how a dropped command
 * is observed. The last test builds a second server to check that listen fails on a taken UDP
 * port.
 */
#include "devcommand.h"
#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devsession.h"
#include "ekpackager.h"
#include "ektest.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

using EKSDK_NAMESPACE::EkPackager;

namespace {

// The three numbers must differ from each other and from 200, which the unknown-command test needs
// to stay without a handler.
const quint8 kEcho = 7;
const quint8 kHangUp = 8;
const quint8 kRelay = 9;

// Sends the payload on to every other live session.
class RelayCommand : public DevCommand
{
public:
    quint8 command() const override { return kRelay; }
    void handle(const DevRequest &request) override
    {
        // The list spans both ports: the relay test sends on the log-in port and receives on the
        // sub-server port. The payload goes out whole, command byte included.
        for (DevSession *session : request.sessions()) {
            if (session != request.session())
                session->send(request.payload());
        }
    }
};

// A client connection that collects the payloads of the frames it receives.
class Client
{
public:
    explicit Client(quint16 port)
    {
        // TCP keeps no frame borders, so one read may bring part of a frame or several. The bytes
        // therefore collect in one packager that lives as long as the connection.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            packager.appendData(socket.readAll());
            received += DevServer::takePayloads(packager);
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected()
    {
        return EkTest::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    void send(const QByteArray &payload) { socket.write(packager.pack(payload)); }
    // Counts what has arrived since the connection was opened, not since the last call.
    bool waitForPayloads(int count)
    {
        return EkTest::waitUntil([&] { return received.size() >= count; }, 5000);
    }

    QTcpSocket socket;
    EkPackager packager;
    QList<QByteArray> received;
};

// packet(7, "ab") gives three bytes: 7, 'a', 'b'.
QByteArray packet(quint8 command, const QByteArray &body)
{
    return QByteArray(1, char(command)) + body;
}

} // namespace

class TestDevServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void handlerRepliesTheWayTheRequestCame();
    void handlerRelaysToOtherSessions();
    void unknownCommandIsDroppedAndTheStreamGoesOn();
    void subPortTakenForUdpIsRefused();

private:
    std::unique_ptr<DevServer> m_server;
    QStringList m_log;
};

void TestDevServer::init()
{
    m_log.clear();
    // Set before the server exists, so that lines logged during its start are caught too.
    DevLog::setSink([this](const QString &line) { m_log.append(line); });
    DevServerSettings settings;
    settings.useFreePorts();
    settings.dataFolder = EkTest::TestEnvironment::home() + QStringLiteral("/devserver");
    m_server = std::make_unique<DevServer>(settings);
    QString error;
    QVERIFY2(m_server->listen(&error), qPrintable(error));

    // mid(1) takes off the command byte, which packet() then puts back in front; the upper case
    // shows that the handler made the answer.
    m_server->commands().add(
        kEcho, [](const DevRequest &request) { request.reply(packet(kEcho, request.payload().mid(1).toUpper())); });
    m_server->commands().add(kHangUp, [](const DevRequest &request) { request.session()->close(); });
    m_server->commands().add(std::make_unique<RelayCommand>());
}

void TestDevServer::cleanup()
{
    // The server goes first, while the sink is still there for anything it logs on the way down;
    // the sink holds a pointer to this object.
    m_server.reset();
    DevLog::setSink({});
}

void TestDevServer::handlerRepliesTheWayTheRequestCame()
{
    Client client(m_server->loginPort());
    QVERIFY(client.connected());
    client.send(packet(kEcho, "over tcp"));
    QVERIFY(client.waitForPayloads(1));
    QCOMPARE(client.received.first(), packet(kEcho, "OVER TCP"));

    // A datagram to the sub-server number is answered from that same number.
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
    EkPackager packager;
    udp.writeDatagram(packager.pack(packet(kEcho, "over udp")), QHostAddress::LocalHost, m_server->subPort());
    QVERIFY(EkTest::waitUntil([&] { return udp.hasPendingDatagrams(); }, 5000));
    const QNetworkDatagram answer = udp.receiveDatagram();
    QCOMPARE(answer.senderPort(), int(m_server->subPort()));
    packager.appendData(answer.data());
    QCOMPARE(DevServer::takePayloads(packager), QList<QByteArray> { packet(kEcho, "OVER UDP") });
}

void TestDevServer::handlerRelaysToOtherSessions()
{
    Client sender(m_server->loginPort());
    Client receiver(m_server->subPort());
    QVERIFY(sender.connected());
    QVERIFY(receiver.connected());
    // connected() shows only the client's side. Without this wait the relay could run before the
    // server lists the receiver, which would then get nothing.
    QVERIFY(EkTest::waitUntil([this] { return m_server->sessions().size() == 2; }, 5000));

    sender.send(packet(kRelay, "to the others"));
    sender.send(packet(kEcho, "then me"));
    QVERIFY(receiver.waitForPayloads(1));
    QCOMPARE(receiver.received, QList<QByteArray> { packet(kRelay, "to the others") });
    // The relay skipped its sender: the echo sent after it is the sender's first payload.
    QVERIFY(sender.waitForPayloads(1));
    QCOMPARE(sender.received.first(), packet(kEcho, "THEN ME"));
}

void TestDevServer::unknownCommandIsDroppedAndTheStreamGoesOn()
{
    Client client(m_server->loginPort());
    QVERIFY(client.connected());
    client.send(packet(200, "nobody handles this"));
    client.send(packet(kEcho, "still here"));
    QVERIFY(client.waitForPayloads(1));
    QCOMPARE(client.received.first(), packet(kEcho, "STILL HERE"));
    // No wait is needed: the echo came later on the same stream, so the unknown command has been
    // dealt with by now.
    QVERIFY2(
        m_log.contains(QStringLiteral("no handler for cmd=200, dropped")), qPrintable(m_log.join(QLatin1Char('\n'))));

    // A handler may end its own session; the server forgets it.
    client.send(packet(kHangUp, QByteArray()));
    QVERIFY(EkTest::waitUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    QVERIFY(EkTest::waitUntil([this] { return m_server->sessions().isEmpty(); }, 5000));
}

void TestDevServer::subPortTakenForUdpIsRefused()
{
    // A fixed number whose UDP half is taken: refused (sharing it would split the datagrams),
    // not silently moved to another number.
    // The number's TCP half must be free, or the TCP listen fails first (other tests take ports
    // in parallel): a UDP port whose TCP half was free a moment ago.
    std::unique_ptr<QUdpSocket> udp;
    // A candidate whose TCP half is taken is released at the end of its round; after 20 such
    // rounds udp is still null and the test fails.
    for (int attempt = 0; attempt < 20 && !udp; ++attempt) {
        auto candidate = std::make_unique<QUdpSocket>();
        QVERIFY(candidate->bind(
            QHostAddress(QHostAddress::LocalHost), 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        // Lives for one round only, so the TCP half is free again when the server listens.
        QTcpServer tcp;
        if (tcp.listen(QHostAddress(QHostAddress::LocalHost), candidate->localPort()))
            udp = std::move(candidate);
    }
    QVERIFY(udp);
    QUdpSocket &other = *udp;
    DevServerSettings settings;
    settings.useFreePorts();
    // Set after useFreePorts, so that call cannot replace the fixed number.
    settings.subPort = other.localPort();
    DevServer server(settings);
    QString error;
    QVERIFY(!server.listen(&error));
    QVERIFY2(error.startsWith(QStringLiteral("sub-server UDP port %1: ").arg(other.localPort())), qPrintable(error));
}

EK_TEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"

/*
 * Checks log-in, log-out, heartbeats, messages and receipts against a running DevServer, over TCP
 * connections and UDP endpoints. Helper functions write raw requests field by field, Client and
 * Datagrams frame them and queue the payloads that come back, and the tests read those in wire
 * order. Most tests begin with loggedIn, which takes the log-in answer and the file server push
 * off the queue, so the next payload belongs to the test. A datagram acts for an account only
 * after a heartbeat from the same endpoint, while that account is logged in over TCP. Silence is
 * proved by a log line in m_log or by a later request being answered first.
 */
#include "devcontrol.h"
#include "devlog.h"
#include "devlogincommand.h"
#include "devseed.h"
#include "devserver.h"
#include "ekpackager.h"
#include "ektest.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUuid>

using EKSDK_NAMESPACE::EkPackager;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

// init passes this to the server as seedPassword, and the log-ins use it for the seeded accounts.
const QString kPassword = QStringLiteral("seed-pw");
// The tests need three seeded accounts in a row from kFirstEkid, and 4242 must not be one of them.
const quint32 kAlice = DevSeed::kFirstEkid;
const quint32 kBob = DevSeed::kFirstEkid + 1;
const quint32 kCarol = DevSeed::kFirstEkid + 2;

// Number form of the account field, for log-in types 0 and 3; textField gives the form for types 1
// and 2. Both return a fragment for loginRequest, not a whole request.
QByteArray ekidField(quint32 ekid)
{
    return EkWireWriter().u32(ekid).packet();
}

QByteArray textField(const QString &text)
{
    return EkWireWriter().text8(text.toUtf8()).packet();
}

// [39][54][version][type][account field][password][session id]
QByteArray loginRequest(quint8 type, const QByteArray &accountField, const QString &password)
{
    // The type decides how the account field is read, so the caller must pass a matching pair.
    // Each call makes a new session id.
    return EkWireWriter()
        .u8(39)
        .u8(54)
        .text8("5.6.20170118")
        .u8(type)
        .bytes(accountField)
        .text8(password.toUtf8())
        .text8(QUuid::createUuid().toByteArray())
        .packet();
}

// claimedSender is only what the client says: the server puts the connection's own account in its
// place. The extra block is written for each type, empty by default, though the server passes it
// on for type 2 and leaves it out for type 0.
QByteArray messageRequest(quint32 claimedSender, quint32 addressee, qint32 msgid, const QString &text, quint8 type,
    const QByteArray &extraBlock = QByteArray())
{
    return EkWireWriter()
        .u8(14)
        .u32(claimedSender)
        .u32(addressee)
        .i32(msgid)
        .text32(text.toUtf8())
        .u8(type)
        .text32(extraBlock)
        .packet();
}

// The default device is a new random one on each call, so a test that mutes a device has to pass
// it explicitly. The same request is used over TCP and UDP.
QByteArray heartbeat(quint32 ekid, const QString &device = QUuid::createUuid().toString())
{
    return EkWireWriter().u8(44).u32(ekid).u32(DevSeed::kOrgId).text8(device.toLatin1()).packet();
}

// A receipt from one client to another: peer is the account it goes to, and claimedSender is
// replaced by the server just as in a message.
QByteArray ccReply(quint32 claimedSender, quint32 peer, quint8 type, qint32 msgid)
{
    return EkWireWriter().u8(16).u32(claimedSender).u32(peer).u8(type).i32(msgid).packet();
}

// One client connection to the stand-in; collects the payloads it receives.
class Client
{
public:
    explicit Client(quint16 port)
    {
        // A read may end in the middle of a frame, so the bytes collect in the connection's one
        // packager and finished payloads are queued in order of arrival.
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
    // The next payload not yet taken; null when none came in time.
    QByteArray next(int timeoutMs = 5000)
    {
        // The result of the wait is not used, because the check below covers both outcomes. A
        // payload that is already queued is returned without waiting for another.
        EkTest::waitUntil([&] { return !received.isEmpty(); }, timeoutMs);
        return received.isEmpty() ? QByteArray() : received.takeFirst();
    }

    QTcpSocket socket;
    EkPackager packager;
    QList<QByteArray> received;
};

// A client's UDP socket; collects the payloads of the datagrams it receives.
class Datagrams
{
public:
    explicit Datagrams(quint16 serverPort)
        : port(serverPort)
    {
        // The system picks the port and the socket keeps it, so one Datagrams object is one
        // endpoint to the server. The account named by a heartbeat is tied to that endpoint.
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            // QUdpSocket does not signal readyRead again while a datagram is left unread, so the
            // loop empties the socket.
            while (socket.hasPendingDatagrams()) {
                // A new packager for each datagram, because a datagram brings its frames whole and
                // nothing may carry over into the next one.
                EkPackager packager;
                packager.appendData(socket.receiveDatagram().data());
                received += DevServer::takePayloads(packager);
            }
        });
    }
    void send(const QByteArray &payload)
    {
        socket.writeDatagram(EkPackager().pack(payload), QHostAddress::LocalHost, port);
    }
    QByteArray next(int timeoutMs = 5000)
    {
        EkTest::waitUntil([&] { return !received.isEmpty(); }, timeoutMs);
        return received.isEmpty() ? QByteArray() : received.takeFirst();
    }

    QUdpSocket socket;
    // The server's port that datagrams are sent to, not the socket's own.
    quint16 port;
    QList<QByteArray> received;
};

// The server's answer to the sender of a message, in wire order after the command byte.
struct Receipt
{
    // The account the message was addressed to, not the one that reads the receipt.
    quint32 toekid;
    // Not the type of the message: a message of type 2 is answered with 0 here.
    quint8 type;
    // 0 when the addressee was logged in and the message went out, 1 when it was kept for a later
    // log-in.
    quint8 subtype;
    qint32 msgid;
};

Receipt readReceipt(const QByteArray &payload)
{
    // Starts at 1 to pass over the command byte, which is not checked. The reads below must stay
    // in wire order, since each one moves the reader on.
    EkWireReader reader(payload, 1);
    Receipt receipt;
    receipt.toekid = reader.u32();
    receipt.type = reader.u8();
    receipt.subtype = reader.u8();
    receipt.msgid = reader.i32();
    return receipt;
}

} // namespace

class TestDevSessionCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginChecksTheAccountItNames_data();
    void loginChecksTheAccountItNames();
    void loginAnswersOnlyOnTheSubServer();
    void messageGoesOutAsTheConnectionsAccount();
    void messageToAnAbsentAccountWaitsForItsLogin();
    void datagramsActAsTheAccountOfTheirEndpoint();
    void logoutAndRefusedLoginEndTheLogin();
    void mutedDeviceAloneGoesUnanswered();

private:
    // A connection to the sub-server logged in as that account.
    std::unique_ptr<Client> loggedIn(quint32 ekid);
    // The announcement of the stand-in's own file server to that account.
    bool isFileServerPush(const QByteArray &payload, quint32 ekid) const;
    bool logHas(const QString &line) const { return m_log.contains(line); }
    QString log() const { return m_log.join(QLatin1Char('\n')); }

    std::unique_ptr<DevServer> m_server;
    QStringList m_log;
};

void TestDevSessionCommands::init()
{
    m_log.clear();
    // In place before the server is built, so its first log lines are kept as well.
    DevLog::setSink([this](const QString &line) { m_log.append(line); });
    DevServerSettings settings;
    settings.useFreePorts();
    settings.seedPassword = kPassword;
    settings.dataFolder = EkTest::TestEnvironment::home() + QStringLiteral("/devserver");
    m_server = std::make_unique<DevServer>(settings);
    QString error;
    QVERIFY2(m_server->listen(&error), qPrintable(error));
}

void TestDevSessionCommands::cleanup()
{
    // Destroyed before the sink is cleared, so that lines logged while it shuts down still have
    // somewhere to go.
    m_server.reset();
    DevLog::setSink({});
}

// Returns null when the connection, the log-in or the push fails, so callers verify the pointer
// before using it. On success both payloads of the log-in are off the queue. The log-in lasts as
// long as the returned client keeps its connection and is not logged out.
std::unique_ptr<Client> TestDevSessionCommands::loggedIn(quint32 ekid)
{
    auto client = std::make_unique<Client>(m_server->subPort());
    if (!client->connected())
        return nullptr;
    client->send(loginRequest(0, ekidField(ekid), kPassword));
    const QByteArray reply = client->next();
    EkWireReader reader(reply, 1);
    // After the command byte come the ekid and a result of 0. The && chain also keeps the two
    // reads in wire order; the phone and details that follow are left to the log-in test.
    const bool ok = reply.startsWith(char(39)) && reader.u32() == ekid && reader.u8() == 0;
    // The file server's announcement that follows every log-in.
    return ok && isFileServerPush(client->next(), ekid) ? std::move(client) : nullptr;
}

bool TestDevSessionCommands::isFileServerPush(const QByteArray &payload, quint32 ekid) const
{
    EkWireReader reader(payload, 0);
    // The order of the two reads matters: u8 takes the command and u32 then starts at the ekid.
    if (reader.u8() != 126 || reader.u32() != ekid)
        return false;
    // The port is compared with the one the running file server reports, so a fixed number in the
    // push would not pass.
    const QJsonObject json = QJsonDocument::fromJson(reader.text32()).object();
    return reader.atEnd() && json.value(QStringLiteral("ftpip")).toString() == QLatin1String("127.0.0.1")
        && json.value(QStringLiteral("ftpport")).toInt() == int(m_server->fileServer().port());
}

// QTest runs init and cleanup around each row, so each log-in meets a new server without sessions.
void TestDevSessionCommands::loginChecksTheAccountItNames_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("result"); // -1: no answer
    // The ekid the answer has to carry: the account's own even when only the password is wrong,
    // and 0 when no account was found.
    QTest::addColumn<quint32>("ekid");

    const QByteArray alicePhone = textField(QStringLiteral("86") + DevSeed::phoneOf(kAlice));
    QTest::newRow("ekid") << loginRequest(0, ekidField(kAlice), kPassword) << 0 << kAlice;
    QTest::newRow("number type") << loginRequest(3, ekidField(kBob), kPassword) << 0 << kBob;
    QTest::newRow("phone behind 86") << loginRequest(1, alicePhone, kPassword) << 0 << kAlice;
    // Type 1 takes a phone only with 86 in front; type 2 below takes the bare phone, or the ekid
    // written as text.
    QTest::newRow("phone without 86") << loginRequest(1, textField(DevSeed::phoneOf(kAlice)), kPassword)
                                      << int(DevLoginCommand::UnknownAccount) << 0u;
    QTest::newRow("text: ekid") << loginRequest(2, textField(QString::number(kBob)), kPassword) << 0 << kBob;
    QTest::newRow("text: phone") << loginRequest(2, textField(DevSeed::phoneOf(kCarol)), kPassword) << 0 << kCarol;
    QTest::newRow("type without account")
        << loginRequest(7, QByteArray(), kPassword) << int(DevLoginCommand::UnknownAccount) << 0u;
    QTest::newRow("unknown ekid") << loginRequest(0, ekidField(4242), kPassword) << int(DevLoginCommand::UnknownAccount)
                                  << 0u;
    QTest::newRow("wrong password") << loginRequest(0, ekidField(kAlice), kPassword + QLatin1Char('x'))
                                    << int(DevLoginCommand::WrongPassword) << kAlice;
    QTest::newRow("empty password") << loginRequest(1, alicePhone, QString()) << int(DevLoginCommand::WrongPassword)
                                    << kAlice;
    // Two command bytes, one length byte and the 12 characters of the version make 15, so the cut
    // falls just before the type.
    QTest::newRow("cut after the version") << loginRequest(0, ekidField(kAlice), kPassword).left(15) << -1 << 0u;
}

void TestDevSessionCommands::loginChecksTheAccountItNames()
{
    QFETCH(QByteArray, request);
    QFETCH(int, result);
    QFETCH(quint32, ekid);
    Client client(m_server->subPort());
    QVERIFY(client.connected());
    client.send(request);

    if (result < 0) {
        // Dropped; the connection goes on and is not logged in.
        client.send(heartbeat(kAlice));
        // The heartbeat follows the cut log-in on the same connection. Once its line is logged,
        // the log-in has been handled too, and the checks below need no wait of their own.
        QVERIFY(EkTest::waitUntil(
            [this] { return logHas(QStringLiteral("heartbeat on a connection not logged in, not answered")); }, 5000));
        QVERIFY2(logHas(QStringLiteral("malformed log-in, dropped")), qPrintable(log()));
        QVERIFY(client.received.isEmpty());
        return;
    }
    const QByteArray reply = client.next();
    EkWireReader reader(reply, 0);
    QCOMPARE(reader.u8(), quint8(39));
    QCOMPARE(reader.u32(), ekid);
    QCOMPARE(int(reader.u8()), result);
    QCOMPARE(m_server->sessions().size(), 1);
    // The answer may name the account, but the session takes it on only with result 0; an account
    // of 0 means not logged in.
    QCOMPARE(m_server->sessions().first()->account(), result == 0 ? ekid : 0u);
    // A refusal ends after the result byte, 1 + 4 + 1 = 6 bytes in all. Phone and details follow
    // only on success.
    if (result != 0) {
        QVERIFY(reader.atEnd());
        return;
    }
    QCOMPARE(QString::fromUtf8(reader.text8()), DevSeed::phoneOf(ekid));
    const QJsonObject details = QJsonDocument::fromJson(reader.text16()).object();
    QCOMPARE(details.value(QStringLiteral("orgid")).toInt(), int(DevSeed::kOrgId));
    // Both conditions count: no bytes are left over, and no read ran past the end.
    QVERIFY(reader.atEnd() && !reader.failed());
    // A client learns the file server from the push that follows, never from a built-in host.
    QVERIFY(isFileServerPush(client.next(), ekid));
}

void TestDevSessionCommands::loginAnswersOnlyOnTheSubServer()
{
    // The log-in server only names the sub-server; a log-in sent there gets nothing.
    Client login(m_server->loginPort());
    QVERIFY(login.connected());
    login.send(loginRequest(0, ekidField(kAlice), kPassword));
    // Sent after the log-in on the same connection, so if the first payload is the answer to this
    // lookup, the log-in got none.
    login.send(EkWireWriter().u8(102).i32(0).packet());
    const QByteArray lookup = login.next();
    EkWireReader reader(lookup, 1);
    QCOMPARE(QString::fromUtf8(reader.text32()), QStringLiteral("127.0.0.1"));
    QCOMPARE(reader.u32(), quint32(m_server->subPort()));
    QVERIFY(reader.atEnd() && !reader.failed());
    QVERIFY(login.received.isEmpty());
    // The only session so far, which makes first() this connection; loggedIn below adds a second
    // one.
    QCOMPARE(m_server->sessions().first()->account(), 0u);

    // ...and the sub-server does not stand in for the log-in server.
    auto sub = loggedIn(kAlice);
    QVERIFY(sub);
    sub->send(EkWireWriter().u8(102).i32(0).packet());
    sub->send(heartbeat(kAlice));
    // The lookup went out before the heartbeat, so the heartbeat's single byte coming first shows
    // that the lookup was passed over.
    QCOMPARE(sub->next(), QByteArray(1, char(44)));
    QVERIFY(sub->received.isEmpty());
}

void TestDevSessionCommands::messageGoesOutAsTheConnectionsAccount()
{
    auto alice = loggedIn(kAlice);
    auto carol = loggedIn(kCarol);
    QVERIFY(alice && carol);

    // Alice names Bob as the sender; the service knows better.
    QByteArray extra = EkWireWriter().text32("a.png").text32("12").text32("/p/1").text32("png").packet();
    alice->send(messageRequest(kBob, kCarol, 31, QStringLiteral("看这个"), 2, extra));
    const QByteArray relayed = carol->next();
    EkWireReader reader(relayed, 0);
    QCOMPARE(reader.u8(), quint8(14));
    // Alice's account, although the request named Bob: the sender comes from the log-in of the
    // connection.
    QCOMPARE(reader.u32(), kAlice);
    QCOMPARE(reader.u32(), kCarol);
    QCOMPARE(reader.i32(), 31);
    QCOMPARE(QString::fromUtf8(reader.text32()), QStringLiteral("看这个"));
    QCOMPARE(reader.u8(), quint8(2));
    reader.f64(); // the date of arrival
    // For type 2 the block reaches the addressee byte for byte as it was sent.
    QCOMPARE(reader.text32(), extra);
    QVERIFY(reader.atEnd() && !reader.failed());

    // The sender gets its own receipt besides the relayed message, with the msgid it chose so that
    // it can match the two.
    const Receipt receipt = readReceipt(alice->next());
    QCOMPARE(receipt.toekid, kCarol);
    QCOMPARE(receipt.type, quint8(0));
    QCOMPARE(receipt.subtype, quint8(0));
    QCOMPARE(receipt.msgid, 31);

    // A text message carries no extra block; a malformed one and one from a connection that is
    // not logged in are dropped without an answer, and the stream goes on.
    Client stranger(m_server->subPort());
    QVERIFY(stranger.connected());
    stranger.send(messageRequest(kAlice, kCarol, 32, QStringLiteral("spoof"), 0));
    // The command and three numbers take 1 + 4 + 4 + 4 = 13 bytes, so the cut at 20 keeps those
    // and ends the request too early further on.
    alice->send(messageRequest(kAlice, kCarol, 33, QStringLiteral("x"), 0).left(20));
    alice->send(messageRequest(kAlice, kCarol, 34, QStringLiteral("ok"), 0, "ignored"));
    const QByteArray text = carol->next();
    // Starts at 9 to pass over the command, sender and addressee (1 + 4 + 4).
    EkWireReader textReader(text, 9);
    QCOMPARE(textReader.i32(), 34);
    textReader.text32();
    QCOMPARE(textReader.u8(), quint8(0));
    textReader.f64();
    // The message was sent with the block "ignored"; ending right after the date shows that it was
    // not passed on for type 0.
    QVERIFY(textReader.atEnd() && !textReader.failed());
    QCOMPARE(readReceipt(alice->next()).msgid, 34);
    // The stranger has a connection of its own, so its request may be handled after Alice's. Only
    // once this line is logged do the empty queues below prove anything.
    QVERIFY2(EkTest::waitUntil(
                 [this] { return logHas(QStringLiteral("message from a client not logged in, dropped")); }, 5000),
        qPrintable(log()));
    QVERIFY(carol->received.isEmpty());
    QVERIFY(stranger.received.isEmpty());
    QVERIFY2(logHas(QStringLiteral("malformed message, dropped")), qPrintable(log()));
}

void TestDevSessionCommands::messageToAnAbsentAccountWaitsForItsLogin()
{
    auto alice = loggedIn(kAlice);
    QVERIFY(alice);

    // Unknown account: dropped, no receipt; the next receipt is the one of the kept message.
    alice->send(messageRequest(kAlice, 4242, 40, QStringLiteral("nobody"), 0));
    alice->send(messageRequest(kAlice, kBob, 41, QStringLiteral("first"), 0));
    alice->send(messageRequest(kAlice, kBob, 42, QStringLiteral("second"), 0));
    // Receipts come in the order of the messages. If 4242 had been given one, 40 would be read
    // here in place of 41.
    for (qint32 msgid : { 41, 42 }) {
        const Receipt receipt = readReceipt(alice->next());
        QCOMPARE(receipt.msgid, msgid);
        QCOMPARE(receipt.toekid, kBob);
        QCOMPARE(receipt.subtype, quint8(1));
    }
    QVERIFY2(logHas(QStringLiteral("message to unknown ekid=4242, dropped")), qPrintable(log()));

    // Bob's log-in answer comes first, then what was kept, in order, once.
    auto bob = loggedIn(kBob);
    QVERIFY(bob);
    // loggedIn has already taken the log-in answer and the push, so the kept messages are next in
    // the queue.
    for (qint32 msgid : { 41, 42 }) {
        EkWireReader reader(bob->next(), 1);
        QCOMPARE(reader.u32(), kAlice);
        // Passes over the addressee to reach the msgid.
        reader.u32();
        QCOMPARE(reader.i32(), msgid);
    }
    // A second log-in of the same account while the first connection is still open: the kept
    // messages went to the first one and are not sent again.
    auto again = loggedIn(kBob);
    QVERIFY(again);
    QVERIFY(again->received.isEmpty());
}

void TestDevSessionCommands::datagramsActAsTheAccountOfTheirEndpoint()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    QVERIFY(alice && bob);
    Datagrams aliceUdp(m_server->subPort());
    Datagrams bobUdp(m_server->subPort());

    // Before a heartbeat names its account, a datagram acts for nobody.
    bobUdp.send(ccReply(kBob, kAlice, 0, 50));
    // Bob is logged in over TCP here, yet that alone does not cover a datagram from a new
    // endpoint.
    QVERIFY(EkTest::waitUntil(
        [this] { return logHas(QStringLiteral("receipt from a client not logged in, dropped")); }, 5000));

    for (Datagrams *udp : { &aliceUdp, &bobUdp })
        udp->send(heartbeat(udp == &aliceUdp ? kAlice : kBob));
    // The answer is the command byte alone. Waiting for both makes sure that the two endpoints are
    // known before a receipt is sent between them.
    QCOMPARE(aliceUdp.next(), QByteArray(1, char(44)));
    QCOMPARE(bobUdp.next(), QByteArray(1, char(44)));

    // Bob's receipt claims to come from Carol; Alice reads Bob as its sender, at her endpoint.
    bobUdp.send(ccReply(kCarol, kAlice, 2, 51));
    EkWireReader reader(aliceUdp.next(), 0);
    QCOMPARE(reader.u8(), quint8(16));
    QCOMPARE(reader.u32(), kBob);
    QCOMPARE(reader.u32(), kAlice);
    // The type and msgid pass through unchanged; only the claimed sender is replaced.
    QCOMPARE(reader.u8(), quint8(2));
    QCOMPARE(reader.i32(), 51);
    // The receipt went to Alice's UDP endpoint alone and was not repeated on her connection.
    QVERIFY(alice->received.isEmpty());

    // A heartbeat for an account that is not logged in is not answered and binds nothing.
    Datagrams carolUdp(m_server->subPort());
    // Carol has no TCP log-in in this test, so there is nothing for the heartbeat to tie her
    // endpoint to.
    carolUdp.send(heartbeat(kCarol));
    QVERIFY(EkTest::waitUntil(
        [this] {
            return logHas(
                QStringLiteral("heartbeat datagram for ekid=%1, not logged in from there, not answered").arg(kCarol));
        },
        5000));
    QVERIFY(carolUdp.received.isEmpty());
}

void TestDevSessionCommands::logoutAndRefusedLoginEndTheLogin()
{
    auto alice = loggedIn(kAlice);
    auto bob = loggedIn(kBob);
    QVERIFY(alice && bob);
    Datagrams aliceUdp(m_server->subPort());
    aliceUdp.send(heartbeat(kAlice));
    QCOMPARE(aliceUdp.next(), QByteArray(1, char(44)));

    // The log-out, the message and the heartbeat share one stream and are handled in this order.
    // The heartbeat's log line therefore means that the message before it has been dropped
    // already.
    alice->send(EkWireWriter().u8(35).u32(kAlice).packet());
    alice->send(messageRequest(kAlice, kBob, 60, QStringLiteral("after log-out"), 0));
    alice->send(heartbeat(kAlice));
    QVERIFY(EkTest::waitUntil(
        [this] { return logHas(QStringLiteral("heartbeat on a connection not logged in, not answered")); }, 5000));
    QVERIFY2(logHas(QStringLiteral("message from a client not logged in, dropped")), qPrintable(log()));
    // Neither side hears anything: Alice gets no receipt and no heartbeat answer, and Bob gets no
    // message.
    QVERIFY(alice->received.isEmpty() && bob->received.isEmpty());
    // Its UDP endpoint went with the log-in.
    aliceUdp.send(ccReply(kAlice, kBob, 0, 61));
    QVERIFY(EkTest::waitUntil(
        [this] { return logHas(QStringLiteral("receipt from a client not logged in, dropped")); }, 5000));

    // A refused attempt on a logged-in connection leaves it logged out.
    bob->send(loginRequest(0, ekidField(kBob), QStringLiteral("guess")));
    // Starts at 5, past the command byte and the ekid, to read the result.
    EkWireReader reader(bob->next(), 5);
    QCOMPARE(int(reader.u8()), int(DevLoginCommand::WrongPassword));
    // sessionsOf finds sessions by account, so the connection drops out of it when the log-in
    // ends, even though it stays open.
    QCOMPARE(m_server->sessionsOf(kBob).size(), 0);
}

// "mute-heartbeat <device>" leaves the heartbeats naming that device unanswered; the account's
// other device is answered, and the muted one again once unmuted.
void TestDevSessionCommands::mutedDeviceAloneGoesUnanswered()
{
    auto alice = loggedIn(kAlice);
    QVERIFY(alice);
    const QString muted = QUuid::createUuid().toString();
    const QString other = QUuid::createUuid().toString();
    // Works on the running server directly, so a command takes effect without a connection of its
    // own.
    DevControl control(*m_server);
    QCOMPARE(control.execute(QStringLiteral("mute-heartbeat ") + muted).value(QStringLiteral("device")).toString(), muted);
    alice->send(heartbeat(kAlice, muted));
    QVERIFY(EkTest::waitUntil([this] { return logHas(QStringLiteral("heartbeat muted, not answered")); }, 5000));
    // Heartbeat answers do not name a device. Exactly one answer to two heartbeats, along with the
    // log line above, shows that only the other device was served.
    alice->send(heartbeat(kAlice, other));
    QCOMPARE(alice->next(), QByteArray(1, char(44)));
    QVERIFY(alice->received.isEmpty());

    // toBool(true) makes a missing or non-boolean value count as still muted, so the check passes
    // only on an explicit false.
    QCOMPARE(control.execute(QStringLiteral("unmute-heartbeat")).value(QStringLiteral("heartbeatMuted")).toBool(true), false);
    alice->send(heartbeat(kAlice, muted));
    QCOMPARE(alice->next(), QByteArray(1, char(44)));
}

// The test class is declared in a .cpp file with Q_OBJECT, so its generated .moc has to be
// included below for the program to link.
EK_TEST_GUILESS_MAIN(TestDevSessionCommands)
#include "tst_devsessioncommands.moc"

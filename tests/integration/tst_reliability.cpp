#include "ektest.h"
#include "testscene.h"
#include "harness.h"
#include "orgsteps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const QStringList kUserNumbers
    = { QStringLiteral("zhangwei"), QStringLiteral("wangfang"), QStringLiteral("lina"), QStringLiteral("liuyang") };
const quint32 kFirstAccount = 10001;
// Heartbeat loss after about 2 s, re-login 3 s later, resend after 0.5 s: holds under load.
const double kFaultScale = 0.1;
const int kDeliveryWaitMs = 60000;

// Statuses of EkMessage: sending, the peer's client has it, kept, passed on, not sent.
const int kSending = 0;
const int kArrived = 1;
const int kKept = 4;
const int kPassedOn = 2;
const int kNotSent = 6;

QStringList serverArguments()
{
    return { QStringLiteral("--seed-password"), kPassword };
}

// The stand-in (at the first scale) and a peer for each timing scale, peer i logged in as
// 10001 + i.
QString startSignedIn(Harness &harness, const QList<double> &timingScales)
{
    if (!harness.server().start(serverArguments(), timingScales.first()))
        return harness.server().errorText();
    QList<PeerProcess *> peers;
    for (const double scale : timingScales) {
        PeerOptions options;
        options.timingScale = scale;
        PeerProcess *peer = harness.addPeer(options);
        if (!peer)
            return harness.errorText();
        peers << peer;
    }
    return OrgSteps::logInAll(peers, kUserNumbers, kPassword);
}

// The peer's summary; thousands of messages take it a while to put together on a busy machine.
QJsonObject summaryOf(PeerProcess &peer)
{
    return peer.invoke(QStringLiteral("PeerMessages.summary"), {}, kDeliveryWaitMs).result.toObject();
}

QList<int> statusesOf(const QJsonValue &value)
{
    QList<int> statuses;
    for (const QJsonValue &status : value.toArray())
        statuses << status.toInt(-1);
    return statuses;
}

bool toldDelivered(const QList<int> &statuses)
{
    return statuses.contains(kArrived) || statuses.contains(kKept) || statuses.contains(kPassedOn);
}

// Every message sent has a status, and the last one is not 0 (a message sent while the session
// is lost is refused at once with 6 alone).
bool everyMessageEnded(const QJsonObject &sent)
{
    for (const QJsonValue &value : sent) {
        const QList<int> statuses = statusesOf(value);
        if (statuses.isEmpty() || statuses.last() == kSending)
            return false;
    }
    return true;
}

// Every message told delivered has arrived.
bool everyDeliveredArrived(const QJsonObject &sent, const QJsonObject &received)
{
    for (auto entry = sent.constBegin(); entry != sent.constEnd(); ++entry) {
        if (toldDelivered(statusesOf(entry.value())) && !received.contains(entry.key()))
            return false;
    }
    return true;
}

QString describe(const QJsonObject &sent, const QJsonObject &received)
{
    QStringList lines;
    for (auto entry = sent.constBegin(); entry != sent.constEnd(); ++entry) {
        QStringList statuses;
        for (int status : statusesOf(entry.value()))
            statuses << QString::number(status);
        lines << QStringLiteral("%1 [%2] received %3")
                     .arg(entry.key(), statuses.join(QLatin1Char(',')))
                     .arg(received.value(entry.key()).toInt());
    }
    return lines.join(QLatin1Char('\n'));
}

QString logFileOf(const PeerProcess &peer)
{
    QFile file(peer.home() + QStringLiteral("/Documents/Ekvo Enterprise/log/eksdk.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool heartStat(PeerProcess &peer, int stat, int timeoutMs)
{
    return bool(peer.waitForSignal(
        QStringLiteral("EkEnterprise.HeartStat"), [stat](const QJsonArray &args) { return args.at(0).toInt(-1) == stat; },
        timeoutMs));
}

QJsonObject tallyOf(PeerProcess &peer, int status)
{
    return peer.invoke(QStringLiteral("PeerMessages.tally"), { status }, kDeliveryWaitMs).result.toObject();
}

// Waits while the peer's counts move (messages sent, with that status, received) until ready()
// holds for them; false when they stood still for kDeliveryWaitMs. A loaded machine slows a burst
// of thousands down, it does not stop it.
bool waitForTally(
    PeerProcess &peer, int status, const std::function<bool(const QJsonObject &)> &ready, QJsonObject *tally)
{
    return EkTest::waitWhileMoving(
        [&] {
            *tally = tallyOf(peer, status);
            return ready(*tally);
        },
        [&] { return QVariant(tally->toVariantMap()); }, kDeliveryWaitMs);
}

std::function<bool(const QJsonObject &)> receivedAll(int count)
{
    return [count](const QJsonObject &tally) { return tally.value(QStringLiteral("received")).toInt() >= count; };
}

// Until count of the messages the peer sent had that status; reached: how many had it.
bool waitForStatusOfAll(PeerProcess &peer, int status, int count, int *reached)
{
    QJsonObject tally;
    const bool all = waitForTally(
        peer, status,
        [count](const QJsonObject &now) { return now.value(QStringLiteral("withStatus")).toInt() >= count; }, &tally);
    *reached = tally.value(QStringLiteral("withStatus")).toInt(-1);
    return all;
}

// The copies the stand-in got again for messages it had: at most one a thousand (no storm).
bool copiesAgainAreFew(const DevServerProcess &server, int messages)
{
    const int again = server.countLogLines(QRegularExpression(QStringLiteral("^organisation message .* again")));
    if (again <= messages / 1000)
        return true;
    qWarning("%d copies again for %d messages", again, messages);
    return false;
}

bool waitLoggedIn(PeerProcess &peer)
{
    return EkTest::waitUntil(
        [&] { return peer.invoke(QStringLiteral("EkGlobal.getLoginStatus")).result.toInt(-1) == 1; }, kDeliveryWaitMs);
}

} // namespace

class TestReliability : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void messagesCrossAFaultExactlyOnce_data();
    void messagesCrossAFaultExactlyOnce();
    void burstsFromFourPeersArriveWithoutAStorm();
    void answersHeldPastTheGiveUpLiftEveryMessage();
    void reloginFromTheSameDeviceLeavesOneConnection();
    void floodOfMalformedPushesIsLoggedWithoutBytes();
    void largeBurstsWithReceiptsEndWithoutAStorm();
    void frameThatNeverCompletesIsDroppedAndTheLinkMadeAnew();
    void repeatBeforeTheReceiptIsHandedOnOnce();
    void backlogPassedOnAgainIsHandedOnOnce();
    void burstsCrossRepeatedFaultsWithTheirReceipts_data();
    void burstsCrossRepeatedFaultsWithTheirReceipts();
};

void TestReliability::messagesCrossAFaultExactlyOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("connections dropped") << QStringLiteral("drop");
    QTest::newRow("heartbeats unanswered") << QStringLiteral("mute-heartbeat");
    QTest::newRow("stand-in restarted") << QStringLiteral("restart");
}

// A streams to B (who answers each message with its receipt, as the program does) while the
// fault strikes: every message A was told was delivered arrives once, every other one ends
// as not sent, and no organisation packet reaches the stand-in before its connection logged in.
void TestReliability::messagesCrossAFaultExactlyOnce()
{
    QFETCH(QString, fault);
    const int count = 60;
    Harness harness;
    const QString failure = startSignedIn(harness, { kFaultScale, kFaultScale });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    EK_CALL(bob, "PeerMessages.setAutoReceipt", { true });
    EK_CALL(alice, "PeerMessages.sendBurst", { double(kFirstAccount + 1), count, QStringLiteral("m"), 50 });

    // The fault strikes once B has a quarter of the messages.
    QVERIFY(EkTest::waitUntil(
        [&] { return summaryOf(bob).value(QStringLiteral("received")).toObject().size() >= count / 4; },
        kDeliveryWaitMs));
    if (fault == QLatin1String("restart")) {
        QVERIFY2(server.restart(), qPrintable(server.errorText()));
    } else if (fault == QLatin1String("mute-heartbeat")) {
        server.control(fault);
        QVERIFY(heartStat(alice, 1, kDeliveryWaitMs));
        server.control(QStringLiteral("unmute-heartbeat"));
    } else {
        QVERIFY(server.control(fault).value(QStringLiteral("dropped")).toInt() >= 2);
    }
    QVERIFY(alice.waitForSignalWhileMoving(QStringLiteral("PeerMessages.burstSent"), QStringLiteral("PeerMessages.burstProgress")));

    QJsonObject sent;
    QJsonObject received;
    const bool settled = EkTest::waitUntil(
        [&] {
            sent = summaryOf(alice).value(QStringLiteral("sent")).toObject();
            received = summaryOf(bob).value(QStringLiteral("received")).toObject();
            return everyMessageEnded(sent) && everyDeliveredArrived(sent, received);
        },
        kDeliveryWaitMs);
    QVERIFY2(settled, qPrintable(describe(sent, received)));
    QCOMPARE(sent.size(), count);
    int delivered = 0;
    for (auto entry = sent.constBegin(); entry != sent.constEnd(); ++entry) {
        const QList<int> statuses = statusesOf(entry.value());
        const int arrivals = received.value(entry.key()).toInt();
        QVERIFY2(arrivals <= 1, qPrintable(describe(sent, received)));
        if (toldDelivered(statuses)) {
            ++delivered;
            QVERIFY2(arrivals == 1, qPrintable(describe(sent, received)));
        } else {
            QVERIFY2(statuses.last() == kNotSent, qPrintable(describe(sent, received)));
        }
    }
    QVERIFY(delivered >= count / 4);
    QCOMPARE(received.size() <= count, true);
    QCOMPARE(server.countLogLines(QRegularExpression(QStringLiteral("^organisation .* from a client not logged in"))), 0);
}

// Four peers each send 1,000 messages at once to the next: all arrive once, each is passed on,
// and no storm of copies goes again while the first ones are still queued or their receipts on the
// way (at most one copy a thousand: a service that answered nothing for a whole wait on a
// loaded machine is tried with one).
void TestReliability::burstsFromFourPeersArriveWithoutAStorm()
{
    const int peers = 4;
    const int count = 1000;
    Harness harness;
    // Real timings: a resend only after 5 s without a receipt.
    const QString failure = startSignedIn(harness, QVector<double>(peers, 1.0).toList());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (int i = 0; i < peers; ++i) {
        const double next = kFirstAccount + quint32((i + 1) % peers);
        EK_CALL(harness.peer(i), "PeerMessages.sendBurst", { next, count, QStringLiteral("burst %1").arg(i), 0 });
    }
    for (int i = 0; i < peers; ++i) {
        PeerProcess &receiver = harness.peer((i + 1) % peers);
        QJsonObject tally;
        QVERIFY2(waitForTally(receiver, kPassedOn, receivedAll(count), &tally),
            qPrintable(QStringLiteral("peer %1 received %2")
                           .arg((i + 1) % peers)
                           .arg(tally.value(QStringLiteral("received")).toInt())));
        const QJsonObject received = summaryOf(receiver).value(QStringLiteral("received")).toObject();
        QJsonObject sent;
        QVERIFY(EkTest::waitUntil(
            [&] {
                sent = summaryOf(harness.peer(i)).value(QStringLiteral("sent")).toObject();
                return everyMessageEnded(sent);
            },
            kDeliveryWaitMs));
        QCOMPARE(sent.size(), count);
        for (auto entry = sent.constBegin(); entry != sent.constEnd(); ++entry) {
            QCOMPARE(statusesOf(entry.value()), (QList<int> { kSending, kPassedOn }));
            QCOMPARE(received.value(entry.key()).toInt(), 1);
        }
    }
    QVERIFY(copiesAgainAreFew(harness.server(), peers * count));
}

// The service holds its answers to a burst for longer than the library waits (hold 87/20), as a
// slow service does: the library tries it with one copy a wait, not every message at each wait,
// and gives every message up within its eight waits. Then the service answers all it holds: each
// message reaches B once, and A is told after all that it was passed on and arrived.
void TestReliability::answersHeldPastTheGiveUpLiftEveryMessage()
{
    const int count = 300;
    Harness harness;
    const QString failure = startSignedIn(harness, { kFaultScale, kFaultScale });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    EK_CALL(bob, "PeerMessages.setAutoReceipt", { true });
    QVERIFY(server.control(QStringLiteral("hold 87/20 on")).value(QStringLiteral("error")).toString().isEmpty());
    EK_CALL(alice, "PeerMessages.sendBurst", { double(kFirstAccount + 1), count, QStringLiteral("held"), 0 });
    int givenUp = 0;
    QVERIFY2(waitForStatusOfAll(alice, kNotSent, count, &givenUp), qPrintable(QString::number(givenUp)));

    // The first copy of each and one a wait: eight waits until the last is given up, and room for
    // a wait that a loaded machine's late timer splits.
    const int answered = server.control(QStringLiteral("hold 87/20 off")).value(QStringLiteral("answered")).toInt();
    qInfo("%d requests held for %d messages", answered, count);
    QVERIFY2(answered >= count && answered <= count + 12, qPrintable(QString::number(answered)));
    int arrived = 0;
    QVERIFY2(waitForStatusOfAll(alice, kArrived, count, &arrived), qPrintable(QString::number(arrived)));
    const QJsonObject sent = summaryOf(alice).value(QStringLiteral("sent")).toObject();
    const QJsonObject received = summaryOf(bob).value(QStringLiteral("received")).toObject();
    QCOMPARE(sent.size(), count);
    for (auto entry = sent.constBegin(); entry != sent.constEnd(); ++entry) {
        const QList<int> statuses = statusesOf(entry.value());
        const int givenUpAt = statuses.indexOf(kNotSent);
        QVERIFY2(givenUpAt >= 0 && statuses.indexOf(kArrived) > givenUpAt, qPrintable(describe(sent, received).left(4000)));
        QCOMPARE(received.value(entry.key()).toInt(), 1);
    }
}

// A re-login on new sockets leaves the device one connection, whether the older one was still
// open (the stand-in replaces it) or closed first: a message to the account arrives once.
void TestReliability::reloginFromTheSameDeviceLeavesOneConnection()
{
    Harness harness;
    // Bob beats every 7 s: the muted heartbeats cost only Alice her session.
    const QString failure = startSignedIn(harness, { kFaultScale, 1.0 });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    server.control(QStringLiteral("mute-heartbeat"));
    QVERIFY(heartStat(alice, 1, kDeliveryWaitMs));
    server.control(QStringLiteral("unmute-heartbeat"));
    // The old connection is retired a moment after the new sockets (0.55 s at this scale): the
    // stand-in replaces it when the new log-in comes first, and on a busy machine it may have
    // closed already. Either way the device keeps one connection.
    QVERIFY2(server.waitForLog(
                 QRegularExpression(QStringLiteral("^orglogin ekid=%1 result=0 ").arg(kFirstAccount)), 2, kDeliveryWaitMs),
        qPrintable(server.log()));
    const auto aliceConnections = [&server] {
        int connections = 0;
        for (const QJsonValue &login : server.control(QStringLiteral("logins")).value(QStringLiteral("logins")).toArray())
            connections += login.toObject().value(QStringLiteral("ekid")).toDouble() == kFirstAccount ? 1 : 0;
        return connections;
    };
    QTRY_COMPARE_WITH_TIMEOUT(aliceConnections(), 1, kDeliveryWaitMs);
    QVERIFY(server.countLogLines(QRegularExpression(
                QStringLiteral("^replace session=\\d+ by session=\\d+ ekid=%1$").arg(kFirstAccount)))
        <= 1);
    // Not announced as a device coming or going: it is the same one.
    QCOMPARE(server.countLogLines(QRegularExpression(QStringLiteral("^device (online|offline) ekid=%1 ").arg(kFirstAccount))), 0);

    QVERIFY(waitLoggedIn(alice) && waitLoggedIn(bob));
    EK_CALL(bob, "PeerMessages.sendBurst", { double(kFirstAccount), 3, QStringLiteral("after"), 0 });
    QVERIFY(EkTest::waitUntil(
        [&] { return summaryOf(alice).value(QStringLiteral("texts")).toArray().size() >= 3; }, kDeliveryWaitMs));
    QCOMPARE(summaryOf(alice).value(QStringLiteral("texts")).toArray(),
        (QJsonArray { QStringLiteral("after 1"), QStringLiteral("after 2"), QStringLiteral("after 3") }));
}

// Malformed pushes of several commands, many times over: at most a few warning lines per
// command, each naming the command, sub-command, length and offset, none with the bytes; the
// session stays up and still takes messages.
void TestReliability::floodOfMalformedPushesIsLoggedWithoutBytes()
{
    Harness harness;
    const QString failure = startSignedIn(harness, { kFaultScale, kFaultScale });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const QByteArray marker = QByteArrayLiteral("MARKER-7f3a");
    const QString ekid = QString::number(kFirstAccount);
    // A message cut inside its text, a receipt cut inside its uuid, an organisation log-in answer
    // of one byte, a circle message without its body.
    const QList<QByteArray> packets = {
        QByteArray::fromHex("5711270000140000FFFF0000") + marker,
        QByteArray::fromHex("5711270000110000000011270000") + marker.left(4),
        QByteArray::fromHex("57112700000C"),
        QByteArray::fromHex("61") + marker,
    };
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        for (const QByteArray &packet : packets) {
            const QJsonObject answer
                = server.control(QStringLiteral("raw %1 %2").arg(ekid, QString::fromLatin1(packet.toHex())));
            QCOMPARE(answer.value(QStringLiteral("sent")).toInt(), 1);
        }
    }
    // Still up: a message gets through after the flood.
    EK_CALL(bob, "PeerMessages.sendBurst", { double(kFirstAccount), 1, QStringLiteral("after the flood"), 0 });
    QVERIFY(EkTest::waitUntil(
        [&] { return summaryOf(alice).value(QStringLiteral("texts")).toArray().contains(QStringLiteral("after the flood 1")); },
        kDeliveryWaitMs));
    QCOMPARE(alice.invoke(QStringLiteral("EkGlobal.getLoginStatus")).result.toInt(-1), 1);

    const QString log = logFileOf(alice);
    QVERIFY(!log.contains(QString::fromLatin1(marker)));
    QVERIFY(!log.contains(QString::fromLatin1(marker.toHex())));
    const QRegularExpression warning(
        QStringLiteral("\\[Warning\\] \\{eksdk\\} EkPacketCheck: packet protocol:(\\d+) length:\\d+ offset:\\d+ sub:\\S+ "));
    QHash<QString, int> perCommand;
    auto matches = warning.globalMatch(log);
    while (matches.hasNext())
        ++perCommand[matches.next().captured(1)];
    QVERIFY2(perCommand.value(QStringLiteral("87")) >= 1, qPrintable(log.right(4000)));
    for (auto entry = perCommand.constBegin(); entry != perCommand.constEnd(); ++entry)
        QVERIFY2(entry.value() <= 10, qPrintable(QStringLiteral("cmd %1: %2 lines").arg(entry.key()).arg(entry.value())));
    // No other line per packet: the flood did not fill the log.
    QVERIFY2(log.count(QStringLiteral("protocol:")) <= 10 * packets.size(), qPrintable(log.right(4000)));
    QCOMPARE(log.count(QStringLiteral("The number of bytes is not enough")), 0);
}

// Four peers at real timings, each answering what it gets with its receipt, each send 6,000
// messages to the next as fast as the library takes them: every message arrives once and ends with
// the receiving client's receipt, none ends as not sent, none is handed on twice, the stand-in gets
// no storm of copies again, and no session is lost on the way.
void TestReliability::largeBurstsWithReceiptsEndWithoutAStorm()
{
    const int peers = 4;
    const int count = 6000;
    Harness harness;
    const QString failure = startSignedIn(harness, QVector<double>(peers, 1.0).toList());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (int i = 0; i < peers; ++i)
        EK_CALL(harness.peer(i), "PeerMessages.setAutoReceipt", { true });
    for (int i = 0; i < peers; ++i) {
        const double next = kFirstAccount + quint32((i + 1) % peers);
        EK_CALL(harness.peer(i), "PeerMessages.sendBurst", { next, count, QStringLiteral("large %1").arg(i), 0 });
    }
    for (int i = 0; i < peers; ++i) {
        int receipts = 0;
        const bool receipted = waitForStatusOfAll(harness.peer(i), kArrived, count, &receipts);
        const QJsonObject sent = summaryOf(harness.peer(i)).value(QStringLiteral("sent")).toObject();
        const QJsonObject received
            = summaryOf(harness.peer((i + 1) % peers)).value(QStringLiteral("received")).toObject();
        QVERIFY2(receipted,
            qPrintable(QStringLiteral("peer %1: %2 sent, %3 with the receipt, %4 received")
                           .arg(i)
                           .arg(sent.size())
                           .arg(receipts)
                           .arg(received.size())));
        QCOMPARE(sent.size(), count);
        QCOMPARE(received.size(), count);
        for (auto entry = sent.constBegin(); entry != sent.constEnd(); ++entry) {
            QVERIFY(!statusesOf(entry.value()).contains(kNotSent));
            QCOMPARE(received.value(entry.key()).toInt(), 1);
        }
        QCOMPARE(harness.peer(i).invoke(QStringLiteral("EkGlobal.getLoginStatus")).result.toInt(-1), 1);
    }
    DevServerProcess &server = harness.server();
    QVERIFY(copiesAgainAreFew(server, peers * count));
    QCOMPARE(server.countLogLines(QRegularExpression(QStringLiteral("^replace session"))), 0);
    QCOMPARE(server.countLogLines(QRegularExpression(QStringLiteral("passed on again$"))), 0);
}

// A frame header with a believable length (16,389 bytes) and only 60 bytes after it, on the
// sub-server connection: the client waits for the rest only so long, warns once, drops it and logs
// in on a new connection; the 60 messages sent meanwhile and after all arrive, each once.
void TestReliability::frameThatNeverCompletesIsDroppedAndTheLinkMadeAnew()
{
    const int count = 60;
    Harness harness;
    const QString failure = startSignedIn(harness, { kFaultScale, kFaultScale });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    // 0x02, version 1, length 0x4005 (16,384 bytes of cipher text and the trailer), then 60 bytes.
    const QByteArray cut = QByteArray::fromHex("0201000540") + QByteArray(60, '\x5a');
    QCOMPARE(server.control(QStringLiteral("raw-bytes %1 %2").arg(kFirstAccount).arg(QString::fromLatin1(cut.toHex())))
                 .value(QStringLiteral("sent"))
                 .toInt(),
        1);
    EK_CALL(bob, "PeerMessages.sendBurst", { double(kFirstAccount), count, QStringLiteral("behind"), 20 });

    QJsonObject received;
    QVERIFY2(EkTest::waitUntil(
                 [&] {
                     received = summaryOf(alice).value(QStringLiteral("received")).toObject();
                     return received.size() >= count;
                 },
                 kDeliveryWaitMs),
        qPrintable(QStringLiteral("%1 of %2 arrived").arg(received.size()).arg(count)));
    for (const QJsonValue &arrivals : qAsConst(received))
        QCOMPARE(arrivals.toInt(), 1);
    const QString log = logFileOf(alice);
    QCOMPARE(log.count(QStringLiteral("subSocket: a frame incomplete for")), 1);
    QVERIFY(waitLoggedIn(alice));
}

// The service passes a message on again on the same connection before the receiver acknowledged
// it (as when the sender resent it while the receipt was on its way): the library hands it on
// once. Messages behind it on that connection show the repeat was read.
void TestReliability::repeatBeforeTheReceiptIsHandedOnOnce()
{
    Harness harness;
    const QString failure = startSignedIn(harness, { kFaultScale, kFaultScale });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    const auto texts = [&bob] { return summaryOf(bob).value(QStringLiteral("texts")).toArray(); };
    EK_CALL(alice, "PeerMessages.sendBurst", { double(kFirstAccount + 1), 1, QStringLiteral("first"), 0 });
    QVERIFY(EkTest::waitUntil([&] { return texts().size() == 1; }, kDeliveryWaitMs));
    for (int repeat = 0; repeat < 3; ++repeat)
        QCOMPARE(server.control(QStringLiteral("redeliver %1").arg(kFirstAccount)).value(QStringLiteral("sessions")).toInt(), 1);
    EK_CALL(alice, "PeerMessages.sendBurst", { double(kFirstAccount + 1), 1, QStringLiteral("behind"), 0 });
    QVERIFY(EkTest::waitUntil([&] { return texts().contains(QStringLiteral("behind 1")); }, kDeliveryWaitMs));
    QCOMPARE(texts(), (QJsonArray { QStringLiteral("first 1"), QStringLiteral("behind 1") }));
    for (const QJsonValue &arrivals : summaryOf(bob).value(QStringLiteral("received")).toObject())
        QCOMPARE(arrivals.toInt(), 1);
}

// The receiver acknowledges 12,000 messages, more than the library once remembered, and the
// service loses every receipt (as a server that took them and never confirmed them): when the
// connection goes, the service passes all of them on again, oldest first. Each is handed on once;
// a message sent behind them shows they were read.
void TestReliability::backlogPassedOnAgainIsHandedOnOnce()
{
    const int count = 12000;
    Harness harness;
    const QString failure = startSignedIn(harness, { kFaultScale, kFaultScale });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DevServerProcess &server = harness.server();
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    QVERIFY(server.control(QStringLiteral("org-silence 18 on")).value(QStringLiteral("error")).toString().isEmpty());
    EK_CALL(bob, "PeerMessages.setAutoReceipt", { true });
    EK_CALL(alice, "PeerMessages.sendBurst", { double(kFirstAccount + 1), count, QStringLiteral("backlog"), 0 });
    int passedOn = 0;
    QVERIFY2(waitForStatusOfAll(alice, kPassedOn, count, &passedOn), qPrintable(QString::number(passedOn)));
    QJsonObject tally;
    QVERIFY2(waitForTally(bob, 0, receivedAll(count), &tally),
        qPrintable(QString::number(tally.value(QStringLiteral("received")).toInt())));

    QVERIFY(server.control(QStringLiteral("drop")).value(QStringLiteral("dropped")).toInt() >= 2);
    // Passed on with Bob's log-in again, which follows his noticing the loss and a countdown.
    QVERIFY(server.waitForLog(
        QRegularExpression(QStringLiteral("^unconfirmed=%1 of session=\\d+ passed on again").arg(count)), 1, kDeliveryWaitMs));
    // Both logged in again; the backlog went to Bob with his log-in's answer.
    for (const quint32 ekid : { kFirstAccount, kFirstAccount + 1 })
        QVERIFY(server.waitForLog(QRegularExpression(QStringLiteral("^orglogin ekid=%1 result=0").arg(ekid)), 2, kDeliveryWaitMs));
    EK_CALL(alice, "PeerMessages.sendBurst", { double(kFirstAccount + 1), 1, QStringLiteral("behind"), 0 });
    const bool allArrived = waitForTally(bob, 0, receivedAll(count + 1), &tally);
    const QStringList serverLines = server.logLines();
    QVERIFY2(allArrived,
        qPrintable(QStringLiteral("%1 of %2 received after the log-ins; the stand-in's last lines:\n%3")
                       .arg(tally.value(QStringLiteral("received")).toInt())
                       .arg(count + 1)
                       .arg(serverLines.mid(qMax(0, serverLines.size() - 40)).join(QLatin1Char('\n')))));
    int twice = 0;
    for (const QJsonValue &arrivals : summaryOf(bob).value(QStringLiteral("received")).toObject())
        twice += arrivals.toInt() - 1;
    QCOMPARE(twice, 0);
}

void TestReliability::burstsCrossRepeatedFaultsWithTheirReceipts_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("connections dropped") << QStringLiteral("drop");
    QTest::newRow("stand-in restarted") << QStringLiteral("restart");
    QTest::newRow("stand-in killed") << QStringLiteral("kill");
}

// Four peers, each answering what it gets with its receipt, send 2,000 messages each to the next
// while the fault strikes five times, spread over the burst: every message the service took
// (passed on or kept) arrives once and its sender learns it arrived; one the service never took
// ends as not sent, and arrives at most once. The burst goes in six portions, one before each
// fault and the last after them, so that each fault strikes while messages are on their way and
// receipts wait in the service's buffers, however slow the machine.
void TestReliability::burstsCrossRepeatedFaultsWithTheirReceipts()
{
    QFETCH(QString, fault);
    const int peers = 4;
    const int count = 2000;
    const int faults = 5;
    const int portion = count / (faults + 1);
    Harness harness;
    const QString failure = startSignedIn(harness, QVector<double>(peers, kFaultScale).toList());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    DevServerProcess &server = harness.server();
    for (int i = 0; i < peers; ++i)
        EK_CALL(harness.peer(i), "PeerMessages.setAutoReceipt", { true });
    const auto sendPortion = [&](int number) {
        const int size = number <= faults ? portion : count - faults * portion;
        for (int i = 0; i < peers; ++i) {
            const double next = kFirstAccount + quint32((i + 1) % peers);
            EK_CALL(harness.peer(i), "PeerMessages.sendBurst", { next, size, QStringLiteral("fault %1.%2").arg(i).arg(number), 2 });
        }
    };
    const auto holdReceipts = [&](bool held) {
        for (int i = 0; i < peers; ++i)
            EK_CALL(harness.peer(i), "PeerMessages.holdReceipts", { held });
    };
    const auto heldInAll = [&] {
        int held = 0;
        for (int i = 0; i < peers; ++i)
            held += tallyOf(harness.peer(i), kArrived).value(QStringLiteral("held")).toInt();
        return held;
    };
    const auto allLoggedIn = [&] {
        for (int i = 0; i < peers; ++i) {
            if (!waitLoggedIn(harness.peer(i)))
                return false;
        }
        return EkTest::waitUntil(
            [&] { return server.control(QStringLiteral("logins")).value(QStringLiteral("logins")).toArray().size() >= peers; },
            kDeliveryWaitMs);
    };
    for (int strike = 1; strike <= faults; ++strike) {
        // Every peer logged in again, the next portion goes; the receivers hold their receipts
        // until half of it came.
        QVERIFY2(allLoggedIn(), qPrintable(QStringLiteral("fault %1: not every peer logged in").arg(strike)));
        holdReceipts(true);
        sendPortion(strike);
        int held = 0;
        QVERIFY2(EkTest::waitWhileMoving([&] { return (held = heldInAll()) >= peers * portion / 2; }, [&] { return held; },
                     kDeliveryWaitMs),
            qPrintable(QStringLiteral("fault %1: %2 receipts held of %3").arg(strike).arg(held).arg(peers * portion / 2)));
        // The link stalls and the receipts go, so that they wait in the service's buffers when it fails.
        server.control(QStringLiteral("link-stall on"));
        holdReceipts(false);
        int stalled = 0;
        QVERIFY2(EkTest::waitWhileMoving(
                     [&] {
                         stalled = server.control(QStringLiteral("link-stall")).value(QStringLiteral("receipts")).toInt();
                         return stalled > 0;
                     },
                     [&] { return stalled; }, kDeliveryWaitMs),
            qPrintable(QStringLiteral("fault %1: no receipt stalled").arg(strike)));
        if (fault == QLatin1String("restart"))
            QVERIFY2(server.restart(), qPrintable(server.errorText()));
        else if (fault == QLatin1String("kill"))
            QVERIFY2(server.restart(DevServerProcess::kWaitMs, DevServerProcess::Ending::Kill),
                qPrintable(server.errorText()));
        else
            QVERIFY(server.control(fault).value(QStringLiteral("dropped")).toInt() >= peers);
        server.control(QStringLiteral("link-stall off"));
    }
    QVERIFY(allLoggedIn());
    sendPortion(faults + 1);
    for (int i = 0; i < peers; ++i) {
        PeerProcess &sender = harness.peer(i);
        PeerProcess &receiver = harness.peer((i + 1) % peers);
        QJsonObject sent;
        QJsonObject received;
        int missing = 0;
        QJsonObject unended;
        const auto settled = [&] {
            sent = summaryOf(sender).value(QStringLiteral("sent")).toObject();
            received = summaryOf(receiver).value(QStringLiteral("received")).toObject();
            missing = 0;
            unended = {};
            for (auto entry = sent.constBegin(); entry != sent.constEnd(); ++entry) {
                const QList<int> statuses = statusesOf(entry.value());
                const bool taken = toldDelivered(statuses);
                if ((taken && !statuses.contains(kArrived)) || (!taken && !statuses.contains(kNotSent))) {
                    ++missing;
                    unended.insert(entry.key(), entry.value());
                }
            }
            return sent.size() == count && missing == 0;
        };
        QVERIFY2(EkTest::waitWhileMoving(
                     settled,
                     [&] {
                         return QVariant(QList<QVariant> { received.size(), missing });
                     },
                     kDeliveryWaitMs),
            qPrintable(QStringLiteral("peer %1: %2 sent, %3 received, %4 without their end\n%5")
                           .arg(i)
                           .arg(sent.size())
                           .arg(received.size())
                           .arg(missing)
                           .arg(describe(unended, received).left(4000))));
        int notSent = 0;
        for (auto entry = sent.constBegin(); entry != sent.constEnd(); ++entry) {
            const int arrivals = received.value(entry.key()).toInt();
            QVERIFY2(arrivals <= 1, qPrintable(entry.key()));
            if (statusesOf(entry.value()).contains(kArrived))
                QVERIFY2(arrivals == 1, qPrintable(entry.key()));
            else
                ++notSent;
        }
        qInfo("peer %d: %d of %d not sent", i, notSent, count);
    }
}

EK_TEST_GUILESS_MAIN(TestReliability)
#include "tst_reliability.moc"

// Chat messages from one client to another through the stand-in: a burst of 1,000, first send to
// last arrival, beside one message alone (the round trip every message pays at least) measured in
// the same run. Then four clients at once, each answering what it gets with its receipt, each
// sending 6,000 to the next: messages per second, copies sent again and messages handed on twice
// per message. The clients
// are test peers (one library session per process).
#include "ektest.h"
#include "harness.h"
#include "orgsteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

const QString kPassword = QStringLiteral("bench-seed");
const quint32 kReceiver = 10002;
const int kBurst = 1000;
const int kAloneRounds = 20;
const int kWaitMs = 120000;
const int kRingPeers = 4;
const int kRingBurst = 6000;
const QStringList kUserNumbers
    = { QStringLiteral("zhangwei"), QStringLiteral("wangfang"), QStringLiteral("lina"), QStringLiteral("liuyang") };

QJsonObject summaryOf(PeerProcess &peer)
{
    return peer.invoke(QStringLiteral("PeerMessages.summary")).result.toObject();
}

int receivedCount(PeerProcess &peer)
{
    return summaryOf(peer).value(QStringLiteral("received")).toObject().size();
}

// Messages the peer's library handed on more than once, counting each repeat.
int duplicatesAt(PeerProcess &peer)
{
    int repeats = 0;
    for (const QJsonValue &arrivals : summaryOf(peer).value(QStringLiteral("received")).toObject())
        repeats += qMax(0, arrivals.toInt() - 1);
    return repeats;
}

// Sends count messages at once and waits for all of them at the receiver; milliseconds from the
// first send to the last arrival, -1 when they did not all arrive.
qint64 burst(PeerProcess &sender, PeerProcess &receiver, int count)
{
    const int before = receivedCount(receiver);
    if (!OrgSteps::callFails(sender, QStringLiteral("PeerMessages.sendBurst"),
            { double(kReceiver), count, QStringLiteral("bench"), 0 })
             .isEmpty())
        return -1;
    if (!EkTest::waitUntil([&] { return receivedCount(receiver) >= before + count; }, kWaitMs))
        return -1;
    const double started = summaryOf(sender).value(QStringLiteral("burstStartedMs")).toDouble();
    const double arrived = summaryOf(receiver).value(QStringLiteral("lastReceivedMs")).toDouble();
    return qint64(arrived - started);
}

// Every message of the sender has a status after 0 (sending).
bool allEnded(PeerProcess &sender, int count)
{
    const QJsonObject sent = summaryOf(sender).value(QStringLiteral("sent")).toObject();
    if (sent.size() < count)
        return false;
    for (const QJsonValue &statuses : sent) {
        const QJsonArray list = statuses.toArray();
        if (list.isEmpty() || list.last().toInt() == 0)
            return false;
    }
    return true;
}

// Each of the peers sends count messages to the next at once, receipts on; writes messages per
// second (first send to last arrival) and the copies the stand-in got again per message.
bool ring(Harness &harness, int count, QTextStream &out)
{
    QList<int> before;
    int duplicatesBefore = 0;
    for (int i = 0; i < kRingPeers; ++i) {
        before << receivedCount(harness.peer(i));
        duplicatesBefore += duplicatesAt(harness.peer(i));
        if (!OrgSteps::callFails(harness.peer(i), QStringLiteral("PeerMessages.setAutoReceipt"), { true }).isEmpty())
            return false;
    }
    const QRegularExpression again(QStringLiteral("^organisation message .* again"));
    const int againBefore = harness.server().countLogLines(again);
    for (int i = 0; i < kRingPeers; ++i) {
        const double next = 10001 + (i + 1) % kRingPeers;
        if (!OrgSteps::callFails(harness.peer(i), QStringLiteral("PeerMessages.sendBurst"),
                { next, count, QStringLiteral("ring %1").arg(i), 0 })
                 .isEmpty())
            return false;
    }
    double started = 0;
    double arrived = 0;
    for (int i = 0; i < kRingPeers; ++i) {
        PeerProcess &receiver = harness.peer((i + 1) % kRingPeers);
        const int expected = before.at((i + 1) % kRingPeers) + count;
        if (!EkTest::waitUntil([&] { return receivedCount(receiver) >= expected; }, kWaitMs)
            || !EkTest::waitUntil([&] { return allEnded(harness.peer(i), count); }, kWaitMs)) {
            out << "peer " << i << ": messages did not all arrive or end" << Qt::endl;
            return false;
        }
        const double sentAt = summaryOf(harness.peer(i)).value(QStringLiteral("burstStartedMs")).toDouble();
        started = i == 0 ? sentAt : qMin(started, sentAt);
        arrived = qMax(arrived, summaryOf(receiver).value(QStringLiteral("lastReceivedMs")).toDouble());
    }
    const int total = kRingPeers * count;
    const qint64 ms = qMax<qint64>(1, qint64(arrived - started));
    const int resent = harness.server().countLogLines(again) - againBefore;
    int duplicates = -duplicatesBefore;
    for (int i = 0; i < kRingPeers; ++i)
        duplicates += duplicatesAt(harness.peer(i));
    out << kRingPeers << " peers x " << count << " messages, receipts on, first send to last arrival: " << ms << " ms ("
        << qint64(total) * 1000 / ms << " messages/s), copies sent again: " << resent << " ("
        << QString::number(double(resent) / total, 'f', 3) << " per message), handed on twice: " << duplicates
        << " (" << QString::number(double(duplicates) / total, 'f', 3) << " per message)" << Qt::endl;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());

    Harness harness;
    PeerOptions options;
    options.timingScale = 1.0; // real timings: a resend only after 5 s
    if (!harness.server().start({ QStringLiteral("--seed-password"), kPassword }, 1.0)) {
        out << "cannot start: " << harness.server().errorText() << Qt::endl;
        return 1;
    }
    for (int i = 0; i < kRingPeers; ++i) {
        if (!harness.addPeer(options)) {
            out << "cannot start: " << harness.errorText() << Qt::endl;
            return 1;
        }
        if (OrgSteps::logIn(harness.peer(i), kUserNumbers.at(i), kPassword).value(QStringLiteral("result")).toInt(-1)
            != 0) {
            out << "log-in of " << kUserNumbers.at(i) << " refused" << Qt::endl;
            return 1;
        }
    }
    PeerProcess &sender = harness.peer(0);
    PeerProcess &receiver = harness.peer(1);

    QList<qint64> alone;
    for (int i = 0; i < kAloneRounds; ++i)
        alone << burst(sender, receiver, 1);
    std::sort(alone.begin(), alone.end());
    const qint64 burstMs = burst(sender, receiver, kBurst);
    if (alone.first() < 0 || burstMs < 0) {
        out << "messages did not arrive" << Qt::endl;
        return 1;
    }
    const qint64 median = alone.at(alone.size() / 2);
    out << "one message alone (median of " << kAloneRounds << "): " << median << " ms" << Qt::endl;
    out << kBurst << " messages, first send to last arrival: " << burstMs << " ms ("
        << (burstMs > 0 ? kBurst * 1000 / burstMs : 0) << " messages/s), "
        << QString::number(double(burstMs) / double(qMax<qint64>(1, median)), 'f', 1)
        << " times one message alone" << Qt::endl;
    out << "one packet per 50 ms send tick would need at least " << kBurst * 50 << " ms" << Qt::endl;
    const int ringCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kRingBurst;
    if (!ring(harness, ringCount > 0 ? ringCount : kRingBurst, out))
        return 1;
    harness.stop();
    return 0;
}

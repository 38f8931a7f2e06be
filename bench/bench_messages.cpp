// Chat messages from one client to another through the stand-in: a burst of 1,000, first send to
// last arrival, beside one message alone (the round trip every message pays at least) measured in
// the same run. Both clients are test peers (one library session per process).
#include "ektest.h"
#include "harness.h"
#include "orgsteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

const QString kPassword = QStringLiteral("bench-seed");
const quint32 kReceiver = 10002;
const int kBurst = 1000;
const int kAloneRounds = 20;
const int kWaitMs = 120000;

QJsonObject summaryOf(PeerProcess &peer)
{
    return peer.invoke(QStringLiteral("PeerMessages.summary")).result.toObject();
}

int receivedCount(PeerProcess &peer)
{
    return summaryOf(peer).value(QStringLiteral("received")).toObject().size();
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
    if (!harness.server().start({ QStringLiteral("--seed-password"), kPassword }, 1.0) || !harness.addPeer(options)
        || !harness.addPeer(options)) {
        out << "cannot start: " << harness.errorText() << harness.server().errorText() << Qt::endl;
        return 1;
    }
    PeerProcess &sender = harness.peer(0);
    PeerProcess &receiver = harness.peer(1);
    for (const auto &[peer, userNo] : { std::make_pair(&sender, "zhangwei"), std::make_pair(&receiver, "wangfang") }) {
        if (OrgSteps::logIn(*peer, QString::fromLatin1(userNo), kPassword).value(QStringLiteral("result")).toInt(-1)
            != 0) {
            out << "log-in of " << userNo << " refused" << Qt::endl;
            return 1;
        }
    }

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
    harness.stop();
    return 0;
}

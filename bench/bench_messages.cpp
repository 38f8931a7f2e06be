// Chat messages from one client to another through the stand-in: a burst of 1,000, first send to
// last arrival, beside one message alone (the round trip every message pays at least) measured in
// the same run. Then four clients at once, each answering what it gets with its receipt, each
// sending 6,000 to the next, and then 6,000 to each of the three others: messages per second,
// copies sent again and messages handed on twice per 1,000 messages. Last a backlog: one client
// acknowledges 12,000 messages whose receipts the stand-in does not take, the connections drop and
// the stand-in passes all of them on again: messages handed on twice. The clients are test peers
// (one library session per process). "bench_messages backlog 110000 1000000" runs only backlogs of
// those sizes, each with a stand-in and two peers of its own, and the memory the library's
// memory of received messages takes for as many; "bench_messages memory 100000" only that memory,
// for messages at once and spread over a day.
#include "ekmessage_p.h"
#include "ektest.h"
#include "harness.h"
#include "orgsteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <malloc.h>

namespace {

const QString kPassword = QStringLiteral("bench-seed");
const quint32 kReceiver = 10002;
const int kBurst = 1000;
const int kAloneRounds = 20;
const int kWaitMs = 120000;
const int kRingPeers = 4;
const int kRingBurst = 6000;
const int kBacklog = 12000;
// A backlog leaves in bursts of this many, each passed on before the next.
const int kBacklogBurst = 10000;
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

// The sender's messages still sending: without a status after 0; -1 while fewer than count were sent.
int stillSending(PeerProcess &sender, int count)
{
    const QJsonObject sent = summaryOf(sender).value(QStringLiteral("sent")).toObject();
    if (sent.size() < count)
        return -1;
    int sending = 0;
    for (const QJsonValue &statuses : sent) {
        const QJsonArray list = statuses.toArray();
        sending += list.isEmpty() || list.last().toInt() == 0 ? 1 : 0;
    }
    return sending;
}


// A process's resident size and its peak so far, in MB ("VmRSS" and "VmHWM" of its status).
QPair<double, double> memoryMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    QPair<double, double> sizes { -1, -1 };
    if (!status.open(QIODevice::ReadOnly))
        return sizes;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const double mb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        if (line.startsWith("VmRSS:"))
            sizes.first = mb;
        else if (line.startsWith("VmHWM:"))
            sizes.second = mb;
    }
    return sizes;
}

QString perThousand(int part, int whole)
{
    return QString::number(1000.0 * part / qMax(1, whole), 'f', 1);
}

// Messages the peers' libraries handed on more than once, counting each repeat.
int duplicatesAt(Harness &harness)
{
    int duplicates = 0;
    for (int i = 0; i < kRingPeers; ++i)
        duplicates += duplicatesAt(harness.peer(i));
    return duplicates;
}

// Messages of the peer's that its library gave up at some time (status 6), answered later or not.
int givenUpAt(PeerProcess &peer)
{
    int givenUp = 0;
    for (const QJsonValue &statuses : summaryOf(peer).value(QStringLiteral("sent")).toObject())
        givenUp += statuses.toArray().contains(6) ? 1 : 0;
    return givenUp;
}

// Each of the peers sends count messages at once to the next, or to each of the others (all),
// receipts on; writes messages per second (first send to last arrival), the copies the stand-in got
// again and the messages handed on twice.
bool ring(Harness &harness, int count, bool all, QTextStream &out)
{
    const int receivers = all ? kRingPeers - 1 : 1;
    QList<int> before;
    QList<int> givenUpBefore;
    const int duplicatesBefore = duplicatesAt(harness);
    for (int i = 0; i < kRingPeers; ++i) {
        before << receivedCount(harness.peer(i));
        givenUpBefore << givenUpAt(harness.peer(i));
    }
    const QRegularExpression again(QStringLiteral("^organisation message .* again"));
    const int againBefore = harness.server().countLogLines(again);
    const QRegularExpression replaced(QStringLiteral("^replace session="));
    const int replacedBefore = harness.server().countLogLines(replaced);
    for (int i = 0; i < kRingPeers; ++i) {
        for (int step = 1; step <= receivers; ++step) {
            const double to = 10001 + (i + step) % kRingPeers;
            if (!OrgSteps::callFails(harness.peer(i), QStringLiteral("PeerMessages.sendBurst"),
                    { to, count, QStringLiteral("ring %1 to %2").arg(i).arg(to), 0 })
                     .isEmpty())
                return false;
        }
    }
    double started = 0;
    double arrived = 0;
    for (int i = 0; i < kRingPeers; ++i) {
        PeerProcess &receiver = harness.peer(i);
        const int expected = before.at(i) + receivers * count;
        // A loaded machine slows the burst down, it does not stop it: the waits last while the
        // counts move.
        int received = 0;
        int sending = -1;
        if (!EkTest::waitWhileMoving([&] { return (received = receivedCount(receiver)) >= expected; },
                [&] { return QVariant(received); }, kWaitMs)
            || !EkTest::waitWhileMoving([&] { return (sending = stillSending(harness.peer(i), receivers * count)) == 0; },
                [&] { return QVariant(sending); }, kWaitMs)) {
            out << "peer " << i << ": messages did not all arrive or end: " << received - before.at(i) << " of "
                << receivers * count << " arrived, " << sending << " still sending, "
                << givenUpAt(harness.peer(i)) - givenUpBefore.at(i) << " given up meanwhile" << Qt::endl;
            return false;
        }
        const double sentAt = summaryOf(harness.peer(i)).value(QStringLiteral("burstStartedMs")).toDouble();
        started = i == 0 ? sentAt : qMin(started, sentAt);
        arrived = qMax(arrived, summaryOf(receiver).value(QStringLiteral("lastReceivedMs")).toDouble());
    }
    const int total = kRingPeers * receivers * count;
    const qint64 ms = qMax<qint64>(1, qint64(arrived - started));
    const int resent = harness.server().countLogLines(again) - againBefore;
    const int duplicates = duplicatesAt(harness) - duplicatesBefore;
    int givenUp = 0;
    for (int i = 0; i < kRingPeers; ++i)
        givenUp += givenUpAt(harness.peer(i)) - givenUpBefore.at(i);
    out << kRingPeers << " peers x " << count << " messages to " << (all ? "each of the others" : "the next")
        << ", receipts on (" << total << " messages), first send to last arrival: " << ms << " ms ("
        << qint64(total) * 1000 / ms << " messages/s), copies sent again: " << resent << " ("
        << perThousand(resent, total) << " per 1,000), handed on twice: " << duplicates << " ("
        << perThousand(duplicates, total) << " per 1,000), given up meanwhile (answered later or not): " << givenUp
        << ", sessions replaced: " << harness.server().countLogLines(replaced) - replacedBefore << Qt::endl;
    return true;
}

QJsonObject tallyOf(PeerProcess &peer, int status)
{
    return peer.invoke(QStringLiteral("PeerMessages.tally"), { status }, kWaitMs).result.toObject();
}

// Waits for a count to reach at least expected, up to a time that grows with it, asking for it
// four times a second: each question is a round trip to a peer busy with the backlog.
bool waitForCount(const std::function<int()> &count, int expected)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    bool due = true;
    QObject::connect(&tick, &QTimer::timeout, [&due] { due = true; });
    tick.start(250);
    const qint64 limit = qMax<qint64>(kWaitMs, qint64(expected) * 2);
    while (clock.elapsed() < limit) {
        if (due) {
            due = false;
            if (count() >= expected)
                return true;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return count() >= expected;
}

// The first peer sends count messages to the second (in bursts of kBacklogBurst, each passed on
// before the next leaves), which acknowledges them while the stand-in takes no receipt
// (org-silence 18); then every connection is dropped and the stand-in passes all of them on again
// at the second peer's next log-in. Writes the messages handed on twice.
bool backlog(Harness &harness, int count, QTextStream &out)
{
    PeerProcess &sender = harness.peer(0);
    PeerProcess &receiver = harness.peer(1);
    DevServerProcess &server = harness.server();
    const auto received = [&receiver] { return tallyOf(receiver, 0).value(QStringLiteral("received")).toInt(); };
    // Ended with the service's receipt: passed on (2), or kept for a receiver off line (4).
    const auto passedOn = [&sender] {
        return tallyOf(sender, 2).value(QStringLiteral("withStatus")).toInt()
            + tallyOf(sender, 4).value(QStringLiteral("withStatus")).toInt();
    };
    const auto repeats = [&receiver] { return tallyOf(receiver, 0).value(QStringLiteral("repeats")).toInt(); };
    const int duplicatesBefore = repeats();
    const int before = received();
    const qint64 receiverPid = receiver.process().processId();
    const QPair<double, double> memoryBefore = memoryMb(receiverPid);
    const int passedBefore = passedOn();
    server.control(QStringLiteral("org-silence 18 on"));
    const QRegularExpression again(QStringLiteral("^organisation message .* again"));
    const int againBefore = server.countLogLines(again);
    QElapsedTimer clock;
    clock.start();
    for (int sent = 0; sent < count;) {
        const int burst = qMin(kBacklogBurst, count - sent);
        if (!OrgSteps::callFails(sender, QStringLiteral("PeerMessages.sendBurst"),
                { double(kReceiver), burst, QStringLiteral("backlog"), 0 })
                 .isEmpty()
            || !waitForCount(passedOn, passedBefore + sent + burst)) {
            out << "the backlog did not leave: " << passedOn() - passedBefore << " of " << sent + burst
                << "; given up " << tallyOf(sender, 6).value(QStringLiteral("withStatus")).toInt()
                << ", received " << received() << ", copies sent again " << server.countLogLines(again)
                << "; log-ins " << server.countLogLines(QRegularExpression(QStringLiteral("^orglogin ")))
                << ", passed on again " << server.countLogLines(QRegularExpression(QStringLiteral("passed on again")))
                << ", sessions replaced " << server.countLogLines(QRegularExpression(QStringLiteral("^replace session=")))
                << Qt::endl;
            return false;
        }
        sent += burst;
    }
    if (!waitForCount(received, before + count)) {
        out << "the backlog did not arrive: " << received() - before << " of " << count << Qt::endl;
        return false;
    }
    const qint64 firstPassMs = clock.elapsed();
    const QPair<double, double> memoryAfterFirst = memoryMb(receiverPid);
    const QRegularExpression logins(QStringLiteral("^orglogin ekid=1000[12] result=0"));
    const int loginsBefore = server.countLogLines(logins);
    const QRegularExpression passedAgain(QStringLiteral("^unconfirmed=(\\d+) of session=\\d+ passed on again"));
    const int passedAgainBefore = server.countLogLines(passedAgain);
    clock.restart();
    server.control(QStringLiteral("drop"));
    // A log-in again follows a countdown, and the stand-in builds the whole backlog for it.
    const int loginWaitMs = qMax(kWaitMs, count / 2);
    if (!server.waitForLog(logins, loginsBefore + 2, loginWaitMs)
        || !server.waitForLog(passedAgain, passedAgainBefore + 1, loginWaitMs)) {
        out << "the peers did not log in again" << Qt::endl;
        return false;
    }
    // A message behind the backlog: once it is there, the backlog was read.
    const int behind = received() + 1;
    if (!OrgSteps::callFails(sender, QStringLiteral("PeerMessages.sendBurst"),
            { double(kReceiver), 1, QStringLiteral("behind"), 0 })
             .isEmpty()
        || !waitForCount(received, behind)) {
        out << "the message behind the backlog did not arrive" << Qt::endl;
        return false;
    }
    const qint64 repeatMs = clock.elapsed();
    const QPair<double, double> memoryAfterRepeat = memoryMb(receiverPid);
    server.control(QStringLiteral("org-silence 18 off"));
    QString passedAgainCount;
    for (const QString &line : server.logLines()) {
        const QRegularExpressionMatch match = passedAgain.match(line);
        if (match.hasMatch())
            passedAgainCount = match.captured(1);
    }
    const int duplicates = repeats() - duplicatesBefore;
    const int resent = server.countLogLines(again) - againBefore;
    out << count << " messages acknowledged, receipts lost, " << passedAgainCount
        << " passed on again after a drop: handed on twice: " << duplicates << " (" << perThousand(duplicates, count)
        << " per 1,000), copies sent again: " << resent << "; first pass " << firstPassMs << " ms, the repeat read in "
        << repeatMs << " ms" << Qt::endl;
    out << "  the receiver's resident memory: " << memoryBefore.first << " MB before, " << memoryAfterFirst.first
        << " MB after the first pass, " << memoryAfterRepeat.first << " MB after the repeat; its peak "
        << memoryAfterRepeat.second << " MB" << Qt::endl;
    return true;
}

// The bytes the library's memory of received messages takes for each of count messages (its
// entries and table, as the allocator counts them).
void memoryPerMessage(int count, QTextStream &out)
{
    const size_t before = mallinfo2().uordblks;
    {
        EKSDK_NAMESPACE::EkRecentMessages<quint32> memory(EKSDK_NAMESPACE::EkMessagePrivate::RememberedMs);
        for (int i = 0; i < count; ++i)
            memory.insert({ kReceiver, QUuid::createUuid() }, 1);
        const size_t after = mallinfo2().uordblks;
        out << "memory of " << count << " received messages: "
            << QString::number(double(after - before) / (1024 * 1024), 'f', 1) << " MiB ("
            << (after - before) / size_t(count) << " bytes each)" << Qt::endl;
    }
    // The same count spread evenly over a day, as a client that handles them over a working day.
    qint64 now = 0;
    const qint64 stepMs = EKSDK_NAMESPACE::EkMessagePrivate::RememberedMs / count;
    const size_t dayBefore = mallinfo2().uordblks;
    size_t largest = 0;
    {
        EKSDK_NAMESPACE::EkRecentMessages<quint32> memory(
            EKSDK_NAMESPACE::EkMessagePrivate::RememberedMs, [&now] { return now; });
        for (int i = 0; i < count; ++i) {
            memory.insert({ kReceiver, QUuid::createUuid() }, 1);
            now += stepMs;
            largest = qMax(largest, mallinfo2().uordblks - dayBefore);
        }
        out << "memory of " << count << " received messages over a day: "
            << QString::number(double(mallinfo2().uordblks - dayBefore) / (1024 * 1024), 'f', 1) << " MiB at its end, "
            << QString::number(double(largest) / (1024 * 1024), 'f', 1) << " MiB at most (" << largest / size_t(count)
            << " bytes a message)" << Qt::endl;
    }
}

// A stand-in and two peers logged in at real timings, every message acknowledged by its receiver.
bool startPeers(Harness &harness, int peers, QTextStream &out)
{
    PeerOptions options;
    options.timingScale = 1.0; // real timings: a resend only after 5 s
    if (!harness.server().start({ QStringLiteral("--seed-password"), kPassword }, 1.0)) {
        out << "cannot start: " << harness.server().errorText() << Qt::endl;
        return false;
    }
    for (int i = 0; i < peers; ++i) {
        if (!harness.addPeer(options)) {
            out << "cannot start: " << harness.errorText() << Qt::endl;
            return false;
        }
        if (OrgSteps::logIn(harness.peer(i), kUserNumbers.at(i), kPassword).value(QStringLiteral("result")).toInt(-1)
            != 0) {
            out << "log-in of " << kUserNumbers.at(i) << " refused" << Qt::endl;
            return false;
        }
    }
    // Every message is acknowledged: what the stand-in passes on again at a new connection is a
    // repeat of a message the receiver has.
    for (int i = 0; i < peers; ++i) {
        if (!OrgSteps::callFails(harness.peer(i), QStringLiteral("PeerMessages.setAutoReceipt"), { true }).isEmpty())
            return false;
    }
    return true;
}

// "backlog N...": each backlog alone, with a stand-in and peers of its own.
int backlogsAlone(const QStringList &counts, QTextStream &out)
{
    for (const QString &text : counts) {
        const int count = text.toInt();
        if (count <= 0) {
            out << "not a count: " << text << Qt::endl;
            return 1;
        }
        memoryPerMessage(count, out);
        Harness harness;
        if (!startPeers(harness, 2, out) || !backlog(harness, count, out))
            return 1;
        harness.stop();
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("backlog"))
        return backlogsAlone(arguments.mid(1), out);
    if (arguments.value(0) == QLatin1String("memory")) {
        for (const QString &count : arguments.mid(1))
            memoryPerMessage(qMax(1, count.toInt()), out);
        return 0;
    }

    Harness harness;
    if (!startPeers(harness, kRingPeers, out))
        return 1;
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
    const int argument = arguments.value(0).toInt();
    const int ringCount = argument > 0 ? argument : kRingBurst;
    if (!ring(harness, ringCount, false, out) || !ring(harness, ringCount, true, out)
        || !backlog(harness, kBacklog, out))
        return 1;
    harness.stop();
    return 0;
}

// 1,000 chat messages sent at once by a library client to the program's user, from the first send
// until the program has stored all of them and its conversation list shows the newest with all of
// them unread: the widget interface's controllers (ekvo-programpeer) and the QML interface
// (ekvo-qmlpeer, needs a display), beside the same burst between two library clients
// (bench_messages' figure) measured in the same round, and the CPU time the program's main (GUI)
// thread spent meanwhile. Min / median / max of the rounds.
// `bench_programburst [programpeer qmlpeer]` runs other builds of the two programs.
// `bench_programburst ring [count [programpeer]]` runs instead four programs (the widget
// interface's controllers) at real timings, each sending count texts (6,000 by default) at once
// to the next through its chat controller while storing and acknowledging what it gets: first
// send to last arrival, the copies the stand-in got again (senders' resends), the messages handed
// on twice, the sessions made anew, and what each sender's records end in. RING_TARGETS=3 spreads
// each program's count texts over the three others (one in turn to each), 1 (the default) sends
// them all to the next.
// `bench_programburst memory [count [programpeer]]` has one library client send count texts
// (100,000 by default) to the widget program in bursts of 10,000 and prints the program's resident
// memory after each.
#include "ektest.h"
#include "harness.h"
#include "orgsteps.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QRegularExpression>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <sys/resource.h>
#include <functional>

namespace {

const QString kPassword = QStringLiteral("bench-seed");
const int kBurst = 1000;
const int kRounds = 3;
const int kWaitMs = 300000;
const double kLibraryEkid = 10003;
const QString kSenderName = QStringLiteral("张伟");

QJsonObject summaryOf(PeerProcess &peer)
{
    return peer.invoke(QStringLiteral("PeerMessages.summary")).result.toObject();
}

int receivedCount(PeerProcess &peer)
{
    return summaryOf(peer).value(QStringLiteral("received")).toObject().size();
}

double burstStartedMs(PeerProcess &sender)
{
    return summaryOf(sender).value(QStringLiteral("burstStartedMs")).toDouble();
}

bool sendBurst(PeerProcess &sender, double to, const QString &prefix)
{
    return OrgSteps::callFails(sender, QStringLiteral("PeerMessages.sendBurst"), { to, kBurst, prefix, 0 }).isEmpty();
}

// Same burst between two library clients: first send to last arrival; -1 when not all arrived.
qint64 libraryBurst(PeerProcess &sender, PeerProcess &receiver, const QString &prefix)
{
    const int before = receivedCount(receiver);
    if (!sendBurst(sender, kLibraryEkid, prefix)
        || !EkTest::waitUntil([&] { return receivedCount(receiver) >= before + kBurst; }, kWaitMs))
        return -1;
    return qint64(summaryOf(receiver).value(QStringLiteral("lastReceivedMs")).toDouble() - burstStartedMs(sender));
}

// This process's CPU time so far, user and system.
qint64 ownCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// CPU time of a process's main thread so far (Linux scheduler statistics); -1 when unknown.
qint64 mainThreadCpuNs(PeerProcess &peer)
{
    const qint64 pid = peer.process().processId();
    QFile stat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 ns = stat.readAll().split(' ').value(0).toLongLong(&ok);
    return ok ? ns : -1;
}

// A program under test: how it is reached and how it says what it holds.
struct Program
{
    PeerProcess *peer = nullptr;
    double ekid = 0;
    QString receivedSignal;
    QString conversationsCall;
    std::function<int()> storedFromSender;
    int seenLines = 0;
    int received = 0;
    QList<qint64> cpuMs = {};

    // Counts the per-message lines written since the last look.
    int receivedSoFar()
    {
        const QList<QJsonObject> lines = peer->lines();
        for (; seenLines < lines.size(); ++seenLines) {
            if (lines.at(seenLines).value(QStringLiteral("signal")).toString() == receivedSignal)
                ++received;
        }
        return received;
    }

    // The sender's row of the conversation list shows that text and that many unread, and the
    // unread list agrees.
    bool shows(const QString &newest, int unread)
    {
        const QJsonObject lists = peer->invoke(conversationsCall).result.toObject();
        for (const char *list : { "entries", "unreadEntries" }) {
            bool found = false;
            for (const QJsonValue &row : lists.value(QLatin1String(list)).toArray()) {
                const QJsonObject entry = row.toObject();
                found = found
                    || (entry.value(QStringLiteral("caption")).toString() == kSenderName
                        && entry.value(QStringLiteral("content")).toString() == newest
                        && entry.value(QStringLiteral("unread")).toInt() == unread);
            }
            if (!found)
                return false;
        }
        return true;
    }
};

// Milliseconds from the first send until all are stored and shown; -1 when that did not come.
qint64 programBurst(PeerProcess &sender, Program &program, const QString &prefix, int expectedTotal)
{
    const int before = program.receivedSoFar();
    const qint64 cpuBefore = mainThreadCpuNs(*program.peer);
    if (!sendBurst(sender, program.ekid, prefix)
        || !EkTest::waitUntil([&] { return program.receivedSoFar() >= before + kBurst; }, kWaitMs))
        return -1;
    const QString newest = QStringLiteral("%1 %2").arg(prefix).arg(kBurst);
    if (!EkTest::waitUntil(
            [&] { return program.storedFromSender() == expectedTotal && program.shows(newest, expectedTotal); },
            kWaitMs))
        return -1;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() - qint64(burstStartedMs(sender));
    program.cpuMs << (mainThreadCpuNs(*program.peer) - cpuBefore) / 1000000;
    return ms;
}

QString spread(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2 / %3 ms").arg(values.first()).arg(values.at(values.size() / 2)).arg(values.last());
}

bool logInLibraryPeer(Harness &harness, const QString &userNo)
{
    PeerOptions options;
    options.timingScale = 1.0;
    return harness.addPeer(options)
        && OrgSteps::logIn(harness.peer(harness.peerCount() - 1), userNo, kPassword)
                .value(QStringLiteral("result"))
                .toInt(-1)
            == 0;
}

PeerProcess *logInWidgetProgram(Harness &harness, const QString &program, const QString &user = QStringLiteral("wangfang"))
{
    PeerOptions options;
    options.program = program;
    options.timingScale = 1.0;
    PeerProcess *peer = harness.addPeer(options);
    if (!peer
        || !peer->invoke(QStringLiteral("Program.logIn"),
                    { harness.server().loginPort(), harness.server().port(QStringLiteral("file")),
                        user, kPassword })
                .answered)
        return nullptr;
    const auto answer = peer->waitForSignal(QStringLiteral("OrgArchController.loginOrgResult"), {}, 60000);
    return answer && OrgSteps::firstObject(answer).value(QStringLiteral("result")).toInt(-1) == 0 ? peer : nullptr;
}

PeerProcess *logInQmlProgram(Harness &harness, const QString &program)
{
    PeerOptions options;
    options.program = program;
    options.timingScale = 1.0;
    options.extraArguments = QStringList { QStringLiteral("-platform"), QStringLiteral("xcb") };
    PeerProcess *peer = harness.addPeer(options);
    if (!peer
        || !EkTest::waitUntil(
            [&] {
                return peer->invoke(QStringLiteral("Quick.logIn"),
                               { harness.server().loginPort(), harness.server().port(QStringLiteral("http")),
                                   QStringLiteral("13800010004@1001"), kPassword })
                    .ok();
            },
            60000))
        return nullptr;
    const auto answer = peer->waitForSignal(QStringLiteral("OrgArchController.loginOrgResult"), {}, 60000);
    return answer && OrgSteps::firstObject(answer).value(QStringLiteral("result")).toInt(-1) == 0 ? peer : nullptr;
}

int programCount(PeerProcess &peer, const QString &call, const QJsonArray &args)
{
    const PeerReply reply = peer.invoke(call, args);
    if (!reply.ok())
        return -1;
    // Program.sql answers rows of texts, Database.count a number.
    return reply.result.isArray() ? reply.result.toArray().at(0).toArray().at(0).toString().toInt()
                                  : reply.result.toInt();
}

const int kRingPrograms = 4;
const int kRingBurst = 6000;
// Each program stores its own burst before it reads what arrives: minutes for 6,000.
const int kRingQuietMs = 1200000;
const QStringList kRingUsers
    = { QStringLiteral("zhangwei"), QStringLiteral("wangfang"), QStringLiteral("lina"), QStringLiteral("liuyang") };

// How many of the others each member of the ring writes to, from RING_TARGETS.
int ringTargets()
{
    return qBound(1, qEnvironmentVariableIntValue("RING_TARGETS"), kRingPrograms - 1);
}

// The account number of member i's t-th target, and how many of count texts go to it.
double ringTarget(int i, int t)
{
    return 10001 + (i + 1 + t) % kRingPrograms;
}

int ringShare(int count, int t)
{
    return count / ringTargets() + (t < count % ringTargets() ? 1 : 0);
}

// The messages a program handed its chat controller, arrivals per uuid: counted from the lines
// that came since the last look, so that waiting costs the bench little while it shares the cores.
struct Arrivals
{
    PeerProcess *program = nullptr;
    int seenLines = 0;
    QHash<QString, int> perUuid;

    int distinct()
    {
        const QList<QJsonObject> lines = program->lines();
        for (; seenLines < lines.size(); ++seenLines) {
            const QJsonObject &line = lines.at(seenLines);
            if (line.value(QStringLiteral("signal")).toString() == QLatin1String("Program.received"))
                ++perUuid[line.value(QStringLiteral("args")).toArray().at(0).toString()];
        }
        return perUuid.size();
    }
};

// Asks done every intervalMs until it holds or timeoutMs passed: for what costs a call to ask.
bool pollUntil(const std::function<bool()> &done, int timeoutMs, int intervalMs = 20)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop wait;
        QTimer::singleShot(intervalMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return true;
}

// Distinct messages a library client received, without the whole summary.
int receivedTally(PeerProcess &peer)
{
    return peer.invoke(QStringLiteral("PeerMessages.tally"), { 0 }).result.toObject().value(QStringLiteral("received")).toInt();
}

// The program's sent records by state ("state:count ...").
QString sentStates(PeerProcess &program)
{
    QStringList states;
    const PeerReply reply = program.invoke(QStringLiteral("Program.sql"),
        { QStringLiteral("select msgstate, count(*) from msgrecord where send = 1 group by msgstate") });
    for (const QJsonValue &row : reply.result.toArray())
        states << row.toArray().at(0).toString() + QLatin1Char(':') + row.toArray().at(1).toString();
    return states.join(QLatin1Char(' '));
}

// Four library clients in the same ring, each answering what it gets with its receipt, as
// bench_messages does: first send to last arrival, -1 when not all arrived. The clients end
// before the programs log in with the same accounts.
qint64 libraryRing(Harness &harness, int count, QTextStream &out)
{
    QList<PeerProcess *> peers;
    for (int i = 0; i < kRingPrograms; ++i) {
        if (!logInLibraryPeer(harness, kRingUsers.at(i))) {
            out << "library client " << i << " did not log in" << Qt::endl;
            return -1;
        }
        peers << &harness.peer(harness.peerCount() - 1);
        if (!OrgSteps::callFails(*peers.last(), QStringLiteral("PeerMessages.setAutoReceipt"), { true }).isEmpty())
            return -1;
    }
    for (int i = 0; i < kRingPrograms; ++i) {
        for (int t = 0; t < ringTargets(); ++t) {
            if (!OrgSteps::callFails(*peers.at(i), QStringLiteral("PeerMessages.sendBurst"),
                    { ringTarget(i, t), ringShare(count, t), QStringLiteral("library ring %1-%2").arg(i).arg(t), 0 })
                     .isEmpty())
                return -1;
        }
    }
    double started = 0;
    double arrived = 0;
    // Each member gets count texts whatever the targets: from the one before it, or a share from
    // each of the others.
    for (int i = 0; i < kRingPrograms; ++i) {
        PeerProcess &receiver = *peers.at((i + 1) % kRingPrograms);
        if (!pollUntil([&] { return receivedTally(receiver) >= count; }, kWaitMs))
            return -1;
        const double sentAt = burstStartedMs(*peers.at(i));
        started = i == 0 ? sentAt : qMin(started, sentAt);
        arrived = qMax(arrived, summaryOf(receiver).value(QStringLiteral("lastReceivedMs")).toDouble());
    }
    for (PeerProcess *peer : qAsConst(peers))
        peer->stop();
    return qint64(arrived - started);
}

int ring(Harness &harness, int count, const QString &programPath, QTextStream &out)
{
    const qint64 libraryMs = libraryRing(harness, count, out);
    if (libraryMs < 0) {
        out << "the library clients' ring did not end" << Qt::endl;
        return 1;
    }
    QList<PeerProcess *> programs;
    for (int i = 0; i < kRingPrograms; ++i) {
        PeerProcess *peer = logInWidgetProgram(harness, programPath, kRingUsers.at(i));
        if (!peer) {
            out << "program " << i << " did not log in" << Qt::endl;
            return 1;
        }
        programs << peer;
    }
    const QRegularExpression again(QStringLiteral("^organisation message .* again"));
    const QRegularExpression relogin(QStringLiteral("^replace session="));
    const QRegularExpression passedAgain(QStringLiteral("^unconfirmed=\\d+ of session=\\d+ passed on again"));
    QList<qint64> cpuBefore;
    for (PeerProcess *program : qAsConst(programs))
        cpuBefore << mainThreadCpuNs(*program);
    const qint64 benchCpuBefore = ownCpuMs();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kRingPrograms; ++i) {
        for (int t = 0; t < ringTargets(); ++t) {
            if (!programs.at(i)->invoke(QStringLiteral("Program.sendBurst"),
                    { ringTarget(i, t), ringShare(count, t), QStringLiteral("ring %1-%2").arg(i).arg(t) }).ok()) {
                out << "program " << i << " did not send" << Qt::endl;
                return 1;
            }
        }
    }
    // Each program stores what it sends before it reads what arrives: the wait ends when nothing
    // more arrived for kRingQuietMs, not after a fixed time.
    QList<Arrivals> arrivals;
    for (PeerProcess *program : qAsConst(programs))
        arrivals.append({ program, 0, {} });
    for (Arrivals &at : arrivals) {
        for (int arrived = -1; at.distinct() < count && at.distinct() > arrived;) {
            arrived = at.distinct();
            EkTest::waitUntil([&] { return at.distinct() > arrived; }, kRingQuietMs);
        }
        if (at.distinct() < count) {
            out << "messages did not all arrive: " << at.distinct() << " of " << count << Qt::endl;
            return 1;
        }
    }
    const qint64 arrivedMs = clock.elapsed();
    const qint64 benchCpuMs = ownCpuMs() - benchCpuBefore;
    QList<qint64> cpuMs;
    for (int i = 0; i < kRingPrograms; ++i)
        cpuMs << (mainThreadCpuNs(*programs.at(i)) - cpuBefore.at(i)) / 1000000;
    // The senders' records leave 0 (sending) with the service's receipt.
    for (PeerProcess *program : qAsConst(programs)) {
        pollUntil(
            [&] {
                const QString states = sentStates(*program);
                return !states.isEmpty() && !states.contains(QRegularExpression(QStringLiteral("(^| )0:")));
            },
            kWaitMs, 100);
    }
    const int total = kRingPrograms * count;
    int twice = 0;
    for (Arrivals &at : arrivals) {
        at.distinct();
        for (int times : qAsConst(at.perUuid))
            twice += times - 1;
    }
    const int resent = harness.server().countLogLines(again);
    out << "each to " << ringTargets() << " of the others" << Qt::endl;
    out << kRingPrograms << " library clients x " << count << " texts, first send to last arrival: " << libraryMs
        << " ms (" << qint64(total) * 1000 / qMax<qint64>(1, libraryMs) << " messages/s)" << Qt::endl;
    out << kRingPrograms << " programs x " << count << " texts, first send to last arrival: " << arrivedMs << " ms ("
        << qint64(total) * 1000 / qMax<qint64>(1, arrivedMs) << " messages/s), "
        << QString::number(double(arrivedMs) / qMax<qint64>(1, libraryMs), 'f', 2) << " x the library clients, "
        << QString::number(1000.0 * double(arrivedMs) / total, 'f', 1) << " us per message" << Qt::endl;
    out << "  main thread CPU of each program until the last arrival: " << spread(cpuMs) << ", per text sent or "
        << "received " << QString::number(1000.0 * double(*std::max_element(cpuMs.begin(), cpuMs.end())) / (2 * count), 'f', 1)
        << " us at most" << Qt::endl;
    out << "  the bench's own CPU meanwhile: " << benchCpuMs << " ms ("
        << QString::number(100.0 * double(benchCpuMs) / (2.0 * qMax<qint64>(1, arrivedMs)), 'f', 1)
        << " % of two cores)" << Qt::endl;
    out << "  copies the stand-in got again: " << resent << " (" << QString::number(double(resent) / total, 'f', 3)
        << " per message), handed on twice: " << twice << " (" << QString::number(double(twice) / total, 'f', 3)
        << " per message)" << Qt::endl;
    out << "  sessions replaced: " << harness.server().countLogLines(relogin)
        << ", unconfirmed passed on again: " << harness.server().countLogLines(passedAgain) << " times" << Qt::endl;
    for (int i = 0; i < kRingPrograms; ++i)
        out << "  program " << i << " sent records by state: " << sentStates(*programs.at(i)) << Qt::endl;
    harness.stop();
    return 0;
}

// Resident memory of a process in KiB (Linux); -1 when unknown.
qint64 residentKiB(PeerProcess &peer)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(peer.process().processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// One library client sends count texts to the widget program in bursts of 10,000, each stored
// before the next goes: the program's resident memory before and after each burst.
int memory(Harness &harness, int count, const QString &programPath, QTextStream &out)
{
    const int burst = 10000;
    if (!logInLibraryPeer(harness, QStringLiteral("zhangwei"))) {
        out << "the library client did not log in" << Qt::endl;
        return 1;
    }
    PeerProcess &sender = harness.peer(0);
    PeerProcess *program = logInWidgetProgram(harness, programPath);
    if (!program) {
        out << "the program did not log in" << Qt::endl;
        return 1;
    }
    const auto stored = [&] {
        return programCount(*program, QStringLiteral("Program.sql"),
            { QStringLiteral("select count(*) from msgrecord where ekid = '10001'") });
    };
    const qint64 before = residentKiB(*program);
    out << "program resident before: " << before << " KiB" << Qt::endl;
    for (int sent = 0; sent < count; sent += burst) {
        const int size = qMin(burst, count - sent);
        if (!OrgSteps::callFails(sender, QStringLiteral("PeerMessages.sendBurst"),
                { 10002, size, QStringLiteral("memory %1").arg(sent), 0 }).isEmpty()) {
            out << "the client did not send" << Qt::endl;
            return 1;
        }
        // Asked between looks, not from within a wait's events: each look is a call to the program.
        for (int seen = -1, now = stored(); now < sent + size && now > seen; now = stored()) {
            seen = now;
            pollUntil([&] { return stored() > seen; }, kRingQuietMs, 200);
        }
        if (stored() < sent + size) {
            out << "texts did not all arrive: " << stored() << " of " << sent + size << Qt::endl;
            return 1;
        }
        const qint64 now = residentKiB(*program);
        out << sent + size << " texts: " << now << " KiB, " << QString::number(1024.0 * double(now - before) / (sent + size), 'f', 0)
            << " bytes a text" << Qt::endl;
    }
    harness.stop();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());

    Harness harness;
    if (!harness.server().start({ QStringLiteral("--seed-password"), kPassword }, 1.0)) {
        out << "cannot start: " << harness.server().errorText() << Qt::endl;
        return 1;
    }
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("ring")) {
        const int count = arguments.value(2).toInt();
        return ring(harness, count > 0 ? count : kRingBurst,
            arguments.size() > 3 ? arguments.at(3) : QStringLiteral(EKVO_PROGRAMPEER), out);
    }
    if (arguments.value(1) == QLatin1String("memory")) {
        const int count = arguments.value(2).toInt();
        return memory(harness, count > 0 ? count : 100000,
            arguments.size() > 3 ? arguments.at(3) : QStringLiteral(EKVO_PROGRAMPEER), out);
    }
    if (!logInLibraryPeer(harness, QStringLiteral("zhangwei")) || !logInLibraryPeer(harness, QStringLiteral("lina"))) {
        out << "library clients did not log in: " << harness.errorText() << Qt::endl;
        return 1;
    }
    PeerProcess &sender = harness.peer(0);
    PeerProcess &libraryReceiver = harness.peer(1);
    const QString widgetProgram = arguments.size() > 2 ? arguments.at(1) : QStringLiteral(EKVO_PROGRAMPEER);
    const QString qmlProgram = arguments.size() > 2 ? arguments.at(2) : QStringLiteral(EKVO_QMLPEER);
    Program widget { logInWidgetProgram(harness, widgetProgram), 10002, QStringLiteral("Program.received"),
        QStringLiteral("Program.conversations"), {} };
    Program qml { logInQmlProgram(harness, qmlProgram), 10004, QStringLiteral("Quick.received"),
        QStringLiteral("Quick.conversations"), {} };
    if (!widget.peer || !qml.peer) {
        out << "a program did not log in (the QML one needs a display)" << Qt::endl;
        for (int i = 2; i < harness.peerCount(); ++i)
            harness.peer(i).dumpLog();
        return 1;
    }
    widget.storedFromSender = [&] {
        return programCount(*widget.peer, QStringLiteral("Program.sql"),
            { QStringLiteral("select count(*) from msgrecord where ekid = '10001'") });
    };
    qml.storedFromSender = [&] {
        return programCount(*qml.peer, QStringLiteral("Database.count"),
            { QStringLiteral("select count(*) from msgrecord where ekid = ?"), QJsonArray { QStringLiteral("10001") } });
    };

    QList<qint64> library;
    QList<qint64> widgetTimes;
    QList<qint64> qmlTimes;
    for (int round = 1; round <= kRounds; ++round) {
        library << libraryBurst(sender, libraryReceiver, QStringLiteral("lib%1").arg(round));
        widgetTimes << programBurst(sender, widget, QStringLiteral("widget%1").arg(round), round * kBurst);
        qmlTimes << programBurst(sender, qml, QStringLiteral("qml%1").arg(round), round * kBurst);
        if (library.last() < 0 || widgetTimes.last() < 0 || qmlTimes.last() < 0) {
            out << "round " << round << ": a burst did not arrive or was not shown" << Qt::endl;
            return 1;
        }
        out << "round " << round << ": library " << library.last() << " ms, widget " << widgetTimes.last()
            << " ms (main thread " << widget.cpuMs.last() << " ms CPU), QML " << qmlTimes.last() << " ms (main thread "
            << qml.cpuMs.last() << " ms CPU)" << Qt::endl;
    }
    out << kBurst << " messages, first send until stored and shown (min / median / max of " << kRounds << ")"
        << Qt::endl;
    out << "  between two library clients: " << spread(library) << Qt::endl;
    out << "  widget interface:            " << spread(widgetTimes) << Qt::endl;
    out << "  QML interface:               " << spread(qmlTimes) << Qt::endl;
    out << "main thread CPU meanwhile: widget " << spread(widget.cpuMs) << ", QML " << spread(qml.cpuMs) << Qt::endl;
    harness.stop();
    return 0;
}

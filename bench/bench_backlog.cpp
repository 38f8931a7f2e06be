// A backlog at log-in: while 王芳 is logged out, four colleagues (library clients) send her count
// texts each (2,000 by default); the stand-in keeps them and hands them over at her next log-in,
// in the real program (the interface asked for, its windows on an X server of its own, a process
// of its own). Once with no conversation before (the anchor), once with a conversation with each of
// the four already stored (the first opens on screen in the widget interface), alternately, three
// runs each. Printed per run: from the log-in answer until every text is stored, until every sender
// has its arrival receipt and until the program has done what the backlog made it do (its GUI
// thread idles: rows made, lists drawn), the program's main-thread CPU time, the longest wait of its GUI
// thread while the backlog came (from the first text stored to the last; and how many waits were
// over 100 ms; beside it the longest the GUI thread was busy, by its CPU time, in one wait: a wall
// wait on shared cores is partly the other processes'), and how long a receipt came at most after
// its text was stored (the stored count sampled every 20 ms in the program, the senders' receipts
// every ~100 ms).
// The anchor that no change of the program moves: the same backlog taken by a library client (the
// test peer) logged in as 王芳, which acknowledges each text as it comes and stores nothing, in the
// same run: from its log-in answer until it has every text and every sender his receipt.
// Usage: bench_backlog [count] [widget | qml] [runs]; BENCH_WAITS=1 also prints each wait (stderr).
#include "benchchild.h"
#include "benchprogram.h"
#include "benchsupport.h"
#include "devserverprocess.h"
#include "ektest.h"
#include "orgsteps.h"
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>

namespace {

const QString kOwn = QStringLiteral("10002"); // 王芳
const QStringList kSenders
    = { QStringLiteral("zhangwei"), QStringLiteral("lina"), QStringLiteral("liuyang"), QStringLiteral("user00001") };
const QStringList kSenderEkids
    = { QStringLiteral("10001"), QStringLiteral("10003"), QStringLiteral("10004"), QStringLiteral("20001") };
const int kEmployees = 200;
const int kWaitMs = 600000;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

using BenchChild::emitLine;

int storedFromSenders()
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare(QStringLiteral("select count(*) from msgrecord where loginekid = ?"));
    query.addBindValue(kOwn);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// One text from each sender stored before: the conversations she has.
bool seedConversations()
{
    QSqlQuery insert(CDatabase::getInstance()->connection());
    insert.prepare(QStringLiteral("insert into msgrecord(loginekid, msgtype, msgid, send, read, ekid, name, content, "
                                  "datetime, msgstate, orgid, nodesplay, category) values (?, 0, ?, 0, 1, ?, ?, ?, ?, 1, '1001', 0, 0)"));
    for (int i = 0; i < kSenderEkids.size(); ++i) {
        insert.addBindValue(kOwn);
        insert.addBindValue(QUuid::createUuid().toString());
        insert.addBindValue(kSenderEkids.at(i));
        insert.addBindValue(kSenders.at(i));
        insert.addBindValue(QStringLiteral("上次的消息"));
        insert.addBindValue(QDateTime::currentDateTime().addSecs(-3600 + i).toString(Qt::ISODateWithMs));
        if (!insert.exec())
            return false;
    }
    return true;
}

// The program's side, in a process of its own: started against the stand-in, it waits for "login"
// on its standard input, logs in, and reports the stored count as it grows and the waits of its
// GUI thread until "quit".
int runProgram(int argc, char *argv[])
{
    const bool widget = QLatin1String(argv[2]) == QLatin1String("widget");
    const bool existing = QLatin1String(argv[3]) == QLatin1String("existing");
    const quint16 loginPort = quint16(QString::fromLatin1(argv[4]).toUInt());
    const quint16 httpPort = quint16(QString::fromLatin1(argv[5]).toUInt());
    BenchProgram program;
    if (!program.start(argc, argv, widget, loginPort, httpPort))
        return 1;
    if (existing && !seedConversations())
        return 1;
    BenchChild::Commands commands;
    const QByteArray &command = commands.text();
    emitLine({ { "ready", true } });
    if (!QTest::qWaitFor([&] { return command.contains("login"); }, kWaitMs))
        return 1;
    const int before = storedFromSenders();
    // The GUI thread's waits of 20 ms or more, each with the moment it ended and its CPU time in it.
    QElapsedTimer gap;
    qint64 gapCpu = 0;
    QJsonArray waits;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 waited = gap.nsecsElapsed();
        const qint64 cpu = BenchSupport::threadCpuNs();
        gap.restart();
        if (waited >= 20000000)
            waits.append(QJsonArray { double(now()), double(waited) / 1e6, double(cpu - gapCpu) / 1e6 });
        gapCpu = cpu;
    });
    int lastStored = before;
    QTimer samples;
    QObject::connect(&samples, &QTimer::timeout, [&] {
        const int stored = storedFromSenders();
        if (stored != lastStored)
            emitLine({ { "stored", stored - before }, { "ms", double(now()) } });
        lastStored = stored;
    });
    QObject::connect(OrgArchController::getInstance(), &OrgArchController::loginOrgResult,
        [] { emitLine({ { "loggedIn", double(now()) } }); });
    const qint64 cpuBefore = BenchSupport::threadCpuNs();
    gapCpu = cpuBefore;
    gap.start();
    ticks.start(5);
    samples.start(20);
    if (!program.logIn(kEmployees, QStringLiteral("13800010002")))
        return 1;
    if (!QTest::qWaitFor([&] { return command.contains("quit"); }, kWaitMs))
        return 1;
    // What the backlog left to do (rows to make) is done once the GUI thread idles: 300 ms with
    // less than 10 ms of its time.
    samples.stop();
    qint64 settled = now();
    for (qint64 busySince = BenchSupport::threadCpuNs(); now() - settled < kWaitMs;) {
        QTest::qWait(300);
        const qint64 cpu = BenchSupport::threadCpuNs();
        if (cpu - busySince < 10000000)
            break;
        busySince = cpu;
        settled = now();
    }
    ticks.stop();
    // Each wait to find it in a profile: when it ended (ms since the epoch), its wall and CPU time.
    if (qEnvironmentVariableIsSet("BENCH_WAITS")) {
        for (const QJsonValue &wait : qAsConst(waits)) {
            const QJsonArray figures = wait.toArray();
            std::fprintf(stderr, "WAIT %s %.0f %.1f %.1f\n", existing ? "4" : "none", figures.at(0).toDouble(),
                figures.at(1).toDouble(), figures.at(2).toDouble());
        }
    }
    emitLine({ { "cpuMs", double(BenchSupport::threadCpuNs() - cpuBefore) / 1e6 }, { "waits", waits },
        { "settledMs", double(settled) }, { "rssMb", BenchProgram::rssMb() } });
    return 0;
}

struct Figures
{
    double storedMs = -1;
    double receiptsMs = -1;
    double settledMs = -1;
    double cpuMs = -1;
    double worstWaitMs = -1;
    double worstBusyMs = -1;
    int waitsOver100 = -1;
    double receiptLagMs = -1;
    double receiptSampleMs = -1;
};

// The senders' texts acknowledged by her client, all four together.
int receipts(const QList<PeerProcess *> &senders)
{
    int total = 0;
    for (PeerProcess *sender : senders) {
        total += sender->invoke(QStringLiteral("PeerMessages.tally"), { 1 }, kWaitMs)
                     .result.toObject()
                     .value(QStringLiteral("withStatus"))
                     .toInt();
    }
    return total;
}

// The longest time from a count of texts stored until as many receipts had come.
double receiptLag(const QList<QPair<qint64, int>> &stored, const QList<QPair<qint64, int>> &receipted)
{
    double worst = 0;
    for (const auto &[at, count] : receipted) {
        const auto reached = std::find_if(stored.begin(), stored.end(), [count = count](const QPair<qint64, int> &sample) {
            return sample.second >= count;
        });
        if (count > 0 && reached != stored.end())
            worst = qMax(worst, double(at - reached->first));
    }
    return worst;
}

// Calls sample every 100 ms at most until it returns true: the bench shares the cores with what it
// measures.
void sampleUntil(const std::function<bool()> &sample)
{
    QElapsedTimer sinceSample;
    EkTest::waitUntil(
        [&] {
            if (sinceSample.isValid() && sinceSample.elapsed() < 100)
                return false;
            sinceSample.start();
            return sample();
        },
        kWaitMs);
}

// The stand-in and the four senders, logged in, for one measurement.
struct Backlog
{
    DevServerProcess standIn;
    std::vector<std::unique_ptr<PeerProcess>> peers;
    QList<PeerProcess *> senders;

    // A peer process against the stand-in, not logged in; null when it did not start.
    PeerProcess *startPeer(const QString &user)
    {
        PeerOptions options;
        options.loginPort = standIn.loginPort();
        options.timingScale = 1.0;
        peers.push_back(std::make_unique<PeerProcess>(user));
        return peers.back()->start(options) ? peers.back().get() : nullptr;
    }

    bool start(QTextStream &out)
    {
        if (!standIn.start({ QStringLiteral("--employees"), QString::number(kEmployees), QStringLiteral("--seed-password"),
                               BenchProgram::password() },
                1.0, kWaitMs)) {
            out << "stand-in: " << standIn.errorText() << Qt::endl;
            return false;
        }
        for (const QString &user : kSenders) {
            PeerProcess *sender = startPeer(user);
            if (!sender
                || OrgSteps::logIn(*sender, user, BenchProgram::password()).value(QStringLiteral("result")).toInt(-1) != 0) {
                out << "sender " << user << " did not log in" << Qt::endl;
                return false;
            }
            senders << sender;
        }
        return true;
    }

    // Each sender sends count texts to 王芳, logged out; true once the stand-in keeps them all.
    bool keep(int count, QTextStream &out)
    {
        for (int i = 0; i < senders.size(); ++i) {
            if (!OrgSteps::callFails(*senders.at(i), QStringLiteral("PeerMessages.sendBurst"),
                    { kOwn.toDouble(), count, QStringLiteral("积压%1").arg(i), 0 })
                     .isEmpty())
                return false;
        }
        const QRegularExpression kept(QStringLiteral("^organisation message ekid=\\d+ to=10002 sessions=0 "));
        if (!EkTest::waitUntil([&] { return standIn.countLogLines(kept) >= count * senders.size(); }, kWaitMs)) {
            out << "the stand-in kept " << standIn.countLogLines(kept) << " texts" << Qt::endl;
            return false;
        }
        return true;
    }

    void stop()
    {
        for (PeerProcess *sender : qAsConst(senders))
            sender->stop();
        standIn.stop();
    }
};

// The anchor (see the top): the backlog taken by a library client logged in as 王芳.
Figures measurePeer(int count, QTextStream &out)
{
    Figures figures;
    Backlog backlog;
    PeerProcess *receiver = nullptr;
    if (!backlog.start(out) || !(receiver = backlog.startPeer(QStringLiteral("wangfang")))
        || !OrgSteps::callFails(*receiver, QStringLiteral("PeerMessages.setAutoReceipt"), { true }).isEmpty()
        || !backlog.keep(count, out))
        return figures;
    if (OrgSteps::logIn(*receiver, QStringLiteral("wangfang"), BenchProgram::password()).value(QStringLiteral("result")).toInt(-1) != 0) {
        out << "王芳's library client did not log in" << Qt::endl;
        return figures;
    }
    const qint64 loggedIn = now();
    const int total = count * backlog.senders.size();
    qint64 received = 0;
    qint64 receipted = 0;
    const auto allReceived = [&] {
        return receiver->invoke(QStringLiteral("PeerMessages.tally"), { 1 }, kWaitMs)
                   .result.toObject()
                   .value(QStringLiteral("received"))
                   .toInt()
            >= total;
    };
    sampleUntil([&] {
        if (received == 0 && allReceived())
            received = now();
        if (receipted == 0 && receipts(backlog.senders) >= total)
            receipted = now();
        return received > 0 && receipted > 0;
    });
    if (received == 0 || receipted == 0) {
        out << "the library client did not take the whole backlog" << Qt::endl;
        return figures;
    }
    figures.storedMs = double(received - loggedIn);
    figures.receiptsMs = double(receipted - loggedIn);
    receiver->stop();
    backlog.stop();
    return figures;
}

Figures measureOnce(const QString &interface, bool existing, int count, QTextStream &out)
{
    Figures figures;
    Backlog backlog;
    if (!backlog.start(out))
        return figures;
    DevServerProcess &standIn = backlog.standIn;
    const QList<PeerProcess *> senders = backlog.senders;
    BenchChild::Program child({ interface, existing ? QStringLiteral("existing") : QStringLiteral("new"),
        QString::number(standIn.loginPort()), QString::number(standIn.port(QStringLiteral("http"))) });
    QProcess &program = child.process();
    const QList<QJsonObject> &lines = child.lines();
    const auto has = [&](const char *key) {
        return std::any_of(lines.begin(), lines.end(), [key](const QJsonObject &line) { return line.contains(QLatin1String(key)); });
    };
    if (!EkTest::waitUntil([&] { return has("ready") || program.state() == QProcess::NotRunning; }, kWaitMs) || !has("ready")) {
        out << "the program did not start" << Qt::endl;
        return figures;
    }
    if (!backlog.keep(count, out))
        return figures;
    program.write("login\n");
    const int total = count * senders.size();
    QList<QPair<qint64, int>> receipted;
    QElapsedTimer sampling;
    sampling.start();
    sampleUntil([&] {
        receipted.append({ now(), receipts(senders) });
        return receipted.last().second >= total || program.state() == QProcess::NotRunning;
    });
    const double sampleMs = double(sampling.elapsed()) / qMax(1, receipted.size());
    program.write("quit\n");
    EkTest::waitUntil([&] { return has("cpuMs") || program.state() == QProcess::NotRunning; }, kWaitMs);
    program.waitForFinished(60000);
    qint64 loggedIn = 0;
    qint64 settled = 0;
    QJsonArray waits;
    QList<QPair<qint64, int>> stored;
    for (const QJsonObject &line : qAsConst(lines)) {
        if (line.contains(QLatin1String("loggedIn")))
            loggedIn = qint64(line.value(QLatin1String("loggedIn")).toDouble());
        if (line.contains(QLatin1String("stored")))
            stored.append({ qint64(line.value(QLatin1String("ms")).toDouble()), line.value(QLatin1String("stored")).toInt() });
        if (line.contains(QLatin1String("cpuMs"))) {
            figures.cpuMs = line.value(QLatin1String("cpuMs")).toDouble();
            waits = line.value(QLatin1String("waits")).toArray();
            settled = qint64(line.value(QLatin1String("settledMs")).toDouble());
        }
    }
    const auto all = std::find_if(stored.begin(), stored.end(), [total](const QPair<qint64, int> &sample) { return sample.second >= total; });
    const auto allReceipts = std::find_if(receipted.begin(), receipted.end(), [total](const QPair<qint64, int> &sample) { return sample.second >= total; });
    if (loggedIn == 0 || all == stored.end() || allReceipts == receipted.end()) {
        out << "not all stored or acknowledged: " << (stored.isEmpty() ? 0 : stored.last().second) << " stored, "
            << (receipted.isEmpty() ? 0 : receipted.last().second) << " receipts of " << total << Qt::endl;
        return Figures();
    }
    // The waits that ended while the backlog came: after its first text was stored, until the
    // program had done what it made it do.
    figures.worstWaitMs = 0;
    figures.worstBusyMs = 0;
    figures.waitsOver100 = 0;
    for (const QJsonValue &value : qAsConst(waits)) {
        const qint64 end = qint64(value.toArray().at(0).toDouble());
        const double ms = value.toArray().at(1).toDouble();
        if (end <= stored.first().first || end > qMax(all->first, settled))
            continue;
        figures.worstWaitMs = qMax(figures.worstWaitMs, ms);
        figures.worstBusyMs = qMax(figures.worstBusyMs, value.toArray().at(2).toDouble());
        figures.waitsOver100 += ms > 100 ? 1 : 0;
    }
    figures.storedMs = double(all->first - loggedIn);
    figures.settledMs = double(qMax(all->first, settled) - loggedIn);
    figures.receiptsMs = double(allReceipts->first - loggedIn);
    figures.receiptLagMs = receiptLag(stored, receipted);
    figures.receiptSampleMs = sampleMs;
    backlog.stop();
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 5 && QLatin1String(argv[1]) == QLatin1String("program"))
        return runProgram(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    BenchSupport::useTemporaryHome(home.path());
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    const int count = BenchSupport::intArgument(argc, argv, 1, 2000);
    const QString interface = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("widget");
    const int runs = BenchSupport::intArgument(argc, argv, 3, 3);
    out << kSenders.size() << " senders x " << count << " texts kept while 王芳 is logged out, " << interface
        << " interface; from the log-in answer\n"
        << "| run | conversations before | all stored, ms | all receipts, ms | x no conversation | all done, ms | x no "
           "conversation | main thread CPU, ms | longest GUI wait on the way, ms | its CPU in one wait, at most, ms | waits over 100 ms | a receipt after its "
           "text, at most, ms (receipts sampled every) |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    out.flush();
    bool measured = true;
    QList<QPair<Figures, QPair<double, double>>> anchors;
    for (int run = 1; run <= runs; ++run) {
        const Figures peer = measurePeer(count, out);
        const Figures anchor = measureOnce(interface, false, count, out);
        const Figures backlog = measureOnce(interface, true, count, out);
        anchors.append({ peer, { anchor.storedMs, backlog.storedMs } });
        measured = measured && peer.storedMs >= 0;
        for (const auto &[figures, label] : { qMakePair(anchor, QStringLiteral("none")), qMakePair(backlog, QStringLiteral("4")) }) {
            out << "| " << run << " | " << label << " | " << figures.storedMs << " | " << figures.receiptsMs << " | "
                << QString::number(figures.storedMs / qMax(1.0, anchor.storedMs), 'f', 2) << " | " << figures.settledMs
                << " | " << QString::number(figures.settledMs / qMax(1.0, anchor.settledMs), 'f', 2) << " | "
                << QString::number(figures.cpuMs, 'f', 0) << " | " << QString::number(figures.worstWaitMs, 'f', 1)
                << " | " << QString::number(figures.worstBusyMs, 'f', 1) << " | " << figures.waitsOver100 << " | " << figures.receiptLagMs << " (" << QString::number(figures.receiptSampleMs, 'f', 0)
                << " ms) |\n";
            measured = measured && figures.storedMs >= 0;
        }
        out.flush();
    }
    out << "\nThe anchor: the same backlog taken by a library client logged in as 王芳, same runs\n"
        << "| run | all received, ms | all receipts, ms | no conversation, stored / received | 4 conversations, stored / received |\n"
        << "|---|---|---|---|---|\n";
    for (int run = 0; run < anchors.size(); ++run) {
        const Figures &peer = anchors.at(run).first;
        const double received = qMax(1.0, peer.storedMs);
        out << "| " << run + 1 << " | " << peer.storedMs << " | " << peer.receiptsMs << " | "
            << QString::number(anchors.at(run).second.first / received, 'f', 2) << " | "
            << QString::number(anchors.at(run).second.second / received, 'f', 2) << " |\n";
    }
    return measured ? 0 : 1;
}

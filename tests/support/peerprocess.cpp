/*
 * Runs a test peer as a child process and talks to it in JSON lines. Calls are written to its
 * standard input with a rising id; readOutput() files each object that comes back in m_lines, with
 * a flag at the same index in m_taken. Replies are then found by id and signals by name, and a
 * signal handed to one wait is flagged so that the next wait skips it. Output is read in a slot,
 * so the waits have to let events run. start() comes before any call, and the destructor stops a
 * peer that still runs.
 */
#include "peerprocess.h"

#include "testscene.h"

#include "ektest.h"

#include <QDir>
#include <QJsonDocument>

QString PeerReply::describe() const
{
    if (!answered)
        return QStringLiteral("no answer");
    if (!error.isEmpty())
        return QStringLiteral("error: ") + error;
    // A JSON document needs an array or object at the top, so the result is wrapped in an array: 5
    // reads "result: [5]".
    return QStringLiteral("result: ")
        + QString::fromUtf8(QJsonDocument(QJsonArray { result }).toJson(QJsonDocument::Compact));
}

PeerProcess::PeerProcess(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PeerProcess::readOutput);
    // The raw bytes are kept and decoded only in log(), so a character split between two reads
    // comes out whole.
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] { m_log += m_process.readAllStandardError(); });
    EkTest::addScenePart(this, { QStringLiteral("peer ") + name, [this] { return sceneText(); }, {} });
}

PeerProcess::~PeerProcess()
{
    // The registered part calls sceneText() on this object, so it has to go before the members do.
    EkTest::forgetSceneParts(this);
    if (isRunning())
        stop();
}

QString PeerProcess::sceneText() const
{
    QStringList lines;
    // With 40 lines mid(25) keeps the last 15; with 3 lines the start is held at 0 and all are
    // shown.
    for (const QJsonObject &line : m_lines.mid(qMax(0, m_lines.size() - 15)))
        lines << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)).left(300);
    const QString programLog
        = m_home.isEmpty() ? QString() : EkTest::lastLinesOfFile(m_home + QStringLiteral("/Documents/Ekvo Enterprise/log/eksdk.log"), 15);
    return QStringLiteral("%1, last lines out:\n%2\nstderr:\n%3%4")
        .arg(isRunning() ? QStringLiteral("running") : QStringLiteral("ended"), lines.join(QLatin1Char('\n')),
            EkTest::lastLines(log().split(QLatin1Char('\n'), Qt::SkipEmptyParts), 25),
            programLog.isEmpty() ? QString() : QStringLiteral("\nits log:\n") + programLog);
}

bool PeerProcess::start(const PeerOptions &options, int timeoutMs)
{
    m_home = options.home;
    if (m_home.isEmpty()) {
        // The directory is removed with this object, or when another start without a home replaces
        // it. To start again on the same data, pass home() in the options.
        m_ownHome = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ekvo-peer-XXXXXX"));
        if (qEnvironmentVariableIsSet("EKVO_KEEP_TEST_HOME"))
            m_ownHome->setAutoRemove(false);
        m_home = m_ownHome->path();
    }

    QProcessEnvironment environment = EkTest::childEnvironment(m_home);
    environment.insert(QStringLiteral("EKVO_TIMING_SCALE"), QString::number(options.timingScale));
    QStringList arguments = { QStringLiteral("--login-host"), options.loginHost };
    if (options.loginPort != 0)
        arguments += { QStringLiteral("--login-port"), QString::number(options.loginPort) };
    arguments += options.extraArguments;

    m_process.setProcessEnvironment(environment);
    m_process.start(options.program.isEmpty() ? QStringLiteral(EKVO_TESTPEER_PROGRAM) : options.program, arguments);
    // Starting is asynchronous. A program that cannot be run leaves the Starting state too, which
    // ends the wait early; the check below then tells the two cases apart.
    EkTest::waitUntil([this] { return m_process.state() != QProcess::Starting; }, timeoutMs);
    if (m_process.state() != QProcess::Running) {
        m_error = QStringLiteral("%1 did not start: %2").arg(m_name, m_process.errorString());
        return false;
    }
    return true;
}

int PeerProcess::call(const QString &method, const QJsonArray &args)
{
    const int id = m_nextId++;
    const QJsonObject request { { QStringLiteral("id"), id }, { QStringLiteral("call"), method },
        { QStringLiteral("args"), args } };
    // Compact JSON holds no raw line break, as those inside strings are escaped, so the newline
    // added here ends exactly one request.
    m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    return id;
}

PeerReply PeerProcess::waitForReply(int id, int timeoutMs)
{
    // The pointer leads into m_lines, which may move its contents as lines arrive. It is therefore
    // looked up anew after the wait and not kept across it.
    const auto find = [this, id]() -> const QJsonObject * {
        const auto found = m_replyLines.constFind(double(id));
        return found == m_replyLines.constEnd() ? nullptr : &m_lines.at(*found);
    };
    // The end of the peer also ends the wait, so a crash does not cost the full timeout. A reply
    // it wrote before ending still counts if it was read by then.
    EkTest::waitUntil([&] { return find() || !isRunning(); }, timeoutMs);

    PeerReply reply;
    if (const QJsonObject *line = find()) {
        reply.answered = true;
        reply.result = line->value(QStringLiteral("result"));
        reply.error = line->value(QStringLiteral("error")).toString();
    }
    return reply;
}

PeerReply PeerProcess::invoke(const QString &method, const QJsonArray &args, int timeoutMs)
{
    return waitForReply(call(method, args), timeoutMs);
}

std::optional<QJsonArray> PeerProcess::waitForSignal(
    const QString &name, const std::function<bool(const QJsonArray &)> &accept, int timeoutMs)
{
    int index = -1;
    EkTest::waitUntil([&] { return (index = findSignal(name, accept)) >= 0 || !isRunning(); }, timeoutMs);
    // The index is still -1 when the wait ended by time or by the peer's end; one more search then
    // catches a signal among the last lines read.
    return takeSignal(index >= 0 ? index : findSignal(name, accept));
}

std::optional<QJsonArray> PeerProcess::waitForSignalWhileMoving(
    const QString &name, const QString &progress, const std::function<bool(const QJsonArray &)> &accept, int quietMs)
{
    int index = -1;
    // Progress is the plain count by name, so signals count whatever their arguments and whether
    // or not a wait returned them.
    EkTest::waitWhileMoving([&] { return (index = findSignal(name, accept)) >= 0 || !isRunning(); },
        [&] { return signalCount(progress); }, quietMs);
    return takeSignal(index >= 0 ? index : findSignal(name, accept));
}

// The line found by the wait is the one taken: an acceptor may count what it is shown (the n-th
// log-in answer), so it is not asked about the same lines twice.
std::optional<QJsonArray> PeerProcess::takeSignal(int index)
{
    if (index < 0)
        return std::nullopt;
    // The line itself stays in m_lines, so indexes do not shift and signalCount() still counts it.
    m_taken[index] = true;
    m_lastSignalLine = index;
    return m_lines.at(index).value(QStringLiteral("args")).toArray();
}

int PeerProcess::findSignal(const QString &name, const std::function<bool(const QJsonArray &)> &accept) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QJsonObject &line = m_lines.at(i);
        if (m_taken.at(i) || line.value(QStringLiteral("signal")).toString() != name)
            continue;
        // The oldest match wins. A line that accept() turns down stays untaken and is shown to it
        // again at the next search.
        if (!accept || accept(line.value(QStringLiteral("args")).toArray()))
            return i;
    }
    return -1;
}

int PeerProcess::signalCount(const QString &name, const std::function<bool(const QJsonArray &)> &accept) const
{
    int count = 0;
    for (const QJsonObject &line : m_lines) {
        // accept must hold a function here, because it is called without a check; the overload
        // without it counts by name alone.
        if (line.value(QStringLiteral("signal")).toString() == name && accept(line.value(QStringLiteral("args")).toArray()))
            ++count;
    }
    return count;
}

bool PeerProcess::waitForFinished(int timeoutMs)
{
    return EkTest::waitUntil([this] { return !isRunning(); }, timeoutMs);
}

bool PeerProcess::stop(int timeoutMs)
{
    if (!isRunning())
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    // The reply to this call is not awaited: the end of the process is the answer.
    call(QStringLiteral("peer.quit"));
    if (!waitForFinished(timeoutMs)) {
        // Closing its input is a second request to end. Each stage waits up to timeoutMs, and a
        // peer that needed this one gives false even if it then exits with 0.
        m_process.closeWriteChannel();
        if (!waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(timeoutMs);
        }
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

void PeerProcess::readOutput()
{
    // A read can stop in the middle of a line, so the bytes gather in a member that lasts from one
    // read to the next.
    m_outBuffer += m_process.readAllStandardOutput();
    for (const QByteArray &text : EkTest::takeLines(m_outBuffer)) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        if (!document.isObject()) {
            // Text that is not a JSON object goes to the log, so stray prints show up in failure
            // output without disturbing the search for replies.
            m_log += "(stdout, not JSON) " + text + '\n';
            continue;
        }
        const QJsonValue id = document.object().value(QStringLiteral("id"));
        // The size before the append is the index this line is about to get: with three lines
        // held, it is 3. A later line with the same id does not replace the first.
        if (id.isDouble() && !m_replyLines.contains(id.toDouble()))
            m_replyLines.insert(id.toDouble(), m_lines.size());
        const QJsonValue signal = document.object().value(QStringLiteral("signal"));
        if (signal.isString())
            ++m_signalCounts[signal.toString()];
        m_lines.append(document.object());
        // Both lists grow together, as findSignal() and takeSignal() use one index for the two.
        m_taken.append(false);
    }
}

void PeerProcess::dumpLog() const
{
    QString output;
    for (const QJsonObject &line : m_lines)
        output += QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    // All four texts go in through one arg() call, so a "%2" inside the log is not taken for a
    // placeholder.
    qInfo().noquote()
        << QStringLiteral("--- %1 (HOME %2) stderr ---\n%3--- %1 output ---\n%4").arg(m_name, m_home, log(), output);
}

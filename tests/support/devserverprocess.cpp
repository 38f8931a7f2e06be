#include "devserverprocess.h"

#include "testscene.h"

#include "ektest.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QTime>

#include <algorithm>

DevServerProcess::DevServerProcess(QObject *parent)
    : QObject(parent)
    , m_folder(QDir::tempPath() + QStringLiteral("/ekvo-devserver-XXXXXX"))
{
    // With this variable set, the temporary folder, which holds the child's home, outlives the
    // object and can be looked into after the run.
    if (qEnvironmentVariableIsSet("EKVO_KEEP_TEST_HOME"))
        m_folder.setAutoRemove(false);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &DevServerProcess::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &DevServerProcess::readLog);
    EkTest::addScenePart(this,
        { QStringLiteral("the stand-in's last log lines (heartbeats left out)"),
            [this] {
                static const QRegularExpression heartbeat(QStringLiteral("^(recv|send) \\S+ \\S+ cmd=44 "));
                QStringList lines;
                // Heartbeats are dropped by index and not from a copied list, because timedLine()
                // needs the line's place in the full log to find its time.
                for (int i = 0; i < m_logLines.size(); ++i) {
                    if (!heartbeat.match(m_logLines.at(i)).hasMatch())
                        lines << timedLine(i);
                }
                return EkTest::lastLines(lines, 40);
            },
            [this] {
                if (isRunning())
                    control(QStringLiteral("faults-off"));
            } });
}

DevServerProcess::~DevServerProcess()
{
    // The scene part's functions capture this object, so they are withdrawn before anything they
    // use is stopped or destroyed.
    EkTest::forgetSceneParts(this);
    if (isRunning())
        stop();
}

namespace {

const char *const kPortNames[] = { "login", "sub", "file", "http", "relay", "site" };

// The ports' source of a test, or none: at random.
std::function<int()> &portSource()
{
    // One source shared by all instances of the class in this process; while it is empty,
    // nextPort() falls back to randomPort().
    static std::function<int()> source;
    return source;
}

int nextPort()
{
    return portSource() ? portSource()() : DevServerProcess::randomPort();
}

// A port of each kind, chosen at random below the kernel's range of ports for outgoing
// connections (32768 on): no connection of another program takes one of them while the stand-in
// is down, so that it gets them again when it starts again.
QStringList freshPortArguments()
{
    QStringList arguments;
    QSet<int> chosen;
    for (const char *name : kPortNames) {
        int port = 0;
        // A number already drawn for another kind is drawn again, without limit, so a source set
        // by a test must be able to give six different numbers.
        do
            port = nextPort();
        while (chosen.contains(port));
        chosen.insert(port);
        arguments << QStringLiteral("--%1-port").arg(QLatin1String(name)) << QString::number(port);
    }
    return arguments;
}

// Whether a service the stand-in may do without (its HTTP service, relay or web site) lost a port
// chosen for it to another program: it then starts without that service (its port 0).
bool lostAChosenPort(const QJsonObject &ports, const QStringList &extraArguments)
{
    for (const char *name : kPortNames) {
        const QString option = QStringLiteral("--%1-port").arg(QLatin1String(name));
        // A port the caller named itself is not counted as lost, even when it is reported as 0. A
        // name absent from the ports line also reads as 0.
        if (!extraArguments.contains(option) && ports.value(QLatin1String(name)).toInt() == 0)
            return true;
    }
    return false;
}

} // namespace

int DevServerProcess::randomPort()
{
    // The upper bound is exclusive: 20000 to 31999.
    return int(QRandomGenerator::global()->bounded(20000, 32000));
}

void DevServerProcess::choosePortsWith(std::function<int()> source)
{
    // An empty function brings the random choice back. Ports passed as extra arguments, as
    // restart() does, still win over the source.
    portSource() = std::move(source);
}

bool DevServerProcess::start(const QStringList &extraArguments, double timingScale, int timeoutMs)
{
    // Ports another program holds (a stand-in of another test that chose one of them too) make
    // it end at once, or, of a service it may do without, run without that service: it starts
    // again on others.
    const auto taken = [](const QString &line) { return line.contains(QLatin1String("already in use")); };
    for (int attempt = 1;; ++attempt) {
        // Marks where this attempt's log begins, so that an "already in use" from an earlier
        // attempt is not taken for the cause of this one's failure.
        const int logged = m_logLines.size();
        const bool started = startOn(freshPortArguments(), extraArguments, timingScale, timeoutMs);
        if (started && !lostAChosenPort(m_ports, extraArguments))
            return true;
        // A failure for another reason would only repeat on other ports, so it is reported at
        // once, with the error startOn() left.
        if (!started && std::none_of(m_logLines.cbegin() + logged, m_logLines.cend(), taken))
            return false;
        // The tenth attempt is the last. Its result stands as it is: true when the server runs,
        // even if it lacks one of the services it may do without.
        if (attempt == 10)
            return started;
        // Here the server runs without one of its services; it has to end before the same QProcess
        // can be started again.
        if (started)
            stop(timeoutMs);
        appendLog(QStringLiteral("(a port was taken: started again on others)"));
        QThread::msleep(50);
    }
}

bool DevServerProcess::startOn(
    const QStringList &portArguments, const QStringList &extraArguments, double timingScale, int timeoutMs)
{
    // The later of two equal options counts: ports among the extra ones win.
    const QStringList arguments = QStringList { QStringLiteral("--data"), dataFolder(), QStringLiteral("--time-scale"),
                                      QString::number(timingScale) }
        + portArguments + extraArguments;
    // Kept for restart(), which starts the server again with the same arguments and time scale.
    m_extraArguments = extraArguments;
    m_timingScale = timingScale;
    // What an earlier start read: the ports line looked for is this start's.
    m_lines.clear();
    m_outBuffer.clear();

    m_process.setProcessEnvironment(EkTest::childEnvironment(m_folder.path() + QStringLiteral("/home")));
    m_process.start(QStringLiteral(EKVO_DEVSERVER_PROGRAM), arguments);
    // Ends on the first JSON line or on the child's exit, so a child that fails at once does not
    // cost the whole timeout.
    EkTest::waitUntil([this] { return !m_lines.isEmpty() || !isRunning(); }, timeoutMs);
    if (m_lines.isEmpty()) {
        // Takes in what the child wrote last before the error is put together: start() also
        // searches these lines to decide whether a port was taken.
        readLog();
        m_error = isRunning()
            ? QStringLiteral("ekvo-devserver gave no ports line within %1 ms").arg(timeoutMs)
            : QStringLiteral("ekvo-devserver ended before its ports line (exit code %1, %2)")
                  .arg(m_process.exitCode())
                  .arg(m_process.errorString());
        if (!m_logLines.isEmpty())
            m_error += QStringLiteral("; its log:\n") + log();
        return false;
    }
    m_ports = m_lines.first();
    // Only the login and sub ports are required. Another port at 0 is left for start() to judge.
    if (loginPort() == 0 || port(QStringLiteral("sub")) == 0) {
        m_error = QStringLiteral("ekvo-devserver: bad ports line: %1")
                      .arg(QString::fromUtf8(QJsonDocument(m_ports).toJson(QJsonDocument::Compact)));
        return false;
    }
    return true;
}

bool DevServerProcess::restart(int timeoutMs, Ending ending)
{
    // A copy, because the start below overwrites m_ports with what the new process reports.
    const QJsonObject ports = m_ports;
    if (ending == Ending::Kill) {
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
    } else {
        stop(timeoutMs);
    }
    appendLog(QStringLiteral("(restart)"));
    // The later of two equal options counts.
    QStringList arguments = m_extraArguments;
    for (const char *name : kPortNames) {
        arguments << QStringLiteral("--%1-port").arg(QLatin1String(name))
                  << QString::number(ports.value(QLatin1String(name)).toInt());
    }
    const QStringList kept = m_extraArguments;
    // Since all six ports are among the extra arguments here, an attempt that finds one still in
    // use is repeated on the same ports, not on fresh ones, which gives a port time to come free.
    const bool started = start(arguments, m_timingScale, timeoutMs);
    // startOn() stored the list with the ports added. Putting the caller's own list back keeps the
    // next restart from adding six more options to it.
    m_extraArguments = kept;
    return started && m_ports.value(QStringLiteral("login")) == ports.value(QStringLiteral("login"));
}

quint16 DevServerProcess::port(const QString &name) const
{
    return quint16(m_ports.value(name).toInt());
}

QJsonObject DevServerProcess::control(const QString &command, int timeoutMs)
{
    // Answers are matched by position, not by content: with 3 lines read so far, the answer is the
    // line at index 3. An empty object means that none came in time or that the server ended.
    const int answered = m_lines.size();
    m_process.write(command.toUtf8() + '\n');
    EkTest::waitUntil([&] { return m_lines.size() > answered || !isRunning(); }, timeoutMs);
    return m_lines.size() > answered ? m_lines.at(answered) : QJsonObject();
}

void DevServerProcess::closeInput()
{
    m_process.closeWriteChannel();
}

int DevServerProcess::countLogLines(const QRegularExpression &pattern) const
{
    // Counts over the whole log, earlier starts included, so a caller interested in new lines
    // subtracts a count taken before.
    int count = 0;
    for (const QString &line : m_logLines)
        count += pattern.match(line).hasMatch() ? 1 : 0;
    return count;
}

// Each wake reads only the lines that came since the last: a burst's hundred thousand lines read
// again at every chunk of the log left the reading far behind the stand-in.
bool DevServerProcess::waitForLog(const QRegularExpression &pattern, int count, int timeoutMs)
{
    // Both counters live outside the lambda so that they last from one wake to the next. The count
    // includes lines logged before the call.
    int found = 0;
    int read = 0;
    return EkTest::waitUntil(
        [&] {
            for (; read < m_logLines.size(); ++read)
                found += pattern.match(m_logLines.at(read)).hasMatch() ? 1 : 0;
            return found >= count;
        },
        timeoutMs);
}

QString DevServerProcess::waitForCapture(const QRegularExpression &pattern, int fromLine, int timeoutMs)
{
    QString captured;
    int read = fromLine;
    EkTest::waitUntil(
        [&] {
            // Stops at the first match and keeps its first group, so the pattern needs one. A
            // match whose group is empty is passed over, and an empty result means the time ran
            // out.
            for (; read < m_logLines.size() && captured.isEmpty(); ++read) {
                if (const QRegularExpressionMatch match = pattern.match(m_logLines.at(read)); match.hasMatch())
                    captured = match.captured(1);
            }
            return !captured.isEmpty();
        },
        timeoutMs);
    return captured;
}

QList<DevReceived> DevServerProcess::received(int fromLine) const
{
    // "recv a b cmd=7 len=3" gives origin "a b" and command 7; sent packets and other lines do not
    // match. The line's index is kept with the packet, so a caller can go on from the index after
    // it.
    static const QRegularExpression pattern(QStringLiteral("^recv (\\S+ \\S+) cmd=(\\d+) len=\\d+$"));
    QList<DevReceived> packets;
    for (int i = qMax(fromLine, 0); i < m_logLines.size(); ++i) {
        const QRegularExpressionMatch match = pattern.match(m_logLines.at(i));
        if (match.hasMatch())
            packets.append({ i, match.captured(1), match.captured(2).toInt() });
    }
    return packets;
}

int DevServerProcess::countReceived(const QString &origin, int command, int fromLine) const
{
    int count = 0;
    for (const DevReceived &packet : received(fromLine))
        count += packet.origin == origin && packet.command == command ? 1 : 0;
    return count;
}

bool DevServerProcess::waitForReceived(const QString &origin, int command, int count, int fromLine, int timeoutMs)
{
    int found = 0;
    int read = qMax(fromLine, 0);
    return EkTest::waitUntil(
        [&] {
            const int end = m_logLines.size();
            for (const DevReceived &packet : received(read))
                found += packet.origin == origin && packet.command == command ? 1 : 0;
            // Moves past the lines just searched, so that a packet is not counted twice at the
            // next wake.
            read = end;
            return found >= count;
        },
        timeoutMs);
}

bool DevServerProcess::waitForFinished(int timeoutMs)
{
    return EkTest::waitUntil([this] { return !isRunning(); }, timeoutMs);
}

bool DevServerProcess::stop(int timeoutMs)
{
    if (!isRunning())
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    // Asks first, then closes stdin, then kills, with up to timeoutMs for each step. True means
    // that the server obeyed "quit" and exited with code 0; needing a later step gives false even
    // if the server then ends by itself.
    m_process.write("quit\n");
    if (!waitForFinished(timeoutMs)) {
        closeInput();
        if (!waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(timeoutMs);
        }
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

void DevServerProcess::readOutput()
{
    // Added to a buffer and not parsed directly, because a chunk from the pipe can end in the
    // middle of a line.
    m_outBuffer += m_process.readAllStandardOutput();
    for (const QByteArray &line : EkTest::takeLines(m_outBuffer)) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // Only objects enter m_lines; a stray line there would be taken for the ports or for the
        // answer to a command.
        if (document.isObject())
            m_lines.append(document.object());
        else
            appendLog(QStringLiteral("(stdout, not JSON) ") + QString::fromUtf8(line));
    }
}

void DevServerProcess::readLog()
{
    m_logBuffer += m_process.readAllStandardError();
    for (const QByteArray &line : EkTest::takeLines(m_logBuffer))
        appendLog(QString::fromUtf8(line));
}

void DevServerProcess::appendLog(const QString &line)
{
    // Lines and times grow together, so index i means the same line in both lists.
    m_logLines.append(line);
    m_logTimes.append(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")));
}

QString DevServerProcess::timedLine(int i) const
{
    return m_logTimes.value(i) + QLatin1Char(' ') + m_logLines.at(i);
}

QString DevServerProcess::timedLog() const
{
    QStringList lines;
    for (int i = 0; i < m_logLines.size(); ++i)
        lines << timedLine(i);
    return lines.join(QLatin1Char('\n'));
}

void DevServerProcess::dumpLog() const
{
    qInfo().noquote() << QStringLiteral("--- ekvo-devserver log ---\n") + log();
}

int DevServerProcess::newestSession(quint32 ekid)
{
    int newest = -1;
    // The largest session number among this ekid's logins, or -1 when it has none or no answer
    // came.
    for (const QJsonValue &login : control(QStringLiteral("logins")).value(QStringLiteral("logins")).toArray()) {
        // Read as a double because an ekid above 2147483647 does not fit the int that toInt()
        // gives.
        if (quint32(login[QStringLiteral("ekid")].toDouble()) == ekid)
            newest = qMax(newest, login[QStringLiteral("session")].toInt());
    }
    return newest;
}

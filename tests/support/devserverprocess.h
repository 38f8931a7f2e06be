#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A packet the stand-in logged as received ("recv <origin> cmd=<byte> len=<size>").
struct DevReceived
{
    int line = 0; // index in logLines()
    QString origin; // "tcp/login 127.0.0.1:40112", "tcp/sub ...", "udp 127.0.0.1:40112"
    int command = 0;
};

// ekvo-devserver as a child process of a test: every port 0, a temporary data folder, the ports
// line read at start, control commands on its stdin, its log (stderr) kept for failure messages.
class DevServerProcess : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWaitMs = 10000;

    explicit DevServerProcess(QObject *parent = nullptr);
    ~DevServerProcess() override;

    // Waits for the ports line; false (see errorText) when none came in time.
    bool start(const QStringList &extraArguments = {}, double timingScale = 0.02, int timeoutMs = kWaitMs);
    // Where the ports of the next starts come from, for a test of a port that is taken; none (the
    // default): at random below the range of ports for outgoing connections.
    static void choosePortsWith(std::function<int()> source);
    // A port at random below the range of ports for outgoing connections.
    static int randomPort();
    // How it ends before it starts again: asked to quit, or killed (SIGKILL) with nothing written
    // at its end.
    enum class Ending { Quit, Kill };
    // Ends it and starts it again on the same ports with the same arguments and data folder (its
    // messages and what it kept for accounts come back, the rest of its state is lost; its log goes on).
    bool restart(int timeoutMs = kWaitMs, Ending ending = Ending::Quit);

    QJsonObject ports() const { return m_ports; }
    // The stand-in's data folder (--data): a folder of its own, or another's when set before a start.
    QString dataFolder() const
    {
        return m_sharedData.isEmpty() ? m_folder.path() + QStringLiteral("/data") : m_sharedData;
    }
    void setDataFolder(const QString &folder) { m_sharedData = folder; }
    quint16 port(const QString &name) const;
    quint16 loginPort() const { return port(QStringLiteral("login")); }

    // Sends one control line and returns the answer; empty when none came in time.
    QJsonObject control(const QString &command, int timeoutMs = kWaitMs);
    // The session of the newest organisation log-in of an account; -1 when it has none.
    int newestSession(quint32 ekid);
    // Ends stdin, which the stand-in takes as quit.
    void closeInput();

    QStringList logLines() const { return m_logLines; }
    QString log() const { return m_logLines.join(QLatin1Char('\n')); }
    // The log with the time of day each line came at: for a failure's account.
    QString timedLog() const;
    int countLogLines(const QRegularExpression &pattern) const;
    // Waits until at least count log lines match.
    bool waitForLog(const QRegularExpression &pattern, int count = 1, int timeoutMs = kWaitMs);
    // Waits for a log line from that line on that matches; its first capture (a code sent, a
    // number given), empty when none came in time.
    QString waitForCapture(const QRegularExpression &pattern, int fromLine, int timeoutMs = kWaitMs);
    // The packets received, in the order logged, from that log line on.
    QList<DevReceived> received(int fromLine = 0) const;
    int countReceived(const QString &origin, int command, int fromLine = 0) const;
    // Waits until at least count packets of that command came from that origin since fromLine.
    bool waitForReceived(const QString &origin, int command, int count = 1, int fromLine = 0, int timeoutMs = kWaitMs);

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool waitForFinished(int timeoutMs = kWaitMs);
    // Asks it to quit; kills it when it does not end in time. True when it ended by itself with 0.
    bool stop(int timeoutMs = kWaitMs);

    // Prints the log into the test's output (for a failed test).
    void dumpLog() const;

    QString errorText() const { return m_error; }
    QProcess &process() { return m_process; }

private:
    void readOutput();
    void readLog();

    QProcess m_process;
    QTemporaryDir m_folder;
    QString m_sharedData;
    QStringList m_extraArguments;
    double m_timingScale = 0.02;
    QByteArray m_outBuffer;
    QByteArray m_logBuffer;
    QList<QJsonObject> m_lines;
    QStringList m_logLines;
    QStringList m_logTimes;
    void appendLog(const QString &line);
    bool startOn(
        const QStringList &portArguments, const QStringList &extraArguments, double timingScale, int timeoutMs);
    QString timedLine(int i) const;
    QJsonObject m_ports;
    QString m_error;
};

#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

// How a test peer starts.
struct PeerOptions
{
    QString home; // empty: a temporary HOME of its own; else shared
    QString loginHost = QStringLiteral("127.0.0.1");
    quint16 loginPort = 0; // 0: not given
    double timingScale = 0.02; // EKVO_TIMING_SCALE
    QStringList extraArguments;
    QString program; // empty: ekvo-testpeer
};

// The answer to one call.
struct PeerReply
{
    bool answered = false; // false: none before the deadline, or the peer died
    QJsonValue result;
    QString error;

    bool ok() const { return answered && error.isEmpty(); }
    // For failure messages.
    QString describe() const;
};

// ekvo-testpeer as a child process with its own HOME (or one shared with another peer). Calls go
// in as JSON lines; every line that comes out is kept, so a signal that came early is still found.
class PeerProcess : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWaitMs = 10000;

    explicit PeerProcess(const QString &name = QStringLiteral("peer"), QObject *parent = nullptr);
    ~PeerProcess() override;

    bool start(const PeerOptions &options = PeerOptions(), int timeoutMs = kWaitMs);
    QString name() const { return m_name; }
    QString home() const { return m_home; }

    // Sends a call; returns its id.
    int call(const QString &method, const QJsonArray &args = QJsonArray());
    PeerReply waitForReply(int id, int timeoutMs = kWaitMs);
    // call() and waitForReply() in one.
    PeerReply invoke(const QString &method, const QJsonArray &args = QJsonArray(), int timeoutMs = kWaitMs);

    // The arguments of the first signal of that name that accept() takes and no earlier wait
    // returned; nothing when none came in time.
    std::optional<QJsonArray> waitForSignal(
        const QString &name, const std::function<bool(const QJsonArray &)> &accept = {}, int timeoutMs = kWaitMs);

    // The signal as waitForSignal() finds it, for the end of long work the peer reports as it goes
    // (a burst, a large file): the wait lasts while signals named progress keep coming, and
    // gives up once none came for quietMs (EkTest::waitWhileMoving).
    std::optional<QJsonArray> waitForSignalWhileMoving(const QString &name, const QString &progress,
        const std::function<bool(const QJsonArray &)> &accept = {}, int quietMs = kWaitMs);
    // How many signals of that name came so far; with accept, how many of them it takes (waited
    // for or not).
    int signalCount(const QString &name) const { return m_signalCounts.value(name); }
    int signalCount(const QString &name, const std::function<bool(const QJsonArray &)> &accept) const;

    // Where in lines() the signal the last successful waitForSignal() returned stands; -1 before.
    int lastSignalLine() const { return m_lastSignalLine; }

    QList<QJsonObject> lines() const { return m_lines; }
    QString log() const { return QString::fromUtf8(m_log); }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool waitForFinished(int timeoutMs = kWaitMs);
    // Asks it to quit; kills it when it does not end in time. True when it ended by itself with 0.
    bool stop(int timeoutMs = kWaitMs);

    // Prints its HOME, its stderr and every line it wrote into the test's output (for a failed test).
    void dumpLog() const;

    QString errorText() const { return m_error; }
    QProcess &process() { return m_process; }

private:
    void readOutput();
    // Its state and last lines, for the description of a failed test.
    QString sceneText() const;
    int findSignal(const QString &name, const std::function<bool(const QJsonArray &)> &accept) const;
    // The first such signal no wait returned, marked as returned.
    std::optional<QJsonArray> takeSignal(int index);

    QString m_name;
    QProcess m_process;
    std::unique_ptr<QTemporaryDir> m_ownHome;
    QString m_home;
    QByteArray m_outBuffer;
    QByteArray m_log;
    QList<QJsonObject> m_lines;
    QVector<bool> m_taken;
    // Where in m_lines the first line of each "id" stands: a call's answer is found without a walk
    // through every line that came.
    QHash<double, int> m_replyLines;
    QHash<QString, int> m_signalCounts;
    int m_nextId = 1;
    int m_lastSignalLine = -1;
    QString m_error;
};

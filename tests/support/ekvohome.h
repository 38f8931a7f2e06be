#pragma once

// ekvo itself as a process for tests: a data folder of its own and what its test hook reports.
// The including test defines EKVO_PROGRAM, the path of the ekvo executable.

#include "ektest.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>

inline qint64 pidOf(const QJsonObject &event)
{
    return qint64(event.value("pid").toDouble());
}

// One data folder (HOME) for ekvo processes and the events they report through the test hook.
class EkvoHome
{
public:
    static constexpr int StartMs = 30000;

    EkvoHome()
        : m_dir(QDir::tempPath() + "/ekvo-process-XXXXXX")
    {
        QFile(hookFile()).open(QIODevice::WriteOnly);
        m_watcher.addPath(hookFile());
    }

    ~EkvoHome()
    {
        // Whatever is still running of this folder ends with the test.
        for (const QJsonObject &event : events()) {
            const qint64 pid = pidOf(event);
            if (event.value("event").toString() == "started" && !exited(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        for (QProcess *process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    QString home() const { return m_dir.path() + "/home"; }
    QString hookFile() const { return m_dir.path() + "/hook.jsonl"; }
    QString root() const { return home() + "/Documents/Ekvo Enterprise"; }
    QString configFile() const { return root() + "/config/config.ini"; }

    void setConfig(const QString &key, const QVariant &value)
    {
        QDir().mkpath(root() + "/config");
        QSettings(configFile(), QSettings::IniFormat).setValue(key, value);
    }

    // ekvo on the test's X server, or on the display given.
    QProcess *start(const QString &display = QString())
    {
        auto *process = new QProcess;
        QProcessEnvironment environment = EkTest::childEnvironment(home());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display.isEmpty() ? qEnvironmentVariable("DISPLAY") : display);
        environment.insert("EKVO_TEST_HOOK", hookFile());
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.path() + "/no-bus");
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(EKVO_PROGRAM), { "--profile", home() });
        m_processes.append(process);
        return process;
    }

    QList<QJsonObject> events() const
    {
        QFile file(hookFile());
        file.open(QIODevice::ReadOnly);
        QList<QJsonObject> parsed;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                parsed.append(QJsonDocument::fromJson(line).object());
        }
        return parsed;
    }

    // The first event (from the index on) that matches.
    QJsonObject find(const std::function<bool(const QJsonObject &)> &match, int from = 0) const
    {
        const QList<QJsonObject> all = events();
        for (int i = from; i < all.size(); ++i) {
            if (match(all.at(i)))
                return all.at(i);
        }
        return QJsonObject();
    }

    // Waits for a matching event; gives up early once the process it comes from has ended.
    QJsonObject waitFor(const std::function<bool(const QJsonObject &)> &match, int timeoutMs = StartMs, int from = 0,
        QProcess *source = nullptr)
    {
        QJsonObject found;
        QTimer recheck;
        recheck.start(100);
        EkTest::waitUntil(
            [&] {
                found = find(match, from);
                return !found.isEmpty() || (source && source->state() == QProcess::NotRunning);
            },
            timeoutMs);
        return found.isEmpty() ? find(match, from) : found;
    }

    QJsonObject waitForEvent(const QString &name, qint64 pid, QProcess *source = nullptr)
    {
        return waitFor(
            [&](const QJsonObject &e) { return e.value("event") == name && pidOf(e) == pid; }, StartMs, 0, source);
    }

    bool exited(qint64 pid) const
    {
        return !find([&](const QJsonObject &e) { return e.value("event") == "exit" && pidOf(e) == pid; }).isEmpty();
    }

    QJsonObject control(const QString &command)
    {
        QLocalSocket socket;
        socket.connectToServer(hookFile() + ".ctl");
        if (!socket.waitForConnected(5000))
            return { { "error", socket.errorString() } };
        socket.write(command.toUtf8() + '\n');
        QByteArray reply;
        while (!reply.contains('\n') && socket.waitForReadyRead(10000))
            reply += socket.readAll();
        return QJsonDocument::fromJson(reply).object();
    }

    int eventCount() const { return events().size(); }

private:
    QTemporaryDir m_dir;
    QFileSystemWatcher m_watcher;
    QList<QProcess *> m_processes;
};

inline bool isShown(const QJsonObject &event, const QString &object)
{
    return event.value("event") == "shown" && event.value("object") == object;
}

// Everything the process printed so far (kept on the process, so reading never loses any).
inline QString output(QProcess *process)
{
    const QByteArray seen = process->property("printed").toByteArray() + process->readAllStandardOutput();
    const QByteArray errors = process->property("errors").toByteArray() + process->readAllStandardError();
    process->setProperty("printed", seen);
    process->setProperty("errors", errors);
    return QString::fromLocal8Bit(seen + errors);
}

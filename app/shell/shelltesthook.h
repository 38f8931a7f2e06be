#pragma once

#include <QFile>
#include <QJsonObject>
#include <QObject>

class QLocalServer;
class QLocalSocket;
class SingleApplication;

// How tests drive a running ekvo process. Active only when the environment variable
// EKVO_TEST_HOOK names a file: ekvo then appends one JSON line per event to it ("started",
// "shown" for every window shown, "warned", "exit" with the status) and answers line commands on
// the local socket "<file>.ctl" ("state", "hide", "quit", "logout", "reboot", "changeModel",
// "screenshot <png path>"), one JSON line per command.
class ShellTestHook : public QObject
{
    Q_OBJECT

public:
    explicit ShellTestHook(SingleApplication *application);
    ~ShellTestHook() override;

    static bool enabled();
    static const char *const Variable;

    void record(const QString &name, QJsonObject fields = QJsonObject());
    void finished(int status);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onStarted();
    void onConnection();

private:
    QJsonObject answer(const QString &command);
    QJsonObject state() const;

    SingleApplication *m_application;
    QFile m_events;
    QLocalServer *m_control;
};

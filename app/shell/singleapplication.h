#pragma once

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QString>
#include <QTimer>

class CSystemTrayIcon;
class QLocalServer;

// The application object: one running copy per user and data folder (a local socket), the QML
// engine, the queued global initialisation and the QML garbage collection once a second while the
// user does something (input, a window shown or hidden); an idle program skips it (the engine
// still collects when its heap needs it). A second start only wakes the running copy, which warns
// and then brings its window up.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    // True when another copy answered: this process must end.
    bool isRunning();
    void initLocalConnection();
    QQmlApplicationEngine *engine();
    QString serverName() const;
    // Closes the single-instance server, so that a copy started from now on becomes the running
    // one; used before handing over to the launcher.
    void releaseInstance();
    // Whether the once-a-second collection runs (it stops at the first second without activity).
    bool collectingGarbage() const { return m_collectTimer.isActive(); }

signals:
    // The global initialisation has run.
    void globalInitDone();
    // The single-instance server is closed: a successor may start from now on.
    void instanceReleased();

private slots:
    void onNewLocalConnection();
    void GlobalInitPlace();
    void onCollectGarbage();
    void onWarnStartAgain();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool anotherCopyAnswers() const;
    // The file whose lock gives the copies starting on one data folder their turns.
    QString lockFile() const;
    void warnStartAgain();

    bool m_running = false;
    bool m_globalInitDone = false;
    // Something happened since the last collection.
    bool m_collectDue = false;
    // Another start knocked before the set-up ended.
    bool m_startAgainPending = false;
    QLocalServer *m_localServer = nullptr;
    QString m_serverName;
    CSystemTrayIcon *m_trayIcon = nullptr;
    QQmlApplicationEngine m_engine;
    QTimer m_collectTimer;
    QTimer m_startAgainTimer;
};

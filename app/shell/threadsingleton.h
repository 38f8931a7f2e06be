#pragma once

#include "databasethread.h"
#include "eksingleton.h"
#include "settingthread.h"

#include <QPointer>
#include <QThread>

// The two worker threads and their workers. Program classes connect their signals to the
// workers' slots, so each call arrives queued and runs on the worker's thread, one at a time in
// arrival order.
class ThreadSingleton : public EkSingleton<ThreadSingleton>
{
    friend class EkSingleton<ThreadSingleton>;

public:
    ~ThreadSingleton() override;

    // Ends both threads when they run, letting each finish what it does: at exit, before the
    // application object ends, so that each closes its database connections while it can.
    static void stopRunning();

    DataBaseThread m_dataBaseThread;
    SettingThread m_settingThread;

private:
    ThreadSingleton();

    void initThreads();
    static QThread *startThreadFor(QObject *worker);
    static void stopThread(QPointer<QThread> &thread);

    QPointer<QThread> m_pDataBaseQThread;
    QPointer<QThread> m_pSettingQThread;
};

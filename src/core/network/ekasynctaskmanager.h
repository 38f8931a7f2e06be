#pragma once

#include "ekasynctask.h"
#include "eksdk_global.h"
#include "eksingleton.h"

#include <QGenericArgument>
#include <QGenericReturnArgument>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

EKSDK_BEGIN_NAMESPACE

// Creates single-call task threads and deletes each in the manager's thread once it has finished.
// The one instance (EkSingleton<EkAsyncTaskManager>::getInstance()) lives in the application's main
// thread, wherever it was first asked for, so tasks are deleted by the main event loop.
//
// Which call to use:
// - getEkAsyncTask: creates and starts the task at once. The returned pointer stays valid until the
//   main event loop runs again, but a task whose method returns at once may already have emitted
//   finished(); a connection made afterwards can miss it. Use it when the end need not be observed.
// - createEkAsyncTask: creates the task, already set to be deleted when finished, without starting
//   it. Connect to its finished() first, then call task->start(); no end can be missed. A created
//   task that is never started is never deleted by the manager: start it or delete it yourself.
//
// See EkAsyncTask for the arguments, their ownership and the types allowed for owned values.
//
// A task thread must not outlive the application object: its call uses the database and Qt's
// plug-ins. waitForTasks() lets every running task end; the manager also does so when the
// application object ends.
class EKSDK_EXPORT EkAsyncTaskManager : public QObject, public EkSingleton<EkAsyncTaskManager>
{
    Q_OBJECT

public:
    EkAsyncTask *getEkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                                QGenericReturnArgument ret, QGenericArgument a1 = QGenericArgument(),
                                QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument(),
                                QGenericArgument a4 = QGenericArgument(), QGenericArgument a5 = QGenericArgument());
    EkAsyncTask *getEkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                                QGenericArgument a1 = QGenericArgument(), QGenericArgument a2 = QGenericArgument(),
                                QGenericArgument a3 = QGenericArgument(), QGenericArgument a4 = QGenericArgument(),
                                QGenericArgument a5 = QGenericArgument());

    EkAsyncTask *createEkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                                   QGenericReturnArgument ret, QGenericArgument a1 = QGenericArgument(),
                                   QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument(),
                                   QGenericArgument a4 = QGenericArgument(),
                                   QGenericArgument a5 = QGenericArgument());
    EkAsyncTask *createEkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                                   QGenericArgument a1 = QGenericArgument(), QGenericArgument a2 = QGenericArgument(),
                                   QGenericArgument a3 = QGenericArgument(), QGenericArgument a4 = QGenericArgument(),
                                   QGenericArgument a5 = QGenericArgument());

    // Waits until every task made here that was started has finished.
    void waitForTasks();

private slots:
    void slot_onFinished();

private:
    friend class EkSingleton<EkAsyncTaskManager>;
    EkAsyncTaskManager();
    static void waitForTasksAtExit();

    QMutex m_tasksMutex;
    QSet<EkAsyncTask *> m_tasks;
};

EKSDK_END_NAMESPACE

#include "shellteardown.h"

#include "cdatabase.h"
#include "ekasynctaskmanager.h"
#include "ekfiletrans.h"
#include "mergetask.h"
#include "runningtasks.h"
#include "threadsingleton.h"
#include "windowcontroller.h"

#include <QCoreApplication>

void ShellTeardown::beforeApplicationEnds()
{
    MergeTask::stopThread();
    EKSDK_NAMESPACE::EkFileTrans::getInstance()->endTransfers();
    // What the threads queued for the controllers, and what is to be deleted, while the
    // application can still deliver it. A delivered answer may start another task (a merge of a
    // fetched list): tasks are waited for again until a delivery starts none. One left running
    // ended after the application, its database connection closing into a gone SQL library.
    do {
        EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->waitForTasks();
        RunningTasks::waitForAll();
        QCoreApplication::sendPostedEvents();
    } while (RunningTasks::countAll() > 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A view whose model ends after the application starts a timer with no event dispatcher and
    // lays out with no application.
    WindowController::getInstance()->deleteWidgetWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Their database connections are per thread and close as the thread ends, which after the
    // application would be too late.
    ThreadSingleton::stopRunning();
    // Last, once nothing else writes: the file alone holds the history.
    CDatabase::getInstance()->closeConnections();
}

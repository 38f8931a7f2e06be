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
    EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->waitForTasks();
    RunningTasks::waitForAll();
    // What the threads queued for the controllers, and what is to be deleted, while the
    // application can still deliver it.
    QCoreApplication::sendPostedEvents();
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

#include "shellteardown.h"

#include "cdatabase.h"
#include "ekasynctaskmanager.h"
#include "ekfiletrans.h"
#include "eklog.h"
#include "ekvnc.h"
#include "mergetask.h"
#include "runningtasks.h"
#include "threadsingleton.h"
#include "windowcontroller.h"

#include <QCoreApplication>

namespace {

// No new merge or transfer starts.
void stopStartingWork()
{
    MergeTask::stopThread();
    EKSDK_NAMESPACE::EkFileTrans::getInstance()->endTransfers();
}

// The threads' connections close as their threads end; last, once nothing else writes, the file
// alone holds the history.
void closeTheDatabase()
{
    ThreadSingleton::stopRunning();
    CDatabase::getInstance()->closeConnections();
}

} // namespace

void ShellTeardown::beforeApplicationEnds()
{
    stopStartingWork();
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
    // After the application their threads' database connections would close too late.
    closeTheDatabase();
}

void ShellTeardown::whenTheDisplayIsGone()
{
    EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("ShellTeardown::whenTheDisplayIsGone: the display is gone, ending"));
    EKSDK_NAMESPACE::EkVnc::getInstance()->killVncProcess();
    stopStartingWork();
    EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->waitForTasks();
    RunningTasks::waitForAll();
    closeTheDatabase();
}

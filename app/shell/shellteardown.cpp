#include "shellteardown.h"

#include "core.h"
#include "ekasynctaskmanager.h"
#include "mergetask.h"
#include "runningtasks.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

// The widget windows still open (the main window, the pop-up, the log-in window): their views
// show the controllers' models, and a view whose model goes while the application is gone starts
// a timer with no event dispatcher and draws with no style.
void deleteWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Core, a widget too, is a singleton: it ends with the others.
        if (!window->parentWidget() && !qobject_cast<Core *>(window))
            windows.append(window);
    }
    for (const QPointer<QWidget> &window : qAsConst(windows))
        delete window.data();
}

} // namespace

void ShellTeardown::beforeApplicationEnds()
{
    MergeTask::stopThread();
    EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->waitForTasks();
    RunningTasks::waitForAll();
    // What the threads queued for the controllers, and what is to be deleted, while the
    // application can still deliver it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        deleteWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

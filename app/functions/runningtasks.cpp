#include "runningtasks.h"

#include "eksingletonteardown.h"

#include <QCoreApplication>

namespace {

// Every list of the process; touched on the GUI thread only. Never destroyed: the exit hook and
// the lists held by singletons use it during static destruction.
QList<RunningTasks *> &lists()
{
    static auto *all = new QList<RunningTasks *>;
    return *all;
}

} // namespace

RunningTasks::RunningTasks()
{
    static const bool hooked = [] {
        EkSingletonRegistry::beforeTeardown(&RunningTasks::waitForAll);
        return true;
    }();
    Q_UNUSED(hooked);
    // A main that ends without the shell's teardown (a test's): the tasks end with the application
    // object, while Qt's process-wide objects (the SQL drivers a task reads with) still stand. At
    // the registry's teardown they are destroyed already.
    static bool postRoutine = false;
    if (!postRoutine && QCoreApplication::instance()) {
        qAddPostRoutine(&RunningTasks::waitForAll);
        postRoutine = true;
    }
    lists().append(this);
}

RunningTasks::~RunningTasks()
{
    lists().removeOne(this);
}

void RunningTasks::add(QThread *task)
{
    // Tasks are deleted by the task manager once they have finished; their places are dropped here.
    m_tasks.removeAll(QPointer<QThread>());
    m_tasks.append(task);
}

int RunningTasks::count() const
{
    int running = 0;
    for (const QPointer<QThread> &task : m_tasks)
        running += task && !task->isFinished() ? 1 : 0;
    return running;
}

void RunningTasks::waitAll()
{
    for (const QPointer<QThread> &task : qAsConst(m_tasks)) {
        if (task)
            task->wait();
    }
}

void RunningTasks::waitForAll()
{
    for (RunningTasks *list : qAsConst(lists()))
        list->waitAll();
}

int RunningTasks::countAll()
{
    int running = 0;
    for (const RunningTasks *list : qAsConst(lists()))
        running += list->count();
    return running;
}

/*
 * Makes task threads, keeps the live ones in a mutex-guarded set and deletes each after it
 * finishes. The create calls register a task and connect its signals; the get calls also start it.
 * Its finished() leads to slot_onFinished, whose delete emits destroyed(), which takes the task
 * out of the set. The first getInstance() belongs after the application object exists, since the
 * constructor takes its thread and exit hook from it.
 */
#include "ekasynctaskmanager.h"

#include <QCoreApplication>
#include <QThread>

EKSDK_BEGIN_NAMESPACE

EkAsyncTaskManager::EkAsyncTaskManager()
    : QObject(nullptr)
{
    // Finished tasks are deleted by the main event loop, even when the first caller is another thread.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (thread() != app->thread())
            moveToThread(app->thread());
        // Run while the application object still stands, before its event dispatcher goes.
        qAddPostRoutine(&EkAsyncTaskManager::waitForTasksAtExit);
    }
}

void EkAsyncTaskManager::waitForTasks()
{
    QList<EkAsyncTask *> tasks;
    {
        // The lock covers only the copy. Holding it during wait() would deadlock with a running
        // task that itself creates a task, because createEkAsyncTask needs the same mutex.
        QMutexLocker locker(&m_tasksMutex);
        tasks = m_tasks.values();
    }
    // Call this from the manager's thread: finished tasks are deleted there, so none of them can
    // vanish while this loop runs. A task that never started returns from wait() at once, and one
    // created after the copy is not waited for.
    for (EkAsyncTask *task : qAsConst(tasks))
        task->wait();
}

void EkAsyncTaskManager::waitForTasksAtExit()
{
    getInstance()->waitForTasks();
}

EkAsyncTask *EkAsyncTaskManager::getEkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                                                QGenericReturnArgument ret, QGenericArgument a1,
                                                QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                                                QGenericArgument a5)
{
    EkAsyncTask *task = createEkAsyncTask(target, method, ownsArguments, ret, a1, a2, a3, a4, a5);
    task->start();
    return task;
}

EkAsyncTask *EkAsyncTaskManager::getEkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                                                QGenericArgument a1, QGenericArgument a2, QGenericArgument a3,
                                                QGenericArgument a4, QGenericArgument a5)
{
    return getEkAsyncTask(target, method, ownsArguments, QGenericReturnArgument(), a1, a2, a3, a4, a5);
}

EkAsyncTask *EkAsyncTaskManager::createEkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                                                   QGenericReturnArgument ret, QGenericArgument a1,
                                                   QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                                                   QGenericArgument a5)
{
    auto *task = new EkAsyncTask(target, method, ownsArguments, ret, a1, a2, a3, a4, a5);
    {
        // Registered before the pointer is handed out, so a task is in the set before anyone can
        // start it.
        QMutexLocker locker(&m_tasksMutex);
        m_tasks.insert(task);
    }
    // Also a task its caller deleted unstarted.
    connect(task, &QObject::destroyed, this, [this, task] {
        // Runs inside the delete, in whichever thread performs it, hence the lock. The task is
        // already mostly destroyed here, so the pointer serves as a key and must not be
        // dereferenced.
        QMutexLocker locker(&m_tasksMutex);
        m_tasks.remove(task);
    }, Qt::DirectConnection);
    // Automatic: finished() comes from the task thread, so the deletion is queued to this object's thread.
    connect(task, &QThread::finished, this, &EkAsyncTaskManager::slot_onFinished);
    return task;
}

EkAsyncTask *EkAsyncTaskManager::createEkAsyncTask(QObject *target, const QString &method, bool ownsArguments,
                                                   QGenericArgument a1, QGenericArgument a2, QGenericArgument a3,
                                                   QGenericArgument a4, QGenericArgument a5)
{
    return createEkAsyncTask(target, method, ownsArguments, QGenericReturnArgument(), a1, a2, a3, a4, a5);
}

void EkAsyncTaskManager::slot_onFinished()
{
    // sender() is the finished task, which holds only when this runs through the signal. The
    // delete also frees owned arguments, in this thread.
    delete sender();
}

EKSDK_END_NAMESPACE

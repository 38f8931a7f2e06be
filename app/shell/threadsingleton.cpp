/*
 * Moves two worker objects onto a thread each and ends those threads at exit. The running pointer
 * leads stopRunning() to an existing instance without creating one, and the cleared thread
 * pointers make a later stop in the destructor harmless.
 */
#include "threadsingleton.h"

#include <atomic>

namespace {
std::atomic<ThreadSingleton *> running { nullptr };
} // namespace

ThreadSingleton::ThreadSingleton()
{
    initThreads();
    running = this;
}

ThreadSingleton::~ThreadSingleton()
{
    running = nullptr;
    stopThread(m_pDataBaseQThread);
    stopThread(m_pSettingQThread);
}

void ThreadSingleton::stopRunning()
{
    if (ThreadSingleton *threads = running.exchange(nullptr)) {
        stopThread(threads->m_pDataBaseQThread);
        stopThread(threads->m_pSettingQThread);
    }
}

void ThreadSingleton::initThreads()
{
    m_pDataBaseQThread = startThreadFor(&m_dataBaseThread);
    m_pSettingQThread = startThreadFor(&m_settingThread);
}

QThread *ThreadSingleton::startThreadFor(QObject *worker)
{
    auto *thread = new QThread;
    worker->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    return thread;
}

// Lets the thread finish what it is doing, then ends it.
void ThreadSingleton::stopThread(QPointer<QThread> &thread)
{
    if (thread && thread->isRunning()) {
        // quit() only asks the event loop to end; wait() must follow, since deleting a QThread
        // that still runs aborts the program.
        thread->quit();
        thread->wait();
    }
    delete thread.data();
    thread = nullptr;
}

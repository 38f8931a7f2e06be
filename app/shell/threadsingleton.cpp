#include "threadsingleton.h"

ThreadSingleton::ThreadSingleton()
{
    initThreads();
}

ThreadSingleton::~ThreadSingleton()
{
    stopThread(m_pDataBaseQThread);
    stopThread(m_pSettingQThread);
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
        thread->quit();
        thread->wait();
    }
    delete thread.data();
    thread = nullptr;
}

// A main that ends while a controller's task still works, without the shell's teardown, as a
// test's main does. The task says whether the application object still stood when it ended.
#include "runningtasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>

int main(int argc, char *argv[])
{
    static std::atomic<bool> mainReturns { false };
    QCoreApplication app(argc, argv);
    // As a controller's list: it outlives main.
    auto *tasks = new RunningTasks;
    QThread *task = QThread::create([] {
        while (!mainReturns.load())
            QThread::msleep(1);
        // Works on for a while once main has returned, unless the application ends meanwhile.
        QElapsedTimer working;
        working.start();
        while (QCoreApplication::instance() && working.elapsed() < 1000)
            QThread::msleep(1);
        std::printf("task ended, application %s\n", QCoreApplication::instance() ? "standing" : "gone");
        std::fflush(stdout);
    });
    tasks->add(task);
    task->start();
    mainReturns = true;
    return 0;
}

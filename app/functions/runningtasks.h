#pragma once

#include <QList>
#include <QPointer>
#include <QThread>

// The task threads a controller has started and that have not finished yet. Before the
// application object ends (ShellTeardown), and at the latest before any singleton is destroyed,
// every task still running is waited for, so that no merge works on a table model that is going
// away.
class RunningTasks
{
public:
    RunningTasks();
    ~RunningTasks();
    RunningTasks(const RunningTasks &) = delete;
    RunningTasks &operator=(const RunningTasks &) = delete;

    // Call before the task starts.
    void add(QThread *task);
    // Tasks added that have not finished.
    int count() const;
    void waitAll();
    // Every list's tasks.
    static void waitForAll();
    // Tasks of every list that have not finished.
    static int countAll();

    QList<QPointer<QThread>> m_tasks;
};

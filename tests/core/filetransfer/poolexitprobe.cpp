// A process that ends its application object while the transfer manager's workers stand. It
// counts the manager's own workers, the threads of the process that carry the pool's name, never
// every thread of the process (Qt, the system or a library may start or end one of its own at any
// time). It prints how many were left once the application object was gone; a thread that has
// finished may take a moment to leave the process.
//
// A listing of /proc/self/task taken while threads leave may miss threads that are still there
// (the kernel's walk of the thread list stops at one that has just gone), so the count is taken
// from a listing that the next one repeats, and the number printed is that listing's.
//
//   poolexitprobe            quits at once: the workers may not have reached their event loop
//   poolexitprobe --stood    quits once every worker stands by name, and says how many stood
#include "ekfiletransfermanager.h"
#include "ekfiletransfermanager_p.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace EKSDK_NAMESPACE;

namespace {

const QByteArray kWorkerName(EKFileTransferManagerPrivate::kWorkerThreadName);

// The threads of the process, "tid name state" each; one that left meanwhile is not listed.
QStringList threads()
{
    const QString tasks = QStringLiteral("/proc/self/task/");
    QStringList listed;
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + tid + QStringLiteral("/comm"));
        QFile stat(tasks + tid + QStringLiteral("/stat"));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        // The state follows the name in parentheses.
        const QByteArray fields = stat.readAll();
        const QByteArray state = fields.mid(fields.lastIndexOf(')') + 2, 1);
        listed << tid + QLatin1Char(' ') + QString::fromLocal8Bit(name) + QLatin1Char(' ') + QString::fromLatin1(state);
    }
    return listed;
}

int workersIn(const QStringList &listed)
{
    int count = 0;
    for (const QString &thread : listed)
        count += thread.section(QLatin1Char(' '), 1, -2).toLocal8Bit() == kWorkerName;
    return count;
}

int workers()
{
    return workersIn(threads());
}

// The threads as two listings in a row give them: none leaving meanwhile.
QStringList settledThreads()
{
    QStringList last = threads();
    for (;;) {
        QStringList next = threads();
        if (next == last)
            return next;
        last = next;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const bool stood = argc > 1 && qstrcmp(argv[1], "--stood") == 0;
    int seen = 0;
    {
        QCoreApplication app(argc, argv);
        EKFileTransferManager::getInstance();
        // Each worker names its thread as it starts: looked at every 10 ms until all stand.
        const QDeadlineTimer deadline(30000);
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &app, [&] {
            seen = workers();
            if (!stood || seen == EKFileTransferManagerPrivate::kWorkerCount || deadline.hasExpired())
                app.quit();
        });
        look.start(stood ? 10 : 0);
        app.exec();
    }
    QElapsedTimer clock;
    clock.start();
    QStringList listed = settledThreads();
    while (workersIn(listed) > 0 && clock.elapsed() < 5000) {
        QThread::yieldCurrentThread();
        listed = settledThreads();
    }
    if (stood)
        std::printf("%d workers stood, ", seen);
    std::printf("%d workers left\n", workersIn(listed));
    // What stood in the process then (tid, name, state), to tell a worker that did not end from
    // one still leaving.
    if (workersIn(listed) > 0)
        std::printf("threads: %s\n", qPrintable(listed.join(QStringLiteral(", "))));
    std::fflush(stdout);
    return 0;
}

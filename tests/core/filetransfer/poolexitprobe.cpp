// A process that ends its application object while the transfer manager's workers stand. It
// prints how many threads the manager left once the application object was gone (a thread that
// has finished may take a moment to leave the process).
#include "ekfiletransfermanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace EKSDK_NAMESPACE;

namespace {

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

int main(int argc, char *argv[])
{
    int before = 0;
    {
        QCoreApplication app(argc, argv);
        before = threadCount();
        EKFileTransferManager::getInstance();
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
    }
    QElapsedTimer clock;
    clock.start();
    while (threadCount() > before && clock.elapsed() < 5000)
        QThread::yieldCurrentThread();
    std::printf("%d threads left\n", threadCount() - before);
    std::fflush(stdout);
    return 0;
}

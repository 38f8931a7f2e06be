// The tray icon of a logged-in program with nothing unread, left alone: the process's CPU time over
// a stretch of idle seconds with the tray icon (widget interface, its pop-up window set up), beside
// the same stretch of the bare event loop in the same run before the icon exists.
// Usage: bench_trayidle [seconds] (default 20 each).
#include "benchsupport.h"
#include "csystemtrayicon.h"
#include "logincontroller.h"
#include "windowcontroller.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <ctime>

namespace {

// CPU time of this process, every thread, in milliseconds at the clock's own resolution.
double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// CPU milliseconds of this process over that many idle seconds of the event loop.
double idleCpuMs(int seconds)
{
    const double before = processCpuMs();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return processCpuMs() - before;
}

QString share(double cpuMs, int seconds)
{
    return QString::number(cpuMs / (seconds * 1000.0) * 100.0, 'f', 3) + QStringLiteral(" %");
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    BenchSupport::useTemporaryHome(folder.path());
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int seconds = BenchSupport::intArgument(argc, argv, 1, 20);
    QWidget popup;
    WindowController::getInstance()->setTooltipWindow(&popup);
    LoginController::getInstance()->setLogined(true);
    idleCpuMs(1);
    const double bare = idleCpuMs(seconds);
    CSystemTrayIcon tray(QIcon(QStringLiteral(":/resources/EKVO.ico")));
    tray.show();
    idleCpuMs(1);
    const double withTray = idleCpuMs(seconds);
    out << "| idle " << seconds << " s, logged in, nothing unread | CPU ms | share of one core |\n|---|---|---|\n";
    out << "| bare event loop | " << QString::number(bare, 'f', 2) << " | " << share(bare, seconds) << " |\n";
    out << "| with the tray icon | " << QString::number(withTray, 'f', 2) << " | " << share(withTray, seconds) << " |\n";
    return 0;
}

/*
 * Probes the old copy's local socket until no one answers, then starts ekvo; the result serves the
 * launchers as exit code.
 */
#include "restartlauncher.h"

#include "shellplatform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <cstdio>

namespace {
const int ConnectWaitMs = 100;
const int RetryMs = 100;
} // namespace

bool RestartLauncher::ekvoRunning()
{
    QLocalSocket socket;
    socket.connectToServer(ShellPlatform::singleInstanceName(QLatin1String(ShellPlatform::ProgramName)));
    return socket.waitForConnected(ConnectWaitMs);
}

int RestartLauncher::restart(const QStringList &arguments, int deadlineMs)
{
    const QDeadlineTimer deadline(deadlineMs);
    while (ekvoRunning()) {
        // Checked after the probe, so even a deadline of 0 starts ekvo when no copy answers.
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the running ekvo did not end\n");
            return 1;
        }
        // Needs the caller's QCoreApplication, without which neither the loop nor the timer runs.
        QEventLoop pause;
        QTimer::singleShot(RetryMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (!ShellPlatform::startBeside(QLatin1String(ShellPlatform::ProgramName), arguments)) {
        std::fprintf(stderr, "ekvo did not start\n");
        return 1;
    }
    return 0;
}

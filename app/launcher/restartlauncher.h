#pragma once

#include <QString>
#include <QStringList>

// The work of the programs that take over from ekvo (the launcher, the hardware-acceleration
// companion): wait until the old copy has released its single-instance socket, then start ekvo
// again from the folder of this program.
class RestartLauncher
{
public:
    // Waits at most deadlineMs; 0 when ekvo was started, 1 when the old copy never let go or ekvo
    // did not start.
    // ekvo gets the arguments given.
    static int restart(const QStringList &arguments = QStringList(), int deadlineMs = 60000);
    // Whether a copy of ekvo of this user and data folder answers now.
    static bool ekvoRunning();
};

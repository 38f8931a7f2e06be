// ekvo-launcher [ekvo's arguments]: started by ekvo when it restarts; starts ekvo again, with the
// arguments given, once the old copy is gone.
#include "restartlauncher.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    return RestartLauncher::restart(application.arguments().mid(1));
}

// ekvo-accel start|stop [ekvo's arguments]: records the hardware-acceleration choice in config.ini (read by the
// library at start) and starts ekvo again once the old copy is gone.
#include "ekpaths.h"
#include "restartlauncher.h"

#include <QCoreApplication>
#include <QSettings>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()
        || (arguments.first() != QLatin1String("start") && arguments.first() != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: ekvo-accel start|stop [arguments of ekvo]\n");
        return 2;
    }
    {
        QSettings settings(EKSDK_NAMESPACE::EkPaths::writableConfigFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hardware/accelerationHardWare"), arguments.first() == QLatin1String("start"));
    }
    return RestartLauncher::restart(arguments.mid(1));
}

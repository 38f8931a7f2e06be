#pragma once

#include "devlog.h"
#include "devserver.h"
#include "devserversettings.h"

#include <QDir>
#include <QString>
#include <QTextStream>

#include <memory>

// An in-process stand-in on free loopback ports with its log silenced, its data under dataFolder;
// null (the reason written to out) when it cannot listen.
inline std::unique_ptr<DevServer> startBenchStandIn(
    DevServerSettings settings, const QString &dataFolder, QTextStream &out)
{
    DevLog::setSink([](const QString &) {});
    settings.useFreePorts();
    settings.dataFolder = dataFolder;
    QDir().mkpath(dataFolder);
    auto server = std::make_unique<DevServer>(settings);
    QString error;
    if (!server->listen(&error)) {
        out << "stand-in: " << error << Qt::endl;
        server.reset();
    }
    return server;
}

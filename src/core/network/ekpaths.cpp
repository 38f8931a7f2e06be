#include "ekpaths.h"

#include <QDir>
#include <QStandardPaths>

EKSDK_BEGIN_NAMESPACE

QString EkPaths::appRoot()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir::toNativeSeparators(documents + QStringLiteral("/Ekvo Enterprise"));
}

QString EkPaths::appFolder(const QString &name)
{
    const QString folder = QDir::toNativeSeparators(appRoot() + QLatin1Char('/') + name);
    QDir().mkpath(folder);
    return folder;
}

QString EkPaths::configFile()
{
    return appFolder(QStringLiteral("config")) + QDir::separator() + QStringLiteral("config.ini");
}

QString EkPaths::logFolder()
{
    return appFolder(QStringLiteral("log"));
}

QString EkPaths::uuidFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    return QDir::toNativeSeparators(config) + QDir::separator() + QStringLiteral("uuid.ini");
}

EKSDK_END_NAMESPACE

/*
 * Sets the starting values of the session data, reads config.ini and keeps the device identifier
 * on disk. Each settings access opens its own QSettings, so the static readers work before the
 * object is complete, as the constructor needs for osText.
 */
#include "sdkdatamanager.h"

#include "ekpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

EKSDK_BEGIN_NAMESPACE

namespace {
const char kDefaultServerHost[] = "im.ekvo.com";
const char kDefaultAppVersion[] = "3.6.0102";
} // namespace

DataManager::DataManager()
    : appVersion(QString::fromLatin1(kDefaultAppVersion))
    , sessionUuid(QUuid::createUuid().toString())
    , loginHost(QString::fromLatin1(kDefaultServerHost))
    , fileServerHost(QString::fromLatin1(kDefaultServerHost))
    , osText(getOsVersion())
{
}

DataManager::~DataManager() = default;

const char *DataManager::defaultServerHost()
{
    return kDefaultServerHost;
}

QString DataManager::getOsVersion()
{
    // The value is text, and QVariant::toBool takes an empty text, "0" and "false" in any case as
    // false, the rest as true: "1" gives ";1".
    const bool acceleration = getValue(QStringLiteral("accelerationHardWare"), QStringLiteral("hardware"),
                                       QStringLiteral("false"))
                                  .toBool();
    return acceleration ? QStringLiteral(";1") : QStringLiteral(";0");
}

QString DataManager::createUuid()
{
    const QString path = EkPaths::uuidFile();
    // Two processes starting together on a new device must not make two identifiers.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLockFile lock(path + QStringLiteral(".create.lock")); // QSettings itself locks ".lock"
    // Held over both the read and the write: a second process waits here and then finds the
    // identifier the first one saved.
    lock.lock();
    QSettings settings(path, QSettings::IniFormat);
    QUuid uuid = settings.value(QStringLiteral("Settings/uuid")).toUuid();
    // A missing entry and one that is no valid UUID both come out null and are replaced.
    if (uuid.isNull()) {
        uuid = QUuid::createUuid();
        settings.setValue(QStringLiteral("Settings/uuid"), uuid.toString());
        // Written out while the lock is still held, so that the next process reads it.
        settings.sync();
    }
    m_deviceUuid = uuid;
    return uuid.toString();
}

QString DataManager::getConfigureFileDir()
{
    return EkPaths::configFile();
}

QVariant DataManager::getValue(const QString &key, const QString &group, const QVariant &defaultValue)
{
    QSettings settings(getConfigureFileDir(), QSettings::IniFormat);
    return settings.value(group + QLatin1Char('/') + key, defaultValue);
}

void DataManager::clearSubServer()
{
    subServerHost = QString();
    subServerPort = 0;
}

// A push request built after this carries no organisation id and ends with its type byte.
void DataManager::clearOrgAccount()
{
    orgIdText = QString();
    orgUserNo = QString();
    orgPassword = QString();
}

EKSDK_END_NAMESPACE

/*
 * Serves settings to QML by key and group through Utils, except for the auto-start key, which
 * reading and writing both divert to ShellPlatform. skinColour and uploadFolder read through
 * getValue and add their own fallbacks. Log uploads leave as a signal to the settings worker.
 */
#include "settingscontroller.h"

#include <QColor>
#include <QDir>

#include "shellplatform.h"
#include "threadsingleton.h"
#include "utils.h"

const char *const SettingsController::AutoStartKey = "autoStart";

SettingsController::SettingsController(QObject *parent)
    : QObject(parent)
{
    // An automatic connection: the slot runs in the thread its receiver lives in, so emitting
    // returns at once only while that is another thread.
    connect(this, &SettingsController::sigUploadLogFiles, &ThreadSingleton::getInstance()->m_settingThread,
        &SettingThread::uploadLogFile);
}

SettingsController::~SettingsController() = default;

// A stored truth value or number reads back as the file holds it, as text, also while the
// process still has the typed value it wrote in its settings cache; QML compares with "true".
QString SettingsController::skinColour(const QString &fallback)
{
    // Missing or unparsable text makes an invalid colour, hence the fallback. name() drops any
    // alpha: "#80ff0000" comes back as "#ff0000".
    const QColor stored(getValue(QStringLiteral("skincolor"), QStringLiteral("skin")).toString());
    return stored.isValid() ? stored.name() : fallback;
}

QUrl SettingsController::uploadFolder()
{
    const QString stored = getValue(QStringLiteral("uploadpath"), QStringLiteral("filetranspath")).toString();
    return stored.isEmpty() ? QUrl::fromLocalFile(QDir::homePath()) : QUrl(stored);
}

QVariant SettingsController::getValue(QString key, QString group, QVariant defaultValue)
{
    if (key == QLatin1String(AutoStartKey))
        return ShellPlatform::autoStartRegistered();
    // Read with an invalid default so that an absent key can be recognised; the caller's default
    // is then returned with its own type, not as text.
    const QVariant stored = Utils::getInstance()->readConfig(key, group, QVariant());
    if (!stored.isValid())
        return defaultValue;
    switch (stored.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return stored.toString();
    default:
        return stored;
    }
}

void SettingsController::setValue(QVariant value, QString key, QString group)
{
    if (key == QLatin1String(AutoStartKey)) {
        setAutoStartup(value.toBool());
        return;
    }
    Utils::getInstance()->writeConfig(key, group, value);
}

void SettingsController::setAutoStartup(bool on)
{
    ShellPlatform::setAutoStart(on);
}

void SettingsController::uploadLogFiles(bool uploadall)
{
    emit sigUploadLogFiles(uploadall);
}

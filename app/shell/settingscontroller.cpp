#include "settingscontroller.h"

#include "shellplatform.h"
#include "threadsingleton.h"
#include "utils.h"

const char *const SettingsController::AutoStartKey = "autoStart";

SettingsController::SettingsController(QObject *parent)
    : QObject(parent)
{
    connect(this, &SettingsController::sigUploadLogFiles, &ThreadSingleton::getInstance()->m_settingThread,
        &SettingThread::uploadLogFile);
}

SettingsController::~SettingsController() = default;

QVariant SettingsController::getValue(QString key, QString group, QVariant defaultValue)
{
    if (key == QLatin1String(AutoStartKey))
        return ShellPlatform::autoStartRegistered();
    return Utils::getInstance()->readConfig(key, group, defaultValue);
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

#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

// Configuration access for the QML interface ("settings"): value first on writing, the group
// defaulting to "Settings". The key "autoStart" stands for the desktop's start-at-log-in entry,
// not for a key of config.ini. Also the trigger of the diagnostic log upload, which runs on the
// settings worker thread.
class SettingsController : public QObject, public EkSingleton<SettingsController>
{
    Q_OBJECT
    friend class EkSingleton<SettingsController>;

public:
    ~SettingsController() override;

    // For "autoStart" whether the program starts at log-in (group and default ignored).
    Q_INVOKABLE QVariant getValue(
        QString key, QString group = QStringLiteral("Settings"), QVariant defaultValue = QVariant());
    // For "autoStart" the value's truth switches the start at log-in; config.ini is untouched.
    Q_INVOKABLE void setValue(QVariant value, QString key, QString group = QStringLiteral("Settings"));
    Q_INVOKABLE void setAutoStartup(bool on);
    // The interface's colour: the stored "skin/skincolor" as "#rrggbb", else the fallback (the
    // widget interface's default; main.qml passes the QML interface's).
    Q_INVOKABLE QString skinColour(const QString &fallback = QStringLiteral("#0067b8"));
    // Asks the settings worker for the log upload and returns at once: with uploadall the logs
    // are sent in any case, without only when they hold a crash dump.
    Q_INVOKABLE void uploadLogFiles(bool uploadall = true);
    // Where the file choosers of both interfaces open: the folder of the last upload
    // ("filetranspath/uploadpath"), the home folder while none is stored.
    Q_INVOKABLE QUrl uploadFolder();

    static const char *const AutoStartKey;

signals:
    void sigUploadLogFiles(bool uploadall);

private:
    explicit SettingsController(QObject *parent = nullptr);
};

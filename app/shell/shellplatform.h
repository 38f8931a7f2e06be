#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the program needs of the desktop it runs on, in one place: the single-instance socket, the
// companion programs installed beside ekvo, the desktop's browser and file manager, the tray, and
// the deployment's web addresses.
class ShellPlatform
{
public:
    // File names of the programs installed beside ekvo.
    static const char *const ProgramName;
    static const char *const LauncherName;
    static const char *const AccelerationName;

    // Full name of the local socket that answers a second start: the program's file name, the user
    // and the data folder, so that two profiles run side by side and other users never meet it.
    // Kept in the user's runtime folder when there is one.
    static QString singleInstanceName(const QString &programFileName);

    // Absolute path of a program installed beside the running executable (never looked up in PATH).
    static QString besideProgram(const QString &fileName);

    // Starts a program beside this one, detached, with the given arguments; false when it did not
    // start.
    static bool startBeside(const QString &fileName, const QStringList &arguments = QStringList());

    // Opens a web address in the desktop's browser or a local file URL in its file manager.
    static bool openUrl(const QUrl &url);

    // Shows a local file selected in the desktop's file manager (its D-Bus service), else opens its
    // folder with xdg-open (an argument list, no shell); false when neither could be asked.
    static bool showInFolder(const QString &localPath);

    // Whether a tray host is there to show the icon; the program works without one.
    static bool trayAvailable();
    // Whether the desktop composes translucent windows (an X compositing manager runs); without
    // one a translucent window's clear pixels show black.
    static bool compositorRunning();

    // The download folder's parent: the user's Downloads location.
    static QString downloadRoot();

    // Start at log-in: the desktop's autostart entry named "ekvo"
    // (<XDG_CONFIG_HOME>/autostart/ekvo.desktop), registered when it exists and is not empty.
    static QString autoStartEntryPath();
    static bool autoStartRegistered();
    // Writes or removes the entry; false when that failed.
    static bool setAutoStart(bool on);
    // The entry's text for a program at that path.
    static QByteArray autoStartEntry(const QString &program);

    // Deployment values of the service.
    static QString defaultServerHost();
    static QString updateBaseAddress();
    static QUrl productSiteUrl();
};

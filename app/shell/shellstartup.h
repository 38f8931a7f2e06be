#pragma once

#include <QByteArray>
#include <QString>

class SingleApplication;

// The program's start: one running copy per user and data folder, the look of both interfaces,
// the queued global initialisation, and the event loop.
class ShellStartup
{
public:
    // The whole of main.
    static int run(int argc, char *argv[]);
    // What the web view of the web applications needs before the application object exists.
    static void prepareWebEngine();
    // What follows the single-instance decision: resources, font, name and version, style sheet,
    // the Clipboard QML type, the queued global initialisation and the render loop.
    static void prepare(SingleApplication &application);
    // The program's resource bundles (images, QML views, style sheets); a second call does nothing.
    static void registerResources();
    // The style sheet's bytes up to the first NUL, as UTF-8.
    static QString styleSheetText(const QByteArray &bytes);

    static const char *const ApplicationName;
    static const char *const ApplicationVersion;
};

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
    // The GL context every later window's context shares with, which the web view draws in (what
    // Qt::AA_ShareOpenGLContexts makes at the application's start): made once, and only when
    // needed, since the first GL context brings in the GL driver (tens of MB with a software one).
    static void shareGlContexts();
    // Around the making of a web page or profile; the first makes the shared GL context where Quick
    // windows draw with GL. Chromium refuses its sandbox to root and ends the
    // whole program when its first page or profile is made; it reads the switch that turns the
    // sandbox off only then. As root the switch is in the environment between starting(true) and
    // starting(false) alone, so no program started later (the desktop's opener, a restart, what
    // they start) runs without the sandbox. A switch the user set is left alone.
    static void webEngineStarting(bool starting, bool asRoot);
    // What follows the single-instance decision: resources, font, name and version, style sheet,
    // the queued global initialisation, the render loop, and the windows'
    // drawing without GL.
    static void prepare(SingleApplication &application);
    // Whether Quick windows draw with GL: no scene graph backend chosen by the program or by
    // QT_QUICK_BACKEND (or "rhi"). Read after prepare(), which chooses.
    static bool quickWindowsDrawWithGl();
    // The QML types of the module CustomControls (Clipboard, FileChooser), registered with every
    // application object made where this library is loaded, the program's and the tests' alike.
    static void registerQmlTypes();
    // The program's resource bundles (images, QML views, style sheets); a second call does nothing.
    static void registerResources();
    // Qt's own Chinese texts (file dialogs, standard buttons) from the system's Qt translations;
    // false when they are not installed. A second call does nothing.
    static bool installQtTranslations();
    // The style sheet's bytes up to the first NUL, as UTF-8.
    static QString styleSheetText(const QByteArray &bytes);

    static const char *const ApplicationName;
    static const char *const ApplicationVersion;
    // The program's picture, as the tray shows it on line: the icon of its own windows.
    static const char *const ProgramIcon;
};

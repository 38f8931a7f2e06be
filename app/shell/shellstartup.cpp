#include "shellstartup.h"

#include "clipboard.h"
#include "filechooser.h"
#include "ekpaths.h"
#include "exiteventprocesser.h"
#include "profileoption.h"
#include "screenplacement.h"
#include "shellteardown.h"
#include "shelltesthook.h"
#include "singleapplication.h"
#include "utils.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QTranslator>
#include <QtQml>
#include <cstdlib>
#include <memory>
#include <utility>

QT_BEGIN_NAMESPACE
// QtGui's own, which Qt::AA_ShareOpenGLContexts sets at the application's start.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

const char *const ShellStartup::ApplicationName = "Ekvo";
const char *const ShellStartup::ApplicationVersion = "5.6.20170118";
const char *const ShellStartup::ProgramIcon = ":/resources/EKVO.ico";

void ShellStartup::registerResources()
{
    Q_INIT_RESOURCE(ekvoresources);
    Q_INIT_RESOURCE(ekvoqml);
    Q_INIT_RESOURCE(ekvoqss);
    Q_INIT_RESOURCE(msgrecord);
    Q_INIT_RESOURCE(ekvowidget);
    Q_INIT_RESOURCE(widgetpictures);
    Q_INIT_RESOURCE(mainwindowimages);
    Q_INIT_RESOURCE(mainwindowqmlpictures);
    Q_INIT_RESOURCE(applications);
}

void ShellStartup::registerQmlTypes()
{
    qmlRegisterType<Clipboard>("CustomControls", 1, 0, "Clipboard");
    qmlRegisterType<FileChooser>("CustomControls", 1, 0, "FileChooser");
}

namespace {
// The bundles are there as soon as the program is loaded, as with resources linked into it.
const struct ResourceRegistration
{
    ResourceRegistration() { ShellStartup::registerResources(); }
} resourceRegistration;

// Every program and test that links the views gets their QML types with its application object.
void registerQmlTypesAtStartup()
{
    ShellStartup::registerQmlTypes();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerQmlTypesAtStartup)

QString ShellStartup::styleSheetText(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
}

bool ShellStartup::installQtTranslations()
{
    // The program speaks Chinese whatever the system's language: so do Qt's own dialogs and buttons.
    static QTranslator qtbase;
    if (!qtbase.isEmpty())
        return true;
    return qtbase.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(&qtbase);
}

namespace {
const char *const NoGlIntegration = "QT_XCB_GL_INTEGRATION";
} // namespace

void ShellStartup::prepare(SingleApplication &application)
{
    // Before anything is read or written there.
    EKSDK_NAMESPACE::EkPaths::tightenAppFolder();
    registerResources();
    installQtTranslations();
    QFont font;
    font.setFamily(Utils::getInstance()->getFontFamily());
    QApplication::setFont(font);
    QApplication::setApplicationName(QLatin1String(ApplicationName));
    QApplication::setApplicationVersion(QLatin1String(ApplicationVersion));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ScreenPlacement::centreUnplacedQuickWindows(application);
    QFile styleSheet(QStringLiteral(":/qss/ekvowidget.qss"));
    styleSheet.open(QIODevice::ReadOnly);
    application.setStyleSheet(styleSheetText(styleSheet.readAll()));
    styleSheet.close();
    QTimer::singleShot(1, &application, SLOT(GlobalInitPlace()));
    static ExitEventProcesser exitEventProcesser;
    application.installNativeEventFilter(&exitEventProcesser);
    // Neither interface needs GL, which spares the GL driver (tens of MB with a software one):
    // widget windows (the widget interface's, and the menus and dialogs of both) are plain raster
    // ones (no QOpenGLWidget or QQuickWidget in them), and Quick windows (the QML interface's, and
    // the QML windows and web pages of the widget interface) draw with Qt Quick's software
    // renderer (the views use no shader effects) unless QT_QUICK_BACKEND chooses one; Qt WebEngine
    // then composites its pages in software too. Where Quick windows draw with GL they share with a
    // context made before them.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    if (quickWindowsDrawWithGl()) {
        qputenv("QSG_RENDER_LOOP", "threaded");
        if (!Utils::getInstance()->widgetInterface())
            shareGlContexts();
    } else {
        // Qt's threaded loop for software-drawn windows hangs when a window is destroyed (the GUI
        // thread waits for the window's render thread to end, which waits for work): these windows
        // draw on the GUI thread.
        qputenv("QSG_RENDER_LOOP", "basic");
        // Nothing draws with GL: Qt's X11 platform makes no GL integration (Qt WebEngine asks it
        // for one with the first page, and GLX then loads the driver).
        if (!qEnvironmentVariableIsSet(NoGlIntegration))
            qputenv(NoGlIntegration, "none");
    }
}

bool ShellStartup::quickWindowsDrawWithGl()
{
    // As Qt Quick and Qt WebEngine read it: the backend the program chose, else QT_QUICK_BACKEND.
    QString backend = QQuickWindow::sceneGraphBackend();
    if (backend.isEmpty())
        backend = qEnvironmentVariable("QT_QUICK_BACKEND");
    return backend.isEmpty() || backend == QLatin1String("rhi");
}

void ShellStartup::shareGlContexts()
{
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] {
        QOpenGLContext *shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

namespace {
const char *const DisableSandbox = "QTWEBENGINE_DISABLE_SANDBOX";
bool sandboxSwitchIsOurs = false;
} // namespace

void ShellStartup::webEngineStarting(bool starting, bool asRoot)
{
    if (starting) {
        // A web view draws with GL only in GL-drawn Quick windows; in software-drawn ones Qt
        // WebEngine composites in software and needs no context.
        if (quickWindowsDrawWithGl())
            shareGlContexts();
        if (asRoot && !qEnvironmentVariableIsSet(DisableSandbox)) {
            qputenv(DisableSandbox, "1");
            sandboxSwitchIsOurs = true;
        }
    } else if (sandboxSwitchIsOurs) {
        qunsetenv(DisableSandbox);
        sandboxSwitchIsOurs = false;
    }
}

namespace {

// The event loop of run() and what it reports to; empty while the loop does not run.
SingleApplication *runningApplication = nullptr;
ShellTestHook *runningHook = nullptr;

// Qt ends the process with exit(1) from inside the event loop when the X server goes. The
// singletons would then be destroyed under windows and views that still show them, which crashed.
// Registered once the global initialisation made them, this runs first at that exit: the process
// ends here, what must end is ended, and nothing of what still stands is destroyed.
void endWhenLeftWhileRunning()
{
    SingleApplication *application = std::exchange(runningApplication, nullptr);
    if (!application)
        return;
    ShellTeardown::whenTheDisplayIsGone();
    application->releaseInstance();
    if (runningHook)
        runningHook->finished(1);
    std::_Exit(1);
}

} // namespace

int ShellStartup::run(int argc, char *argv[])
{
    ProfileOption::apply(argc, argv);
    SingleApplication application(argc, argv);
    if (application.isRunning())
        return 0;
    prepare(application);
    std::unique_ptr<ShellTestHook> hook;
    if (ShellTestHook::enabled())
        hook.reset(new ShellTestHook(&application));
    QObject::connect(&application, &SingleApplication::globalInitDone, [] { std::atexit(endWhenLeftWhileRunning); });
    runningApplication = &application;
    runningHook = hook.get();
    const int status = application.exec();
    runningApplication = nullptr;
    runningHook = nullptr;
    if (hook)
        hook->finished(status);
    return status;
}

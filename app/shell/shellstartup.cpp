#include "shellstartup.h"

#include "clipboard.h"
#include "ekpaths.h"
#include "exiteventprocesser.h"
#include "profileoption.h"
#include "screenplacement.h"
#include "shelltesthook.h"
#include "singleapplication.h"
#include "utils.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QTimer>
#include <QTranslator>
#include <QtQml>
#include <memory>

QT_BEGIN_NAMESPACE
// QtGui's own, which Qt::AA_ShareOpenGLContexts sets at the application's start.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

const char *const ShellStartup::ApplicationName = "Ekvo";
const char *const ShellStartup::ApplicationVersion = "5.6.20170118";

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

namespace {
// The bundles are there as soon as the program is loaded, as with resources linked into it.
const struct ResourceRegistration
{
    ResourceRegistration() { ShellStartup::registerResources(); }
} resourceRegistration;
} // namespace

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
    qmlRegisterType<Clipboard>("CustomControls", 1, 0, "Clipboard");
    QTimer::singleShot(1, &application, SLOT(GlobalInitPlace()));
    static ExitEventProcesser exitEventProcesser;
    application.installNativeEventFilter(&exitEventProcesser);
    qputenv("QSG_RENDER_LOOP", "threaded");
    // The QML interface's windows draw with GL from the first one on. The widget interface needs
    // GL only with its first web page or QML window: its widget windows are plain raster ones (no
    // QOpenGLWidget or QQuickWidget in them), which spares the GL driver.
    if (Utils::getInstance()->widgetInterface())
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    else
        shareGlContexts();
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
    const int status = application.exec();
    if (hook)
        hook->finished(status);
    return status;
}

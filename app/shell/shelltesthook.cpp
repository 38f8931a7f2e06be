/*
 * Reports what the running program does and lets a test steer it from outside. Events flow out:
 * the event filter and the application's signals end in record(), which appends a line to the
 * events file. Commands flow in: onConnection() reads lines from the control socket, answer()
 * carries them out or queues them for the tray icon, and the result goes back on the same
 * connection. The hook is the application's child and works on its thread.
 */
#include "shelltesthook.h"

#include "core.h"
#include "csystemtrayicon.h"
#include "logincontroller.h"
#include "singleapplication.h"
#include "utils.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

const char *const ShellTestHook::Variable = "EKVO_TEST_HOOK";

namespace {

// QML windows and other plain windows; a widget's own window is reported as the widget.
bool isPlainWindow(QObject *object)
{
    // QWidgetWindow is the window Qt makes behind a top-level widget. It is matched by name
    // because the class is private to Qt; counting it would list such a widget twice.
    return qobject_cast<QWindow *>(object) && !object->inherits("QWidgetWindow");
}

QJsonObject describe(QObject *object, const QString &title, bool visible)
{
    return { { QStringLiteral("class"), QLatin1String(object->metaObject()->className()) },
        { QStringLiteral("object"), object->objectName() }, { QStringLiteral("title"), title },
        { QStringLiteral("visible"), visible } };
}

} // namespace

ShellTestHook::ShellTestHook(SingleApplication *application)
    : QObject(application)
    , m_application(application)
    , m_events(QFile::decodeName(qgetenv(Variable)))
    , m_control(new QLocalServer(this))
{
    // Appending keeps the lines of earlier processes that wrote to the same file; the pid in each
    // line tells them apart.
    m_events.open(QIODevice::WriteOnly | QIODevice::Append);
    const QString controlName = m_events.fileName() + QStringLiteral(".ctl");
    // A socket file left by a process that ended abruptly would make listen() fail on Unix.
    QLocalServer::removeServer(controlName);
    m_control->listen(controlName);
    connect(m_control, &QLocalServer::newConnection, this, &ShellTestHook::onConnection);
    connect(application, &SingleApplication::globalInitDone, this, &ShellTestHook::onStarted);
    // Closing a local server removes its socket file by name: once a successor may run, that
    // file may already be the successor's, so the control socket goes before the hand-over.
    connect(application, &SingleApplication::instanceReleased, m_control, &QLocalServer::close);
    // A filter on the application object sees the events of every object on the main thread, so
    // windows made later need no filter of their own.
    application->installEventFilter(this);
}

ShellTestHook::~ShellTestHook() = default;

bool ShellTestHook::enabled()
{
    return !qEnvironmentVariableIsEmpty(Variable);
}

void ShellTestHook::record(const QString &name, QJsonObject fields)
{
    fields.insert(QStringLiteral("event"), name);
    fields.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    m_events.write(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
    m_events.flush();
}

void ShellTestHook::finished(int status)
{
    m_control->close();
    record(QStringLiteral("exit"), { { QStringLiteral("status"), status } });
}

void ShellTestHook::onStarted()
{
    const bool widget = Utils::getInstance()->widgetInterface();
    record(QStringLiteral("started"),
        { { QStringLiteral("interface"), widget ? QStringLiteral("widget") : QStringLiteral("qml") },
            { QStringLiteral("server"), m_application->serverName() },
            { QStringLiteral("arguments"), QJsonArray::fromStringList(QCoreApplication::arguments().mid(1)) } });
    // The signal behind this slot comes before a postponed start-again warning is issued, so the
    // connection is in place in time for it.
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        connect(tray, &CSystemTrayIcon::warnStartAgain, this, [this] { record(QStringLiteral("warned")); });
}

bool ShellTestHook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
            record(QStringLiteral("shown"), describe(widget, widget->windowTitle(), true));
        else if (isPlainWindow(watched))
            record(QStringLiteral("shown"), describe(watched, static_cast<QWindow *>(watched)->title(), true));
    }
    return QObject::eventFilter(watched, event);
}

void ShellTestHook::onConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *connection = m_control->nextPendingConnection()) {
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
            // A command may arrive in pieces: an unfinished line stays buffered until its newline
            // comes, and several lines received together are answered in order.
            while (connection->canReadLine()) {
                const QString command = QString::fromUtf8(connection->readLine()).trimmed();
                connection->write(QJsonDocument(answer(command)).toJson(QJsonDocument::Compact) + '\n');
                connection->flush();
            }
        });
    }
}

QJsonObject ShellTestHook::state() const
{
    QJsonArray windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && !widget->inherits("QMenu"))
            windows.append(describe(widget, widget->windowTitle(), widget->isVisible()));
    }
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (isPlainWindow(window))
            windows.append(describe(window, window->title(), window->isVisible()));
    }
    return { { QStringLiteral("logined"), LoginController::getInstance()->getLogined() },
        { QStringLiteral("windows"), windows } };
}

QJsonObject ShellTestHook::answer(const QString &command)
{
    CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
    // The slot runs from the event loop, after the answer has been written and flushed; run
    // directly, quit could end the program before the test got its answer. With tray as context
    // the call is dropped if the tray goes first.
    const auto later = [tray](void (CSystemTrayIcon::*slot)()) {
        QTimer::singleShot(0, tray, slot);
        return QJsonObject { { QStringLiteral("ok"), true } };
    };
    if (command == QLatin1String("state"))
        return state();
    if (command == QLatin1String("hide")) {
        int hidden = 0;
        // The comma expression hides the window and yields 1, so two visible widgets and one
        // visible QML window give 3.
        for (QWidget *widget : QApplication::topLevelWidgets())
            hidden += widget->isVisible() ? (widget->hide(), 1) : 0;
        for (QWindow *window : QGuiApplication::topLevelWindows())
            hidden += isPlainWindow(window) && window->isVisible() ? (window->hide(), 1) : 0;
        return { { QStringLiteral("hidden"), hidden } };
    }
    if (command.startsWith(QLatin1String("screenshot "))) {
        QScreen *screen = QGuiApplication::primaryScreen();
        // Window 0 means the whole screen. The prefix with its space is 11 characters, so
        // "screenshot /tmp/a.png" saves to /tmp/a.png.
        const bool saved = screen && screen->grabWindow(0).save(command.mid(11));
        return { { QStringLiteral("saved"), saved } };
    }
    // The commands above work without a tray icon; every command from here on, an unknown one
    // included, needs it.
    if (!tray)
        return { { QStringLiteral("error"), QStringLiteral("not started") } };
    if (command == QLatin1String("quit"))
        return later(&CSystemTrayIcon::slot_onQuit);
    if (command == QLatin1String("logout"))
        return later(&CSystemTrayIcon::slot_onLogout);
    if (command == QLatin1String("reboot")) {
        QTimer::singleShot(0, tray, [tray] { tray->slot_onReboot(false); });
        return { { QStringLiteral("ok"), true } };
    }
    if (command == QLatin1String("changeModel"))
        return later(&CSystemTrayIcon::onChangeModel);
    return { { QStringLiteral("error"), QStringLiteral("unknown command") } };
}

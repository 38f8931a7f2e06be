/*
 * Holds the registered windows in guarded pointers, with separate sets for the widget and QML
 * log-in, main and tooltip windows; the interface setting, asked at each call, picks the set.
 * Stored "geometry" and "screen" rectangles feed the log-in placement, which writes them back, and
 * a screen change later rescales the same entries. Docking runs from the timer once startTimer is
 * called: each tick weighs login state, cursor, window frame and m_bShowMainWindow, then slides,
 * docks or undocks the QML main window. The window lists live here and are lent to the managers,
 * so releasing windows has to keep both lists and key maps consistent.
 */
#include "windowcontroller.h"

#include "core.h"
#include "eklog.h"
#include "ektimings.h"
#include "logincontroller.h"
#include "messagestore.h"
#include "shellstartup.h"
#include "desktopopener.h"
#include "dockstrip.h"
#include "settingscontroller.h"
#include "utils.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {

// Both durations below pass through EkTimings::ms before use, so the real waits are whatever that
// call returns for them.
const QString LogModule = QStringLiteral("eksdk");
const int DockingTickMs = 500;
const int SlideStepMs = 50;
const int SlideSteps = 5;
const int DockedStrip = 2;

// Log-in window sizes of the two interfaces.
const int QmlLoginWidth = 280;
const int QmlLoginMaxHeight = 620;
const int WidgetLoginMaxWidth = 470;
const int WidgetLoginMaxHeight = 400;

// An interface's log-in and main window share one group: the main window rectangle saved by
// setWindowGeometry is the one the next log-in placement starts from.
QString geometryGroup(bool widget)
{
    return widget ? QStringLiteral("mainwidget") : QStringLiteral("mainwindow");
}

QRect readRect(const QString &key, const QString &group)
{
    // With nothing stored this gives a null QRect, whose isValid() is false; the placement
    // functions take that as the sign to use their defaults.
    return Utils::getInstance()->readConfig(key, group, QRect()).toRect();
}

void writeRect(const QString &key, const QString &group, const QRect &rect)
{
    Utils::getInstance()->writeConfig(key, group, rect);
}

// d / 2 truncated, 0 for a negative d.
int half(int d)
{
    // A negative d means the window is larger than the screen. It is then pinned to coordinate 0,
    // since a negative position would be refused by usableX or usableY at the next reading.
    return d < 0 ? 0 : d / 2;
}

// Fractions of a screen side, exact in integers (0.7 x 1440 is 1008, not 1007.99...).
int seventyPercent(int side)
{
    return side * 7 / 10;
}

int eightyPercent(int side)
{
    return side * 8 / 10;
}

// A stored coordinate counts when it lies on the screen: not negative and not past its right
// (for x) or bottom (for y) edge.
bool usableX(int x, const QRect &screen)
{
    // QRect::right() is left + width - 1, so on a screen 1920 wide starting at 0 the last accepted
    // x is 1919. Just the window's corner is tested; the rest of it may still reach past the edge.
    return x >= 0 && x <= screen.right();
}

bool usableY(int y, const QRect &screen)
{
    return y >= 0 && y <= screen.bottom();
}

// Here c is the current screen, g the stored window rectangle and s the screen that rectangle was
// stored on.
QRect qmlLoginRect(const QRect &c, const QRect &g, const QRect &s)
{
    // A screen 1080 high gives min(620, 864) = 620, one 768 high gives min(620, 614) = 614.
    const int defaultHeight = qMin(QmlLoginMaxHeight, eightyPercent(c.height()));
    // First start: on 1920 x 1080 the result is x 1344, y (1080 - 620) / 2 = 230, size 280 x 620.
    if (!g.isValid())
        return { seventyPercent(c.width()), half(c.height() - defaultHeight), QmlLoginWidth, defaultHeight };
    // On an unchanged screen the stored size is kept and each coordinate is judged on its own, so
    // a bad x does not discard a good y. The fallback y centres the stored height, not the default
    // one, because that is the height returned.
    if (s == c) {
        const int x = usableX(g.x(), c) ? g.x() : seventyPercent(c.width());
        const int y = usableY(g.y(), c) ? g.y() : half(c.height() - g.height());
        return { x, y, g.width(), g.height() };
    }
    // On a changed screen x always goes back to seventy percent of the width. The old x only
    // decides whether the stored width is kept, and the old y whether the stored height is.
    const int width = usableX(g.x(), c) ? g.width() : QmlLoginWidth;
    if (usableY(g.y(), c))
        return { seventyPercent(c.width()), g.y(), width, g.height() };
    return { seventyPercent(c.width()), half(c.height() - defaultHeight), width, defaultHeight };
}

QRect widgetLoginRect(const QRect &c, const QRect &g, const QRect &s)
{
    if (!g.isValid()) {
        const int w = qMin(c.width(), WidgetLoginMaxWidth);
        const int h = qMin(c.height(), WidgetLoginMaxHeight);
        return { half(c.width() - w), half(c.height() - h), w, h };
    }
    // On an unchanged screen only the position is taken from the stored rectangle. The size is
    // worked out afresh, so a larger stored window comes back as at most 470 x 400.
    if (s == c) {
        const int w = qMin(s.width(), WidgetLoginMaxWidth);
        const int h = qMin(s.height(), WidgetLoginMaxHeight);
        const int x = usableX(g.x(), c) ? g.x() : half(s.width() - w);
        const int y = usableY(g.y(), c) ? g.y() : half(s.height() - h);
        return { x, y, w, h };
    }
    // On a changed screen the stored size survives, cut to the new screen. An axis whose
    // coordinate no longer fits is also cut to eighty percent and centred: width 1200 at x 1500,
    // moved to a screen 1280 wide, becomes width 1024 at x 128.
    int w = qMin(g.width(), c.width());
    int h = qMin(g.height(), c.height());
    int x = g.x();
    int y = g.y();
    if (!usableX(g.x(), c)) {
        w = qMin(w, eightyPercent(c.width()));
        x = half(c.width() - w);
    }
    if (!usableY(g.y(), c)) {
        h = qMin(h, eightyPercent(c.height()));
        y = half(c.height() - h);
    }
    return { x, y, w, h };
}

// Passes the pointer through unchanged, null included, so the getters built on it can return null
// and their callers have to test for it.
template <typename Window>
Window *logIfNull(Window *window, const char *text)
{
    if (!window)
        EkLog_Debug(LogModule, QLatin1String(text));
    return window;
}

// The windows of a list, each read as null once something else has deleted it (a window's
// children go with it).
QList<QPointer<QObject>> guarded(const QList<QObject *> &windows)
{
    // Being a copy, it also lets callers remove entries from the original list while they loop.
    QList<QPointer<QObject>> copy;
    for (QObject *window : windows)
        copy.append(window);
    return copy;
}

// QWindow::destroy() frees the platform window but leaves the QWindow object alive. The pointer is
// taken by reference so that the member itself is cleared and the getter returns null from then
// on.
void releaseNative(QPointer<QWindow> &window)
{
    if (window)
        window->destroy();
    window = nullptr;
}

} // namespace

WindowController::WindowController(QObject *parent)
    : QObject(parent)
    , m_pTimer(new QTimer)
{
    // Chat and circle chat managers get the same list but keep separate key maps. New windows of
    // both kinds therefore cascade after one another, and releasing that one list covers both.
    m_chatWindowManager.setWindowList(&m_chatWindowList);
    m_circleChatWindowManager.setWindowList(&m_chatWindowList);
    m_cardWindowManager.setWindowList(&m_cardWindowList);
    m_crmCardWindowManager.setWindowList(&m_crmCardWindowList);
    m_callComingPrayWindowManager.setWindowList(&m_callComingPrayWindowList);
    m_vncComingPrayWindowManager.setWindowList(&m_vncComingPrayWindowList);
    connect(m_pTimer, &QTimer::timeout, this, &WindowController::slot_onTimeout);
    // Under a plain QCoreApplication the cast is null and no screen is watched, as there is no
    // primary screen signal to connect to.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::primaryScreenChanged, this, [this](QScreen *screen) {
            _watchScreen(screen);
            slot_onScreenChanged();
        });
        _watchScreen(QGuiApplication::primaryScreen());
    }
}

WindowController::~WindowController()
{
    // The timer is created without a parent, so nothing else would delete it.
    delete m_pTimer;
    // A window outlives nothing of the application: after it, the strip is left to the process's end.
    if (QGuiApplication::instance())
        delete m_pDockStrip;
}

bool WindowController::widgetInterface()
{
    return Utils::getInstance()->widgetInterface();
}

QRect WindowController::defaultScreenGeometry()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

void WindowController::_watchScreen(QScreen *screen)
{
    // A null slot drops every connection from this signal to this object, which is needed because
    // the lambda connected below cannot be named. Without it, a former primary screen would still
    // trigger rescaling. The guarded pointer reads null if that screen has already been removed.
    if (m_watchedScreen)
        disconnect(m_watchedScreen, &QScreen::geometryChanged, this, nullptr);
    m_watchedScreen = screen;
    if (screen)
        connect(screen, &QScreen::geometryChanged, this, [this] { slot_onScreenChanged(); });
}

void WindowController::setLoginWindow(QObject *pWindow)
{
    if (widgetInterface()) {
        // An object that is not a QWidget is stored as null, just as if the window had been
        // unregistered. The same holds for the casts in the other setters.
        m_pWidgetLoginWindow = qobject_cast<QWidget *>(pWindow);
        return;
    }
    m_pLoginWindow = qobject_cast<QWindow *>(pWindow);
    setProgramIcon(m_pLoginWindow);
}

void WindowController::setMainWindow(QObject *pWindow)
{
    if (widgetInterface()) {
        m_pWidgetMainWindow = qobject_cast<QWidget *>(pWindow);
        return;
    }
    m_pMainWindow = qobject_cast<QWindow *>(pWindow);
    setProgramIcon(m_pMainWindow);
}

void WindowController::setProgramIcon(QObject *pWindow)
{
    // Null and widgets fail the cast and are passed over, which lets the setters call this without
    // testing their own result.
    if (auto *window = qobject_cast<QWindow *>(pWindow))
        window->setIcon(QIcon(QLatin1String(ShellStartup::ProgramIcon)));
}

void WindowController::setTooltipWindow(QObject *pWindow)
{
    if (widgetInterface())
        m_pWidgetTooltipWindow = qobject_cast<QWidget *>(pWindow);
    else
        m_pTooltipWindow = qobject_cast<QWindow *>(pWindow);
}

void WindowController::setNotificationWindow(QObject *pWindow)
{
    // Taken as a QWindow whichever interface is running, unlike the log-in, main and tooltip
    // windows; the three alert setters below do the same.
    m_pNotificationWindow = qobject_cast<QWindow *>(pWindow);
}

void WindowController::setCircleAuthWindow(QObject *pWindow)
{
    m_pCircleAuthWindow = qobject_cast<QWindow *>(pWindow);
}

void WindowController::setWorkAlertWindow(QObject *pWindow)
{
    m_pWorkAlertWindow = qobject_cast<QWindow *>(pWindow);
}

void WindowController::setOrgCrmAlertWindow(QObject *pWindow)
{
    m_pOrgCrmAlertWindow = qobject_cast<QWindow *>(pWindow);
}

void WindowController::destroyLoginWindow()
{
    if (widgetInterface()) {
        // Deletion waits for the event loop, so a window may request this from one of its own
        // handlers. The pointer is cleared at once, and the getters already return null in
        // between.
        if (m_pWidgetLoginWindow)
            m_pWidgetLoginWindow->deleteLater();
        m_pWidgetLoginWindow = nullptr;
        return;
    }
    if (m_pLoginWindow)
        m_pLoginWindow->deleteLater();
    m_pLoginWindow = nullptr;
}

void WindowController::destroyMainWindow()
{
    if (widgetInterface()) {
        if (m_pWidgetMainWindow)
            m_pWidgetMainWindow->deleteLater();
        m_pWidgetMainWindow = nullptr;
        return;
    }
    if (m_pMainWindow)
        m_pMainWindow->deleteLater();
    m_pMainWindow = nullptr;
    // Without this the strip would stay on screen until the next tick, with no main window behind
    // it.
    _hideDockStrip();
}

void WindowController::destroyNotificationWindow()
{
    releaseNative(m_pNotificationWindow);
}

void WindowController::destroyCircleAuthWindow()
{
    releaseNative(m_pCircleAuthWindow);
}

void WindowController::destroyWorkAlertWindow()
{
    releaseNative(m_pWorkAlertWindow);
}

void WindowController::destroyOrgCrmAlertWindow()
{
    releaseNative(m_pOrgCrmAlertWindow);
}

QWindow *WindowController::getLoginWindow()
{
    return logIfNull(m_pLoginWindow.data(), "m_pLoginWindow is null");
}

QWindow *WindowController::getMainWindow()
{
    return logIfNull(m_pMainWindow.data(), "m_pMainWindow is null");
}

QWindow *WindowController::getTooltipWindow()
{
    return logIfNull(m_pTooltipWindow.data(), "m_pTooltipWindow is null");
}

QWidget *WindowController::getWidgetLoginWindow()
{
    return logIfNull(m_pWidgetLoginWindow.data(), "m_pWidgetLoginWindow is null");
}

void WindowController::deleteWidgetWindows()
{
    // Deleting a null pointer does nothing, so windows never registered or already gone need no
    // test. The guarded pointers turn null by themselves as the objects die.
    delete m_pWidgetLoginWindow.data();
    delete m_pWidgetMainWindow.data();
    delete m_pWidgetTooltipWindow.data();
}

QWidget *WindowController::getWidgetMainWindow()
{
    return logIfNull(m_pWidgetMainWindow.data(), "m_pMainWindow is null");
}

QWidget *WindowController::getWidgetTooltipWindow()
{
    return logIfNull(m_pWidgetTooltipWindow.data(), "m_pTooltipWindow is null");
}

QWindow *WindowController::getNotificationWindow()
{
    return logIfNull(m_pNotificationWindow.data(), "m_pNotificationWindow is null");
}

QWindow *WindowController::getCircleAuthWindowManager()
{
    return logIfNull(m_pCircleAuthWindow.data(), "m_pCircleAuthWindow is null");
}

QWindow *WindowController::getWorkAlertWindowManager()
{
    return logIfNull(m_pWorkAlertWindow.data(), "m_pWorkAlertWindow is null");
}

QWindow *WindowController::getOrgCrmAlertWindowManager()
{
    return logIfNull(m_pOrgCrmAlertWindow.data(), "m_pOrgCrmAlertWindow is null");
}

WindowManager *WindowController::getChatWindowManager()
{
    return &m_chatWindowManager;
}

QString WindowController::chatWindowKey(const QString &peer, const QString &deviceUuid)
{
    QVariantMap key { { QStringLiteral("ekid"), peer } };
    // The uuid goes in only for the user's own account on another device; without it getKey
    // returns the peer alone. An empty deviceUuid may be inserted here but makes no difference,
    // because getKey ignores empty ones.
    if (peer == MessageStore::ownEkid() && deviceUuid != Utils::getInstance()->getLocalUuid())
        key.insert(QStringLiteral("uuid"), deviceUuid);
    return m_chatWindowManager.getKey(key);
}

WindowManager *WindowController::getCircleChatWindowManager()
{
    return &m_circleChatWindowManager;
}

WindowManager *WindowController::getCardWindowManager()
{
    return &m_cardWindowManager;
}

WindowManager *WindowController::getCrmCardWindowManager()
{
    return &m_crmCardWindowManager;
}

WindowManager *WindowController::getCallComingPrayWindowManager()
{
    return &m_callComingPrayWindowManager;
}

WindowManager *WindowController::getVncComingPrayWindowManager()
{
    return &m_vncComingPrayWindowManager;
}

void WindowController::setShowMainWindow(const bool &show)
{
    // Only the flag changes here; the window moves at the next tick, and while the flag is set
    // slot_onTimeout does not dock it.
    m_bShowMainWindow = show;
}

bool WindowController::showMainWindow() const
{
    return m_bShowMainWindow;
}

void WindowController::startTimer()
{
    // The timer repeats and nothing in this class stops it. Ticks that come while nobody is logged
    // in just hide the strip.
    m_pTimer->start(EKSDK_NAMESPACE::EkTimings::ms(DockingTickMs));
}

bool WindowController::dockingActive() const
{
    return m_pTimer->isActive();
}

QPoint WindowController::screenpoint()
{
    return QCursor::pos();
}

void WindowController::openFileDir()
{
    // An empty folder (it could not be made) gives an empty URL, which opens nothing.
    DesktopOpener::openFile(Core::getInstance()->getDefaultDir());
}

bool WindowController::showWidgetCircleTab()
{
    QWidget *main = getWidgetMainWindow();
    // invokeMethod returns false when the window has no such method, so true means the call was
    // made.
    return main && QMetaObject::invokeMethod(main, "showCircleTab");
}

QRect WindowController::loginWindowRect(
    bool widgetInterface, const QRect &screen, const QRect &stored, const QRect &storedScreen)
{
    return widgetInterface ? widgetLoginRect(screen, stored, storedScreen) : qmlLoginRect(screen, stored, storedScreen);
}

QRect WindowController::getLoginWindowRect()
{
    const bool widget = widgetInterface();
    const QString group = geometryGroup(widget);
    const QRect screen = defaultScreenGeometry();
    const QRect rect = loginWindowRect(
        widget, screen, readRect(QStringLiteral("geometry"), group), readRect(QStringLiteral("screen"), group));
    // Both stored values have been read by now. Writing the screen any earlier would make the
    // stored screen equal the current one, and the changed-screen branches would never run.
    writeRect(QStringLiteral("screen"), group, screen);
    writeRect(QStringLiteral("geometry"), group, rect);
    return rect;
}

QWindow *WindowController::_qmlWindowOnScreen() const
{
    // The main window takes precedence; the log-in window counts only while no main window is
    // registered.
    return m_pMainWindow ? m_pMainWindow.data() : m_pLoginWindow.data();
}

void WindowController::setWindowGeometry()
{
    if (QWindow *window = _qmlWindowOnScreen())
        writeRect(QStringLiteral("geometry"), geometryGroup(false), window->geometry());
}

void WindowController::switchCircleTab()
{
    if (!widgetInterface() || !m_pWidgetMainWindow)
        return;
    // invokeMethod prints a warning when a method is missing, so its presence is checked first.
    if (m_pWidgetMainWindow->metaObject()->indexOfMethod("switchCircleTab()") >= 0)
        QMetaObject::invokeMethod(m_pWidgetMainWindow, "switchCircleTab");
}

void WindowController::setWindowIcon(QObject *pWindow, QString path)
{
    if (pWindow)
        WindowManager::applyIcon(pWindow, path);
}

QPoint WindowController::rescaledPosition(const QRect &stored, const QRect &storedScreen, const QRect &screen)
{
    // Nothing stored gives a null screen of zero size; returning the origin avoids dividing by it.
    if (storedScreen.width() <= 0 || storedScreen.height() <= 0)
        return { 0, 0 };
    // Each axis has its own ratio: position (600, 400) stored on 2560 x 1440 becomes (300, 200) on
    // 1280 x 720. Negative results are raised to 0 below.
    const int x = int(stored.x() * (double(screen.width()) / storedScreen.width()));
    const int y = int(stored.y() * (double(screen.height()) / storedScreen.height()));
    return { qMax(0, x), qMax(0, y) };
}

void WindowController::slot_onScreenChanged(int)
{
    const QString group = geometryGroup(false);
    // Read before the write two lines on replaces it, since the ratio needs both the old screen
    // and the new one.
    const QRect storedScreen = readRect(QStringLiteral("screen"), group);
    const QRect screen = defaultScreenGeometry();
    writeRect(QStringLiteral("screen"), group, screen);
    const QPoint at = rescaledPosition(readRect(QStringLiteral("geometry"), group), storedScreen, screen);
    QWindow *window = _qmlWindowOnScreen();
    if (!window)
        return;
    // Only the stored rectangle changes, with the window's present size unscaled. The window is
    // not moved here; screenChanged tells listeners that the new position can be read.
    writeRect(QStringLiteral("geometry"), group, QRect(at, window->size()));
    emit screenChanged();
}

QList<int> WindowController::slideDownSteps(int height)
{
    // A height of 100 gives -80, -60, -40, -20, 0. Multiplying before dividing keeps small heights
    // exact to the pixel, and the last value is always 0.
    QList<int> steps;
    for (int step = SlideSteps - 1; step >= 0; --step)
        steps.append(-(step * height / SlideSteps));
    return steps;
}

QRect WindowController::dockStripRect(const QRect &frame, const QRect &screen)
{
    return { frame.x(), screen.top(), frame.width(), DockedStrip };
}

bool WindowController::isDocked() const
{
    // The strip's visibility is the docked state itself, with no separate flag, so hiding the
    // strip anywhere ends it.
    return m_pDockStrip && m_pDockStrip->isVisible();
}

QWindow *WindowController::dockStrip() const
{
    return m_pDockStrip;
}

// Blocks the GUI thread for the five steps, as the slide is meant to be seen. A window manager
// may hold the window on the screen meanwhile; it ends at the top edge in any case.
void WindowController::_slideDown(QWindow *window)
{
    // Read once before moving, because the frame's position changes with every step.
    const QRect outer = window->frameGeometry();
    for (int y : slideDownSteps(outer.height())) {
        window->setFramePosition({ outer.x(), y });
        QThread::msleep(EKSDK_NAMESPACE::EkTimings::ms(SlideStepMs));
    }
}

// Out of sight but for its strip: the main window hides where it stands (a window manager would
// not let a framed window leave the screen) and a strip window of its own takes its two rows.
void WindowController::_dock(const QRect &frame)
{
    QScreen *screen = m_pMainWindow->screen();
    // Created at the first docking and reused afterwards, hidden in between.
    if (!m_pDockStrip)
        m_pDockStrip = new DockStrip;
    m_pDockStrip->setColour(QColor(SettingsController::getInstance()->skinColour(QStringLiteral("#54b3e1"))));
    m_pDockStrip->setScreen(screen);
    m_pDockStrip->setGeometry(dockStripRect(frame, screen ? screen->geometry() : frame));
    m_pDockStrip->show();
    // Frame and offset must be taken before hide(), while the window still has its frame. A window
    // at (108, 30) in a frame at (100, 0) gives the offset (8, 30).
    m_dockedFrame = frame;
    m_dockedOffset = m_pMainWindow->position() - frame.topLeft();
    m_pMainWindow->hide();
}

// Placed by the frame it had when it docked: a hidden window has none, and a place given by the
// frame would move aside by the border at each turn.
void WindowController::_undock()
{
    // If something else has already shown the main window, the slide is skipped and only the strip
    // goes.
    if (m_pMainWindow && !m_pMainWindow->isVisible()) {
        for (int y : slideDownSteps(m_dockedFrame.height())) {
            // With the offset (8, 30), x 100 and a frame height of 500, the window goes from (108,
            // -370) to (108, 30), where it stood before docking. It is shown only after the first
            // position is set, so it does not flash up at its final place.
            m_pMainWindow->setPosition(QPoint(m_dockedFrame.x(), y) + m_dockedOffset);
            if (!m_pMainWindow->isVisible())
                m_pMainWindow->show();
            QThread::msleep(EKSDK_NAMESPACE::EkTimings::ms(SlideStepMs));
        }
    }
    _hideDockStrip();
}

void WindowController::_hideDockStrip()
{
    if (m_pDockStrip)
        m_pDockStrip->hide();
}

// The window with the frame a window manager gives it (the window itself when it has none): a
// person drags a framed window only until its title bar meets the screen's top edge.
void WindowController::slot_onTimeout()
{
    if (!LoginController::getInstance()->getLogined()) {
        _hideDockStrip();
        return;
    }
    if (!m_pMainWindow) {
        _hideDockStrip();
        EkLog_Debug(LogModule, QStringLiteral("m_pMainWindow is null"));
        return;
    }
    // Tested before the frame is looked at, because the docked main window is hidden and has no
    // usable frame.
    if (isDocked()) {
        if (m_pDockStrip->geometry().contains(QCursor::pos()) || m_bShowMainWindow)
            _undock();
        return;
    }
    const QRect outer = m_pMainWindow->frameGeometry();
    if (outer.contains(QCursor::pos()) || m_bShowMainWindow) {
        // The window is pulled down only when part of it lies above the top edge; one standing
        // lower is left alone.
        if (outer.top() < 0)
            _slideDown(m_pMainWindow);
        return;
    }
    // Top 0 counts too, so a window just undocked docks again at the first tick that finds the
    // cursor outside it and the flag off. The visibility test keeps a window hidden for other
    // reasons from getting a strip.
    if (outer.top() <= 0 && m_pMainWindow->isVisible())
        _dock(outer);
}

// A visible window gives up its native window and stays listed; a hidden one leaves the list and
// is deleted.
void WindowController::releaseQmlWindows(QList<QObject *> &windows)
{
    for (QObject *object : guarded(windows)) {
        if (!object)
            continue;
        auto *window = qobject_cast<QWindow *>(object);
        if (window && window->isVisible()) {
            window->destroy();
            continue;
        }
        // Leaves the list before deletion, so the list never holds a dead pointer. The destroyed
        // signal then makes the manager that registered the window drop its keys.
        windows.removeOne(object);
        delete object;
    }
}

// A visible widget is deleted later (it unregisters itself then); a hidden one leaves the list and
// is deleted at once.
void WindowController::releaseWidgets(QList<QObject *> &windows)
{
    for (QObject *object : guarded(windows)) {
        if (!object)
            continue;
        auto *widget = qobject_cast<QWidget *>(object);
        if (widget && widget->isVisible()) {
            widget->deleteLater();
            continue;
        }
        windows.removeOne(object);
        delete object;
    }
}

void WindowController::destoryWindow(bool isChangeModel)
{
    if (isChangeModel == widgetInterface()) {
        // A window that is still visible here keeps its place in both list and key map, so its
        // manager can still find it.
        releaseQmlWindows(m_chatWindowList);
        releaseQmlWindows(m_cardWindowList);
        return;
    }
    releaseWidgets(m_chatWindowList);
    // Visible widgets are still waiting for deletion and stay in the list until then. Clearing the
    // maps now stops a lookup by key from returning one of them.
    m_chatWindowManager.clearHash();
    m_circleChatWindowManager.clearHash();
    // Pop-ups do not unregister when they are destroyed: both lists and maps end empty.
    for (QList<QObject *> *pops : { &m_callComingPrayWindowList, &m_vncComingPrayWindowList }) {
        releaseWidgets(*pops);
        pops->clear();
    }
    m_callComingPrayWindowManager.clearHash();
    m_vncComingPrayWindowManager.clearHash();
}

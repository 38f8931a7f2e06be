#pragma once

// The entry-point tests of both interfaces: a door is the clicks a person makes from the logged-in
// main window; the window it opens is found by object name, whether a widget or a QML window.

#include "core.h"
#include "csystemtrayicon.h"
#include "ekquickitems.h"
#include "focussteps.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

namespace EntryPointSteps {

// One row of an entry-point test: its name, the object name of the window it must show, the
// clicks that open it, and the window those clicks went through, closed after the row's own.
struct Door {
    const char *name;
    const char *window;
    void (*open)();
    const char *through = nullptr;
};

// A shown top-level widget or window of that object name; null when none shows.
inline QObject *shownWindow(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible())
            return top;
    }
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        if (top->objectName() == name && top->isVisible())
            return top;
    }
    return nullptr;
}

// Saves the shown window as a screenshot of the test; false when it could not be saved.
inline bool saveScreenshot(QObject *window, const QString &name)
{
    if (auto *quick = qobject_cast<QQuickWindow *>(window))
        return EkTest::saveScreenshot(quick, name);
    auto *widget = qobject_cast<QWidget *>(window);
    if (!widget || !QTest::qWaitForWindowExposed(widget, 20000))
        return false;
    QApplication::processEvents();
    return widget->grab().save(EkTest::screenshotPath(name));
}

// Closes the window as its close button would.
inline void closeWindow(QObject *window)
{
    if (auto *widget = qobject_cast<QWidget *>(window))
        widget->close();
    else if (auto *top = qobject_cast<QWindow *>(window))
        top->close();
}

// Closes the row's window and the one it was opened from, if any.
inline void closeDoorWindows(const Door &row)
{
    for (const char *name : { row.window, row.through }) {
        if (!name)
            continue;
        if (QObject *shown = shownWindow(QLatin1String(name))) {
            if (auto *widget = qobject_cast<QWidget *>(shown))
                widget->close();
            else if (auto *top = qobject_cast<QWindow *>(shown))
                top->close();
        }
    }
}

// The entry of the menu with that text; null when it shows none (a hidden entry cannot be clicked).
inline QAction *menuEntry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->isVisible() && action->text() == text)
            return action;
    }
    return nullptr;
}

// A click in a window gives it the focus, as the desktop does (Xvfb has no window manager to do
// it); the window's menus pop up once it has the focus.
inline bool focusWindowOf(QWidget *widget, int timeoutMs = 20000)
{
    QWidget *window = widget->window();
    // The focus changes the X server has sent and Qt not yet read come first: the focus of a window
    // closed just now lands a moment later, and would close a menu popped up meanwhile.
    QGuiApplication::sync();
    if (window->isActiveWindow())
        return true;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, timeoutMs);
}

// While it lives, names each widget window shown: a menu that closed before its click says what
// came up meanwhile (a window shown, or the focus moving on, closes it).
class ShownWindows : public QObject
{
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QString names() const { return m_names.join(QLatin1String(", ")); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()
            && !qobject_cast<QMenu *>(watched))
            m_names << QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ') + watched->objectName();
        return false;
    }

private:
    QStringList m_names;
};

// The captions of the entries a menu shows, in order, a separator as "-" and a disabled entry in
// brackets.
inline QStringList menuCaptions(QMenu *menu)
{
    QStringList captions;
    for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
        if (!action->isVisible())
            continue;
        captions << (action->isSeparator() ? QStringLiteral("-")
                : action->isEnabled()      ? action->text()
                                           : QLatin1Char('[') + action->text() + QLatin1Char(']'));
    }
    return captions;
}

// Clicks the entry of a shown menu as a person does, once the menu has the keyboard (the X server
// grants it the grab); the menu closes before the entry's action runs. The pointer is not warped:
// the X server's motion events of a warp come later, into whatever the test does next.
inline bool clickMenuEntry(QMenu *menu, const QString &text)
{
    QAction *action = menu ? menuEntry(menu, text) : nullptr;
    ShownWindows shownMeanwhile;
    // A menu closes (and is deleted) when the application turns inactive, a window shows or a
    // click lands outside it.
    const QPointer<QMenu> shown(menu);
    const auto ready = [shown] {
        return shown && shown->windowHandle() && shown->windowHandle()->isExposed()
            && QApplication::activePopupWidget() == shown;
    };
    const auto closedMeanwhile = [&] {
        qWarning("menu closed before %s was clicked; windows shown meanwhile: %s", qPrintable(text),
            qPrintable(shownMeanwhile.names()));
        return false;
    };
    if (!menu) {
        qWarning("no menu popped up to click %s in", qPrintable(text));
        return false;
    }
    if (!action) {
        qWarning("the menu popped up has no entry %s: %s", qPrintable(text), qPrintable(menuCaptions(menu).join(", ")));
        return false;
    }
    if (!QTest::qWaitFor([&] { return !shown || ready(); }, 20000) || !ready())
        return closedMeanwhile();
    const QPoint at = menu->actionGeometry(action).center();
    QMouseEvent hover(QEvent::MouseMove, at, menu->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &hover);
    if (!shown)
        return closedMeanwhile();
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
    if (!shown)
        return closedMeanwhile();
    QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, at);
    // The picked entry closes every menu. One still open (a second right click popped it up)
    // keeps the keyboard grab and the application's focus, and no window becomes active again.
    if (QWidget *open = QApplication::activePopupWidget()) {
        qWarning("menu entry %s clicked, yet a menu is still open at %d,%d", qPrintable(text), open->x(), open->y());
        return false;
    }
    return true;
}

// The menu a right click popped up (Core builds them for the QML views); null when none shows
// within the time.
inline QMenu *poppedUpMenu(int timeoutMs = 20000)
{
    QMenu *menu = nullptr;
    (void)QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; },
        timeoutMs);
    return menu;
}

// Clicks that entry of the menu a right click popped up; false when no menu or no such entry.
inline bool clickPoppedUpEntry(const QString &text, int timeoutMs = 20000)
{
    return clickMenuEntry(poppedUpMenu(timeoutMs), text);
}

// Clicks that entry of the menu a click runs modally (QMenu::exec, which returns only once the
// menu has closed): the entry is clicked from within the menu's own loop, once it shows. False
// when no menu showed in time or it has no such entry.
inline bool clickModalMenuEntry(const std::function<void()> &click, const QString &text, int timeoutMs = 20000)
{
    std::optional<bool> clicked;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!qobject_cast<QMenu *>(QApplication::activePopupWidget()) && !waited.hasExpired(timeoutMs))
            return;
        poll.stop();
        clicked = clickPoppedUpEntry(text, 0);
    });
    poll.start();
    click();
    const bool done = QTest::qWaitFor([&] { return clicked.has_value(); }, timeoutMs + 1000);
    poll.stop();
    return done && *clicked;
}

// Closes the popped-up menu as Escape does; true once none shows.
inline bool closePoppedUpMenu(int timeoutMs = 20000)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
    return QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, timeoutMs);
}

// Right-clicks near the left end of a label as the window system does (the press, then the
// context-menu request, then the release), once its window has the focus; the menus shown after
// it.
inline QList<QMenu *> rightClickMenus(QLabel *text)
{
    if (!focusWindowOf(text))
        return {};
    const QPoint at(4, text->height() / 2);
    QTest::mousePress(text, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, text->mapToGlobal(at));
    QApplication::sendEvent(text, &request);
    QTest::mouseRelease(text, Qt::RightButton, Qt::NoModifier, at);
    QList<QMenu *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible())
            shown << menu;
    }
    return shown;
}

// The tray's menu, popped up as a right click on the tray icon shows it.
inline QMenu *popUpTrayMenu()
{
    QMenu *menu = Core::getInstance()->getSystemTrayIcon()->trayMenu();
    // A menu pops up once the focus has landed.
    if (!EkTest::focusSettled())
        qWarning("the focus of a window that went away never landed");
    if (menu)
        menu->popup(QPoint(40, 40));
    return menu;
}

// Clicks that entry of the tray's menu; false when the menu or the entry is missing.
inline bool clickTrayEntry(const QString &text)
{
    return clickMenuEntry(popUpTrayMenu(), text);
}

// In the application manager once it shows: 刷新 first when asked, then a click on an application
// of its first category; the manager closes again.
inline void clickManagerEntry(const QString &caption, bool refresh, int timeoutMs)
{
    QTRY_VERIFY_WITH_TIMEOUT(shownWindow(QStringLiteral("appManagerView")), timeoutMs);
    auto *manager = qobject_cast<QQuickWindow *>(shownWindow(QStringLiteral("appManagerView")));
    QVERIFY(EkTest::activateWindow(manager, timeoutMs));
    if (refresh)
        EkTest::click(manager, QStringLiteral("appManagerRefresh"));
    const QString entry = QStringLiteral("appEntry_") + caption;
    QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(manager, entry), qPrintable(entry), timeoutMs);
    EkTest::click(manager, entry);
    closeWindow(manager);
}

} // namespace EntryPointSteps

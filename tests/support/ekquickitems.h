#pragma once

#include "ektest.h"
#include "focussteps.h"
#include "virtualdisplay.h"

#include <QDeadlineTimer>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

// Reaching the items of a QML window in a window test: by object name in the visual tree
// (delegates included), clicked with the mouse, and the window saved as a screenshot.
namespace EkTest {

inline QQuickItem *findItem(QQuickItem *parent, const QString &name)
{
    if (!parent)
        return nullptr;
    for (QQuickItem *child : parent->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Local files dragged onto a window and dropped in its middle; whether the window took them.
inline bool dropOn(QQuickWindow *window, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint middle(window->width() / 2, window->height() / 3);
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

inline QQuickItem *windowItem(QQuickWindow *window, const QString &name)
{
    return window ? findItem(window->contentItem(), name) : nullptr;
}

// A visible top-level window by object name; null when none shows.
inline QQuickWindow *shownWindow(const QString &name)
{
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        if (top->objectName() == name && top->isVisible())
            return qobject_cast<QQuickWindow *>(top);
    }
    return nullptr;
}

// The visible top-level windows of that name.
inline QList<QQuickWindow *> shownWindows(const QString &name)
{
    QList<QQuickWindow *> shown;
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        auto *window = qobject_cast<QQuickWindow *>(top);
        if (window && window->objectName() == name && window->isVisible())
            shown.append(window);
    }
    return shown;
}

// A visible top-level window of that name other than those known (the second of two windows of one
// kind); null when none shows.
inline QQuickWindow *shownWindowBesides(const QString &name, const QList<QQuickWindow *> &known)
{
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        auto *window = qobject_cast<QQuickWindow *>(top);
        if (window && window->objectName() == name && window->isVisible() && !known.contains(window))
            return window;
    }
    return nullptr;
}

// The object names of the visible top-level windows, sorted (a widget's window: its widget's
// name and "Window", or its class name, "Class" and "Window").
inline QStringList shownWindowNames()
{
    QStringList names;
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        if (top->isVisible())
            names << top->objectName();
    }
    names.sort();
    return names;
}

// Empty when the window stands wholly on its screen, away from the screen's top-left corner
// (where a window given no place lands), and over the window it belongs to when it has one;
// otherwise what is wrong with its place. A window as large as the screen is not looked at.
inline QString placementFault(const QQuickWindow *window)
{
    if (!window || !window->screen())
        return QStringLiteral("no window on a screen");
    const QRect screen = window->screen()->geometry();
    const QRect placed = window->geometry();
    const QString where = QStringLiteral("placed at %1,%2 %3x%4").arg(placed.x()).arg(placed.y())
                              .arg(placed.width()).arg(placed.height());
    if (placed.width() >= screen.width() || placed.height() >= screen.height())
        return {};
    if (!screen.contains(placed) || placed.topLeft() == screen.topLeft())
        return where;
    const QWindow *owner = window->transientParent();
    if (owner && owner->isVisible() && !owner->geometry().contains(placed.center()))
        return where + QStringLiteral(", away from its window");
    return {};
}

// What is wrong with a picture viewer's picture ("viewerPicture") of that pixel size: drawn
// larger than its own pixel size on the screen, past the window, or under one of its buttons
// ("viewerCopy", "viewerSaveAs"); empty when nothing is.
inline QString viewerPictureFault(QQuickWindow *viewer, const QSize &pixels)
{
    QQuickItem *picture = windowItem(viewer, QStringLiteral("viewerPicture"));
    if (!picture)
        return QStringLiteral("no picture");
    const QRectF drawn = picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height()));
    const QString where = QStringLiteral("picture at %1,%2 %3x%4 in %5x%6")
                              .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                              .arg(viewer->width()).arg(viewer->height());
    const qreal ratio = viewer->devicePixelRatio();
    if (drawn.width() * ratio > pixels.width() + 0.5 || drawn.height() * ratio > pixels.height() + 0.5)
        return where + QStringLiteral(", above its own size");
    if (!QRectF(0, 0, viewer->width(), viewer->height()).contains(drawn))
        return where + QStringLiteral(", past the window");
    for (const char *name : { "viewerCopy", "viewerSaveAs" }) {
        QQuickItem *button = windowItem(viewer, QLatin1String(name));
        if (button && button->isVisible()
            && button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).intersects(drawn))
            return where + QStringLiteral(", under ") + QLatin1String(name);
    }
    return QString();
}

// The text property of a named item; empty when there is none.
inline QString itemText(QQuickWindow *window, const QString &name)
{
    QQuickItem *found = windowItem(window, name);
    return found ? found->property("text").toString() : QString();
}

// The texts of the window's visible items of that name, in the order of the visual tree (rows of a
// list each have their own).
inline QStringList visibleTexts(QQuickWindow *window, const QString &name)
{
    QStringList texts;
    QList<QQuickItem *> pending { window->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem *next = pending.takeFirst();
        if (next->objectName() == name && next->isVisible())
            texts << next->property("text").toString();
        pending = next->childItems() + pending;
    }
    return texts;
}

inline bool itemShown(QQuickWindow *window, const QString &name)
{
    QQuickItem *found = windowItem(window, name);
    return found && found->isVisible();
}

// The middle of an item in its window's coordinates.
inline QPointF sceneCentreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

inline QPoint centreOf(QQuickItem *item)
{
    return sceneCentreOf(item).toPoint();
}

// Whether the item's middle shows: inside the window and inside every clipping item around it (a
// list row scrolled out of its list is visible, yet a click there lands on whatever is beside it).
inline bool centreShown(QQuickWindow *window, QQuickItem *control)
{
    const QPointF centre = sceneCentreOf(control);
    if (!QRectF(QPointF(0, 0), QSizeF(window->size())).contains(centre))
        return false;
    for (QQuickItem *outer = control->parentItem(); outer; outer = outer->parentItem()) {
        if (outer->clip() && !QRectF(0, 0, outer->width(), outer->height()).contains(outer->mapFromScene(centre)))
            return false;
    }
    return true;
}

// Lets the window lay out what changed: positioners and layouts place items (a list's new rows, a
// grid's tiles after its model was reset) at the next frame's polish, and till then new items sit
// at the origin, where a click computed from them lands on something else. A busy machine may take
// seconds for that frame, and for a window just shown to come on screen; a minimised window draws
// nothing, and its items stay where they are.
inline void waitForLayout(QQuickWindow *window, int timeoutMs = 20000)
{
    if ((window->windowStates() & Qt::WindowMinimized) || !window->isVisible()
        || !QTest::qWaitForWindowExposed(window, timeoutMs)) {
        QCoreApplication::processEvents();
        return;
    }
    QSignalSpy framed(window, &QQuickWindow::afterAnimating);
    window->update();
    if (!framed.wait(timeoutMs))
        qWarning("waitForLayout %s: no frame within %d ms", qPrintable(window->objectName()), timeoutMs);
}

// False when the control is missing, hidden or scrolled out of sight. The caller holds the control:
// clickNamed() lets the window lay out first. A right click, which pops up a menu, waits for the
// focus of a window that went away to land: the application turning inactive then closes menus.
inline bool clickItem(
    QQuickWindow *window, QQuickItem *control, Qt::MouseButton button = Qt::LeftButton, bool twice = false)
{
    if (!window || !control)
        return false;
    if (const QPointer<QQuickItem> held(control); button == Qt::RightButton && (!focusSettled() || !held))
        return false;
    if (!control->isVisible() || !centreShown(window, control))
        return false;
    const QPoint centre = centreOf(control);
    if (twice)
        QTest::mouseDClick(window, button, Qt::NoModifier, centre);
    else
        QTest::mouseClick(window, button, Qt::NoModifier, centre);
    return true;
}

// Clicks the named item once the window is laid out. It is looked up after that wait, in which a
// model's answer may have made it anew.
inline bool clickNamed(
    QQuickWindow *window, const QString &name, Qt::MouseButton button = Qt::LeftButton, bool twice = false)
{
    if (!window)
        return false;
    waitForLayout(window);
    return clickItem(window, windowItem(window, name), button, twice);
}

// Whether the window itself has the focus (isActive() holds for a dialog while its parent has it).
inline bool hasFocus(QQuickWindow *window)
{
    return QGuiApplication::focusWindow() == window;
}

// The X server's input focus, for a failure's message.
inline QByteArray inputFocusText(const QWindow *window)
{
    const qint64 focus = inputFocusOnServer();
    if (focus == qint64(window->winId()))
        return "the window";
    if (focus <= 1)
        return focus < 0 ? "unknown" : focus == 0 ? "none" : "the pointer's root";
    return "window 0x" + QByteArray::number(focus, 16);
}

// Waits until the window has the focus, asking for it again every half second meanwhile: on an X
// server without window manager a window another process shows later takes the focus, and the
// server ignores a request stamped earlier than that window's; each request moves the stamp on.
// Past two seconds the focus is also given on the server as a window manager gives it to a window
// clicked, stamped with the server's own time. A failure names the window that kept the focus: a
// menu left open keeps it for good, as the X server has no focus change to tell for a window that
// has its focus under the menu's grab.
inline bool activateWindow(QQuickWindow *window, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer asked;
    const bool active = QTest::qWaitFor(
        [window, &waited, &asked] {
            if (hasFocus(window))
                return true;
            if (!asked.isValid() || asked.hasExpired(500)) {
                window->requestActivate();
                if (waited.hasExpired(2000))
                    giveInputFocus(window->winId());
                asked.start();
            }
            return false;
        },
        timeoutMs);
    if (!active) {
        const QWindow *focus = QGuiApplication::focusWindow();
        const QWindow *modal = QGuiApplication::modalWindow();
        qWarning("activateWindow %s: the focus stays with %s%s; %s; modal window: %s%s; X focus: %s",
            qPrintable(window->objectName()), focus ? qPrintable(focus->objectName()) : "no window",
            focus && focus->type() == Qt::Popup ? " (a pop-up left open)" : "",
            window->isExposed() ? "exposed" : "not exposed",
            modal ? qPrintable(modal->objectName() + QLatin1Char(' ') + QString::fromLatin1(modal->metaObject()->className())) : "none",
            modal && !modal->isVisible() ? " (hidden)" : "", inputFocusText(window).constData());
    }
    return active;
}

// Drags as a person does: a press, ten moves, a release. A window that loses the focus lets go of
// the drag under way, so the window takes the focus first, as the press gives it on a desktop,
// once the focus of a window that went away has landed.
inline bool drag(QQuickWindow *window, const QPoint &start, const QPoint &end, int timeoutMs = 20000)
{
    if (!focusSettled(timeoutMs) || !activateWindow(window, timeoutMs))
        return false;
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window, start + (end - start) * step / 10, 20);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end, 20);
    return true;
}

// Types text into the item as key presses carrying the characters, as an input method would: the
// window is activated and the item (a text box's editor, its child named after it with "Area",
// when it has one) clicked first, again if the window lost the focus before the item took it. False
// when the item is missing or takes no focus, or the window does not become active. The waits
// allow for a loaded two-core machine; a failure says which step failed.
inline bool typeText(QQuickWindow *window, const QString &name, const QString &text, int timeoutMs = 20000)
{
    if (!window)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QQuickItem *field = nullptr;
    while (!field || !field->hasActiveFocus()) {
        if (!activateWindow(window, int(deadline.remainingTime()))) {
            qWarning("typeText %s: window %s never became active", qPrintable(name), qPrintable(window->objectName()));
            return false;
        }
        QQuickItem *box = windowItem(window, name);
        if (!box || !box->isVisible()) {
            qWarning("typeText %s: no such item shown", qPrintable(name));
            return false;
        }
        field = findItem(box, name + QStringLiteral("Area"));
        field = field ? field : box;
        const QPointF point
            = field->mapToScene(QPointF(qMin(20.0, field->width() / 2), qMin(10.0, field->height() / 2)));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
        if (!QTest::qWaitFor([field, window] { return field->hasActiveFocus() || !hasFocus(window); },
                int(deadline.remainingTime()))) {
            qWarning("typeText %s: the item took no focus", qPrintable(name));
            return false;
        }
    }
    // Sent straight to the window, not through QTest::keyClick, which processes events after each
    // key: a focus change another process caused meanwhile would take the focus from the item
    // after the check above and the keys would go nowhere.
    const auto send = [window](int key, const QString &character) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, character);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, character);
        QGuiApplication::sendEvent(window, &press);
        QGuiApplication::sendEvent(window, &release);
    };
    send(Qt::Key_End, QString());
    for (const QChar c : text)
        send(0, QString(c));
    return true;
}

// Empties the item's text, types text into it as typeText() does and waits until it holds just that.
inline bool retypeText(QQuickWindow *window, const QString &name, const QString &text, int timeoutMs = 20000)
{
    QQuickItem *box = windowItem(window, name);
    if (!box)
        return false;
    box->setProperty("text", QString());
    return typeText(window, name, text, timeoutMs)
        && QTest::qWaitFor([box, text] { return box->property("text").toString() == text; }, timeoutMs);
}

// Saves the window under the screenshot folder; false when it could not be saved.
inline bool saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QString path = screenshotPath(name);
    // A window not exposed yet is grabbed on the GUI thread while its render thread may be
    // starting on it (a grab crashed so once). Grab once the X server has shown it.
    if (!window || !QTest::qWaitForWindowExposed(window, 20000) || !window->grabWindow().save(path))
        return false;
    qInfo("screenshot: %s", qPrintable(path));
    return true;
}

// A part of an item (in its own coordinates) as the X server shows its window: what a person sees
// there, whichever way the window draws. Null without a window.
inline QImage imageShown(QQuickItem *item, const QRectF &part)
{
    if (!item || !item->window())
        return QImage();
    const QRect area = item->mapRectToScene(part).toAlignedRect();
    return QGuiApplication::primaryScreen()
        ->grabWindow(item->window()->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// The dark pixels (text, lines) of an item's area as the X server shows it.
inline int darkPixelsShown(QQuickItem *item)
{
    if (!item)
        return 0;
    const QImage shown = imageShown(item, QRectF(0, 0, item->width(), item->height()));
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, y)) < 96;
    }
    return dark;
}

// How many pixels of an item's area the X server shows in about that colour (each channel within
// the tolerance): a colour the item is meant to draw, or not.
inline int pixelsShownIn(QQuickItem *item, const QColor &colour, int tolerance = 24)
{
    if (!item)
        return 0;
    const QImage shown = imageShown(item, QRectF(0, 0, item->width(), item->height()));
    int count = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            count += qAbs(pixel.red() - colour.red()) <= tolerance && qAbs(pixel.green() - colour.green()) <= tolerance
                && qAbs(pixel.blue() - colour.blue()) <= tolerance;
        }
    }
    return count;
}

// The colour the X server shows at a point of an item; invalid without a window.
inline QColor colourShown(QQuickItem *item, const QPointF &at)
{
    const QImage shown = imageShown(item, QRectF(at, QSizeF(1, 1)));
    return shown.isNull() ? QColor() : shown.pixelColor(0, 0);
}

// Clicks the middle of a named item as a test step: a failure when it is missing or hidden.
inline void click(QQuickWindow *window, const QString &name, Qt::MouseButton button = Qt::LeftButton)
{
    QVERIFY2(clickNamed(window, name, button), qPrintable(name));
}

// Saves the window as a test step: a failure when it could not be saved.
inline void screenshot(QQuickWindow *window, const QString &name)
{
    QVERIFY2(saveScreenshot(window, name), qPrintable(name));
}

} // namespace EkTest

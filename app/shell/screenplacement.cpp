#include "screenplacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace ScreenPlacement {

namespace {

// The start along one axis: wanted, pushed back inside [first, first + length).
int along(int first, int length, int size, int wanted)
{
    const int last = first + length - size;
    return size >= length ? first : qBound(first, wanted, last);
}

const char PlacedProperty[] = "ekPlacedOnce";
const char BelongsToOpenerProperty[] = "belongsToOpener";

// Looks at every QML window's first show; widget windows and pop-ups place themselves.
class QuickWindowCentring : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType() && watched->inherits("QQuickWindow")) {
            auto *window = static_cast<QWindow *>(watched);
            belongToOpener(window);
            centreOnFirstShow(window);
        }
        return false;
    }

private:
    // A dialog window (one that says it belongs to its opener) opened from a widget window is
    // transient for it: a tiling window manager floats it over that window instead of tiling it
    // beside it.
    static void belongToOpener(QWindow *window)
    {
        if (!window->property(BelongsToOpenerProperty).toBool() || window->transientParent())
            return;
        // The widget window in front (for a menu's entry, the window under the menu); a QML
        // window's dialogs keep their own places on the screen.
        QWidget *active = QApplication::activeWindow();
        QWindow *opener = active ? active->windowHandle() : nullptr;
        if (opener && opener != window && opener->isVisible())
            window->setTransientParent(opener);
    }

    static void centreOnFirstShow(QWindow *window)
    {
        if (window->property(PlacedProperty).toBool())
            return;
        window->setProperty(PlacedProperty, true);
        const Qt::WindowType type = window->type();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            return;
        if (window->position() != QPoint(0, 0))
            return;
        QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        // Over the window it belongs to, else in the middle of the screen; wholly on the screen.
        const QRect available = screen->availableGeometry();
        const QWindow *owner = window->transientParent();
        const QPoint centre = owner && owner->isVisible() ? owner->geometry().center() : available.center();
        window->setPosition(inside(available, window->size(), centre - QPoint(window->width() / 2, window->height() / 2)));
    }
};

} // namespace

QPoint inside(const QRect &area, const QSize &size, const QPoint &wanted)
{
    if (!area.isValid())
        return wanted;
    return QPoint(along(area.left(), area.width(), size.width(), wanted.x()),
        along(area.top(), area.height(), size.height(), wanted.y()));
}

QRect availableAt(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void moveInside(QWidget *widget, const QPoint &wanted)
{
    widget->move(inside(availableAt(wanted), widget->size(), wanted));
}

void centreUnplacedQuickWindows(QGuiApplication &application)
{
    application.installEventFilter(new QuickWindowCentring(&application));
}

} // namespace ScreenPlacement

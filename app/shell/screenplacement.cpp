#include "screenplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ScreenPlacement {

namespace {

// The start along one axis: wanted, pushed back inside [first, first + length).
int along(int first, int length, int size, int wanted)
{
    const int last = first + length - size;
    return size >= length ? first : qBound(first, wanted, last);
}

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

} // namespace ScreenPlacement

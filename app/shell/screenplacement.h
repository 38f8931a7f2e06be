#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QGuiApplication;
class QWidget;

// Pop-ups (the tray's unread list, call and remote-control toasts, pickers) are placed beside what
// they belong to; wherever that is, they stay wholly on the available screen area.
namespace ScreenPlacement {
// The top-left corner nearest to wanted at which a pop-up of that size lies inside area; one
// wider or higher than area starts at area's left or top edge.
QPoint inside(const QRect &area, const QSize &size, const QPoint &wanted);
// The available area of the screen under point (the primary screen's when none is there).
QRect availableAt(const QPoint &point);
// Moves the widget to wanted, kept inside the available area of the screen there.
void moveInside(QWidget *widget, const QPoint &wanted);
// From then on a QML window shown for the first time without a place of its own (still at the
// origin) opens in the middle of the available area of its screen.
void centreUnplacedQuickWindows(QGuiApplication &application);
} // namespace ScreenPlacement

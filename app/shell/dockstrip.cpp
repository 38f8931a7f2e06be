#include "dockstrip.h"

#include <QPainter>

DockStrip::DockStrip(QWindow *parent)
    : QRasterWindow(parent)
{
    setObjectName(QStringLiteral("mainViewDockStrip"));
    // A tool tip's window is never managed, takes no focus and has no task bar entry.
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
}

void DockStrip::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void DockStrip::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(QRect(QPoint(0, 0), size()), m_colour);
}

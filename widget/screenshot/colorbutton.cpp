/*
 * Paints a 14 x 14 square of one colour and reports that colour when a mouse button is released.
 * The mouse events do not reach QPushButton, so its own click handling plays no part.
 */
#include "colorbutton.h"

#include <QMouseEvent>
#include <QPainter>

ColorButton::ColorButton(QColor colour, QWidget *parent)
    : QPushButton(parent)
    , m_colour(colour)
{
    setFlat(true);
    QPixmap swatch(14, 14);
    swatch.fill(colour);
    setIcon(swatch);
    setIconSize(QSize(14, 14));
    setFixedSize(14, 14);
}

ColorButton::~ColorButton() = default;

void ColorButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    if (event->button() == Qt::LeftButton)
        emit clicked(false);
    update();
}

void ColorButton::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    emit selectColor(m_colour);
    update();
}

void ColorButton::enterEvent(QEvent *)
{
    m_hover = true;
    update();
}

void ColorButton::leaveEvent(QEvent *)
{
    m_hover = false;
    m_pressed = false;
    update();
}

void ColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
    painter.setBrush(Qt::NoBrush);
    if (m_hover || m_pressed) {
        // The grey frame follows on the same rectangle with a pen half as wide, so the white stays
        // visible along its inner side.
        painter.setPen(QPen(Qt::white, 4));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setPen(QPen(QColor(163, 163, 163, 163), 2));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

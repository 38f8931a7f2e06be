/*
 * Draws a picture button whose look follows its hover, pressed and checked flags. The mouse events
 * do not reach QPushButton, so a press changes no check mark; the owner of the button sets it with
 * setChecked().
 */
#include "rectimagebutton.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor FrameColour(163, 163, 163, 163);

void drawFrame(QPainter &painter, const QRect &area)
{
    painter.setPen(QPen(FrameColour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

} // namespace

RectImageButton::RectImageButton(QString picture, QString toolTip, QWidget *parent)
    : QPushButton(parent)
    , m_picture(picture)
{
    setFlat(true);
    const QPixmap icon(picture);
    setIcon(icon);
    setIconSize(icon.size());
    setToolTip(toolTip);
    // One pixel on each side is left for the frame, hence the picture at (1, 1) in paintEvent().
    setFixedSize(icon.width() + 2, icon.height() + 2);
}

RectImageButton::~RectImageButton() = default;

void RectImageButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    if (event->button() == Qt::LeftButton)
        emit clicked(false);
    update();
}

void RectImageButton::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    update();
}

void RectImageButton::enterEvent(QEvent *)
{
    m_hover = true;
    update();
}

void RectImageButton::leaveEvent(QEvent *)
{
    m_hover = false;
    m_pressed = false;
    update();
}

void RectImageButton::paintEvent(QPaintEvent *event)
{
    if (isChecked()) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(240, 240, 240, 240));
        painter.drawPixmap(1, 1, QPixmap(m_picture));
        drawFrame(painter, rect());
        return;
    }
    if (m_hover || m_pressed) {
        // This painter ends with the block, before QPushButton::paintEvent() opens its own: a
        // widget takes one active painter at a time.
        QPainter painter(this);
        drawFrame(painter, rect());
    }
    QPushButton::paintEvent(event);
}

/*
 * Paints a pixmap turned by a settable angle; each new angle schedules a repaint, so an animation
 * writing the property turns the picture.
 */
#include "picturerotationlabel.h"

#include <QPainter>

PictureRotationLabel::PictureRotationLabel(const QPixmap &picture, QWidget *parent)
    : QLabel(parent)
    , m_picture(picture)
{
}

void PictureRotationLabel::setRotation(int degrees)
{
    m_rotation = degrees;
    update();
}

void PictureRotationLabel::paintEvent(QPaintEvent *event)
{
    if (!m_picture.isNull()) {
        const int halfWidth = m_picture.width() / 2;
        const int halfHeight = m_picture.height() / 2;
        QPainter painter(this);
        // Moves the origin to the picture's centre and back, so a 16x16 picture turns about (8, 8)
        // instead of its corner.
        painter.translate(halfWidth, halfHeight);
        painter.rotate(m_rotation);
        painter.translate(-halfWidth, -halfHeight);
        painter.drawPixmap(QRect(0, 0, m_picture.width(), m_picture.height()), m_picture);
    }
    QLabel::paintEvent(event);
}

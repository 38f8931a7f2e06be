/*
 * Paints itself from three picture paths, two mouse flags and a count: the event handlers change
 * the flags and ask for a repaint, and paintEvent draws the picture currentPicture picks, with the
 * badge over it.
 */
#include "imagenumbutton.h"

#include "unreadbadge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

ImageNumButton::ImageNumButton(QString picture, QString text, QWidget *parent)
    : QPushButton(parent)
    , m_normal(picture)
    , m_hover(picture)
    , m_click(picture)
{
    setFlat(true);
    setToolTip(text);
    setFocusPolicy(Qt::NoFocus);
    const QPixmap loaded(picture);
    // The 8 extra pixels leave room for the badge: a 24 by 24 picture gives a 32 by 32 button,
    // with the picture drawn from y 8 and the badge from x 15.
    setFixedSize(loaded.width() + 8, loaded.height() + 8);
}

ImageNumButton::~ImageNumButton() = default;

void ImageNumButton::setHoverIconPath(QString path)
{
    // The click picture follows the hover one until it has its own, so the two setters may be
    // called in either order.
    if (m_hover == m_click)
        m_click = path;
    m_hover = path;
}

void ImageNumButton::setClickIconPath(QString path)
{
    m_click = path;
}

void ImageNumButton::setShowCount(int count)
{
    m_count = count;
    update();
}

QString ImageNumButton::currentPicture() const
{
    if (m_pressed)
        return m_click;
    return m_hovered ? m_hover : m_normal;
}

void ImageNumButton::enterEvent(QEvent *)
{
    m_hovered = true;
    update();
}

void ImageNumButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    m_pressed = false;
    update();
}

void ImageNumButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    // Emitted here because the base class handlers, which would emit it on release, are not
    // called.
    if (event->button() == Qt::LeftButton)
        emit clicked(false);
    update();
}

void ImageNumButton::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    update();
}

void ImageNumButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPixmap picture(currentPicture());
    painter.drawPixmap(0, 8, picture);
    painter.setFont(font());
    UnreadBadge::paint(&painter, QRect(width() - 17, 0, UnreadBadge::Side, UnreadBadge::Side), m_count);
}

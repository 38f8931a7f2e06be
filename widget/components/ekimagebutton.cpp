/*
 * Swaps pixmaps on a label to make it behave like a button. setPictures() fills the gaps in the
 * set once, so the event handlers can show a state without checking what was given. Two flags,
 * pressed and disabled, decide whether an event may change the picture or emit sigClicked().
 */
#include "ekimagebutton.h"

#include <QKeyEvent>

#include <QMouseEvent>

EkImageButton::EkImageButton(QWidget *parent)
    : QLabel(parent)
{
    setMouseTracking(true);
}

EkImageButton::~EkImageButton() = default;

bool EkImageButton::setPictures(const QString &normal, const QString &pressed, const QString &hover)
{
    // Loaded into a local first, so a normal picture that fails leaves the current set untouched.
    const QPixmap normalPicture(normal);
    if (normalPicture.isNull())
        return false;
    m_normal = normalPicture;
    showPicture(m_normal);
    m_pressed = pressed.isEmpty() ? QPixmap() : QPixmap(pressed);
    // Without a usable pressed picture the hover path is not tried at all. The result is true for
    // an omitted path and false for one that failed to load, but the button works with the normal
    // picture either way.
    if (m_pressed.isNull()) {
        m_pressed = m_hover = m_normal;
        return pressed.isEmpty();
    }
    m_hover = hover.isEmpty() ? QPixmap() : QPixmap(hover);
    if (!m_hover.isNull())
        return true;
    m_hover = m_pressed;
    return hover.isEmpty();
}

bool EkImageButton::setPictures(const QPixmap &normal, const QPixmap &pressed, const QPixmap &hover)
{
    if (normal.isNull())
        return false;
    m_normal = normal;
    showPicture(m_normal);
    if (pressed.isNull()) {
        m_pressed = m_hover = m_normal;
        return true;
    }
    m_pressed = pressed;
    m_hover = hover.isNull() ? m_pressed : hover;
    return true;
}

void EkImageButton::setDisablePicture(const QString &path)
{
    m_disabled = QPixmap(path);
}

void EkImageButton::setDisablePicture(const QPixmap &picture)
{
    if (!picture.isNull())
        m_disabled = picture;
}

// Hides QWidget::setDisabled() and leaves the widget enabled for Qt. Events keep arriving, which
// is why the handlers test the flag themselves.
void EkImageButton::setDisabled(bool disabled)
{
    m_isDisabled = disabled;
    if (disabled)
        setPixmap(m_disabled);
    else
        showPicture(m_normal);
}

void EkImageButton::showPicture(const QPixmap &picture)
{
    if (!picture.isNull())
        setPixmap(picture);
}

void EkImageButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_isDisabled)
        return;
    m_isPressed = true;
    showPicture(m_pressed);
}

void EkImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_isDisabled || !m_isPressed)
        return;
    m_isPressed = false;
    // A press dragged off the button and released outside is given up without a signal.
    if (rect().contains(event->localPos().toPoint())) {
        showPicture(m_hover);
        emit sigClicked();
    } else {
        showPicture(m_normal);
    }
}

void EkImageButton::keyPressEvent(QKeyEvent *event)
{
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!press || m_isDisabled) {
        QLabel::keyPressEvent(event);
        return;
    }
    emit sigClicked();
}

void EkImageButton::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    if (!m_isPressed && !m_isDisabled)
        showPicture(m_hover);
}

void EkImageButton::focusOutEvent(QFocusEvent *event)
{
    QLabel::focusOutEvent(event);
    // Mouse and focus each hold the hover picture. Whichever leaves first keeps it up for the
    // other, and leaveEvent() makes the matching check.
    if (!m_isPressed && !m_isDisabled && !underMouse())
        showPicture(m_normal);
}

void EkImageButton::enterEvent(QEvent *)
{
    if (!m_isPressed && !m_isDisabled)
        showPicture(m_hover);
}

void EkImageButton::leaveEvent(QEvent *)
{
    if (!m_isPressed && !m_isDisabled && !hasFocus())
        showPicture(m_normal);
}

/*
 * Paints a button's face from picture files chosen by its mouse state. The mouse handlers only set
 * m_hover and m_pressed and ask for a repaint; paintEvent() then gets a file from backdropPath()
 * and draws the icon and text over it. An empty path means ordinary QPushButton painting.
 */
#include "pushbutton.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>

PushButton::PushButton(QString text, QWidget *parent)
    : QPushButton(parent)
    , m_kind(NamedPicture)
{
    if (!text.isEmpty())
        setText(text);
}

PushButton::PushButton(QString picture, QString toolTip, QWidget *parent)
    : QPushButton(parent)
    , m_kind(IconPicture)
{
    setFlat(true);
    const QPixmap icon(picture);
    setIcon(icon);
    setIconSize(icon.size());
    setToolTip(toolTip);
    setFixedSize(icon.size());
}

PushButton::~PushButton() = default;

void PushButton::setBtnPicName(QString name)
{
    m_picName = name;
    // The normal picture alone sets the size, and the hover and pressed ones are stretched to it.
    // A picture that fails to load makes the button 0 x 0.
    setFixedSize(QPixmap(name + QStringLiteral(".png")).size());
}

void PushButton::setMousePress(bool pressed)
{
    m_pressed = pressed;
    update();
}

// Pressed is tested before hover, since the mouse is normally over a button it presses. With the
// base name "send" the results are "send-pressed.png", "send-hover.png" or "send.png". Only the
// icon kind looks at the checked state.
QString PushButton::backdropPath() const
{
    if (m_kind == IconPicture) {
        if (m_pressed)
            return QStringLiteral(":/widget/components/images/pushbtn-press.png");
        if (m_hover)
            return QStringLiteral(":/widget/components/images/pushbtn-hover.png");
        if (isCheckable() && isChecked())
            return QStringLiteral(":/widget/components/images/pushbtn-press.png");
        return QString();
    }
    if (m_picName.isEmpty())
        return QString();
    if (m_pressed)
        return m_picName + QStringLiteral("-pressed.png");
    if (m_hover)
        return m_picName + QStringLiteral("-hover.png");
    return m_picName + QStringLiteral(".png");
}

void PushButton::paintEvent(QPaintEvent *event)
{
    const QString path = backdropPath();
    if (path.isEmpty()) {
        QPushButton::paintEvent(event);
        return;
    }
    const QImage backdrop(path);
    QStylePainter painter(this);
    painter.drawImage(rect(), backdrop, backdrop.rect());
    // Only the icon and text go over the picture: a style's checked panel would hide it.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~(QStyle::State_On | QStyle::State_Sunken);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

// The base class is not called, so a mouse press changes neither isDown() nor the checked state.
// Any mouse button shows the pressed picture, but only the left one emits clicked().
void PushButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    if (event->button() == Qt::LeftButton)
        emit clicked(false);
    update();
}

void PushButton::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    update();
}

void PushButton::enterEvent(QEvent *)
{
    m_hover = true;
    update();
}

void PushButton::leaveEvent(QEvent *)
{
    m_hover = false;
    // Leaving also ends the pressed look, even if the mouse button is still held.
    m_pressed = false;
    update();
}

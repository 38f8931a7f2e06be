#include "logincombobox.h"

#include <QMouseEvent>

LoginComboBox::LoginComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("loginComboBox"));
    setMaxVisibleItems(5);
}

LoginComboBox::~LoginComboBox() = default;

void LoginComboBox::showPopup()
{
    QComboBox::showPopup();
    m_popupShown = true;
}

void LoginComboBox::hidePopup()
{
    QComboBox::hidePopup();
    m_popupShown = false;
}

bool LoginComboBox::isPopupShown() const
{
    return m_popupShown;
}

void LoginComboBox::togglePopup()
{
    if (m_popupShown) {
        hidePopup();
        return;
    }
    emit sigClickPopup();
    showPopup();
}

void LoginComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->localPos().toPoint().x() > width() - 5 - iconSize().width())
        togglePopup();
}

void LoginComboBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->localPos().toPoint().x() > width() - iconSize().width())
        togglePopup();
}

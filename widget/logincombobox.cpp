#include "logincombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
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
    view()->removeEventFilter(this);
    view()->installEventFilter(this);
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

// Characters and editing keys, not the keys that walk or choose in the list.
bool LoginComboBox::isTyping(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        break;
    }
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool LoginComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view() || event->type() != QEvent::KeyPress || !m_popupShown || !lineEdit())
        return QComboBox::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isTyping(key))
        return QComboBox::eventFilter(watched, event);
    hidePopup();
    lineEdit()->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
    QApplication::sendEvent(lineEdit(), &copy);
    return true;
}

#include "logincombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <utility>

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
    if (QWidget *container = view()->parentWidget(); container && container != this) {
        container->removeEventFilter(this);
        container->installEventFilter(this);
    }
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

bool LoginComboBox::onArrow(const QPoint &global) const
{
    const QPoint at = mapFromGlobal(global);
    return rect().contains(at) && at.x() > width() - 5 - iconSize().width();
}

// The press toggles; the release of that click is no second toggle. While the drop-down is up the
// release goes to it, which would close it again at once.
void LoginComboBox::mousePressEvent(QMouseEvent *event)
{
    if (!onArrow(event->globalPos()))
        return;
    togglePopup();
    m_releaseOfOpeningPress = m_popupShown;
}

// A press outside the drop-down goes to the drop-down first: on the arrow it closes it, and the
// press is not handed on to the box, which would open it again.
bool LoginComboBox::popupMouseEvent(QWidget *container, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_releaseOfOpeningPress = false;
        // A press elsewhere closes the drop-down and still reaches what it was meant for.
        container->setAttribute(Qt::WA_NoMouseReplay, onArrow(static_cast<QMouseEvent *>(event)->globalPos()));
        if (!container->testAttribute(Qt::WA_NoMouseReplay))
            return false;
        hidePopup();
        return true;
    case QEvent::MouseButtonRelease:
        return std::exchange(m_releaseOfOpeningPress, false);
    default:
        return false;
    }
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
    if (watched != view() && watched == view()->parentWidget())
        return popupMouseEvent(view()->parentWidget(), event) || QComboBox::eventFilter(watched, event);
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

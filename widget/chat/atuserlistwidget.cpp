/*
 * Shows one row per member map and turns what happens on the list into signals.
 * refreshListWidget() rebuilds the rows and the height on every call, and a press on a row is
 * passed on as sig_itemClicked. The widget filters its own events: key presses go through
 * forwardKey(), committed input-method text becomes sigInputString, and losing the activation
 * hides the list. No text is edited here; the receiver of the signals has to do that.
 */
#include "atuserlistwidget.h"

#include "atuseritemwidget.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {
const int RowHeight = 20;
} // namespace

AtUserListWidget::AtUserListWidget(QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("atUserList"));
    setFixedWidth(160);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_X11NetWmWindowTypePopupMenu);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("border: 1px solid #e6e6e6;"));
    // The filter sits on the widget itself, so it sees a key before QListWidget can use it to move
    // the current row.
    installEventFilter(this);
}

AtUserListWidget::~AtUserListWidget() = default;

void AtUserListWidget::refreshListWidget(QList<QVariant> members)
{
    clear();
    for (const QVariant &member : members) {
        const QVariantMap map = member.toMap();
        const QString name = map.value(QStringLiteral("name")).toString();
        auto *item = new QListWidgetItem(this);
        auto *row = new AtUserItemWidget(
            name, map.value(QStringLiteral("phone")).toString(), map.value(QStringLiteral("userekid")).toString(), this);
        item->setSizeHint(row->size());
        setItemWidget(item, row);
        connect(row, &AtUserItemWidget::sig_clicked, this, &AtUserListWidget::sig_itemClicked);
    }
    // Rows plus the 1 px border above and below: 5 members give 5 * 20 + 2 = 102. RowHeight has to
    // match the height of AtUserItemWidget.
    resize(width(), RowHeight * members.size() + 2);
}

bool AtUserListWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return QListWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!isVisible())
            break;
        forwardKey(static_cast<QKeyEvent *>(event));
        event->ignore();
        return true;
    case QEvent::WindowDeactivate: hide(); break;
    case QEvent::InputMethod:
        // Composed text, such as Chinese, arrives here and not as key presses; only its committed
        // part is passed on.
        emit sigInputString(static_cast<QInputMethodEvent *>(event)->commitString());
        return true;
    default: break;
    }
    return QListWidget::eventFilter(watched, event);
}

void AtUserListWidget::forwardKey(QKeyEvent *event)
{
    const int key = event->key();
    // These codes cover space, digits, A to Z and the punctuation between them. key() does not
    // tell the case, so text() is sent: A without Shift gives "a".
    if (key >= 0x20 && key <= 0x5a) {
        emit sigInputString(event->text());
        return;
    }
    switch (key) {
    case Qt::Key_Backspace: emit sigBackSpace(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit sigInputString(QStringLiteral("\n")); break;
    case Qt::Key_Delete: emit sigDeletePressed(); break;
    case Qt::Key_Home: emit sigHomePressed(); break;
    case Qt::Key_End: emit sigEndPressed(); break;
    case Qt::Key_Left: emit sigLeftPressed(); break;
    case Qt::Key_Up: emit sigUpPressed(); break;
    case Qt::Key_Right: emit sigRightPressed(); break;
    case Qt::Key_Down: emit sigDownPressed(); break;
    default: break;
    }
}

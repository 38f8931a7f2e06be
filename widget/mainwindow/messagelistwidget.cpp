/*
 * Shows the recent conversations in a QListView over the shared MessageListModel and keeps the
 * marked row in step with the open chat. A click only emits currentIndexChanged; the mark moves
 * when slot_onChatWidgetChanged receives an id and type, stores them in the delegate, clears the
 * unread count and selects the row. After the model changes, the row is found again by that id and
 * type. InitMsgListModel has to run first, since the list has no model or selection model before
 * it.
 */
#include "messagelistwidget.h"

#include "circlecontrollerwidget.h"
#include "messageitemdelegate.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "mymessagebox.h"
#include "systemalertwidget.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

MessageListWidget::MessageListWidget(QWidget *parent)
    : QWidget(parent)
{
    m_listView = new QListView(this);
    m_listView->setMouseTracking(true);
    m_delegate = new MessageItemDelegate(m_listView);
    m_listView->setItemDelegate(m_delegate);
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_alertWidget = new SystemAlertWidget(this);
    m_alertWidget->setFixedHeight(40);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_listView);
    layout->addWidget(m_alertWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(m_listView, &QListView::clicked, this, &MessageListWidget::currentIndexChanged);
    connect(m_listView, &QListView::activated, this, &MessageListWidget::currentIndexChanged);
    connect(m_listView, &QListView::customContextMenuRequested, this,
        &MessageListWidget::slot_listWidgetContextMenuPopup);
    m_listView->setFocusPolicy(Qt::NoFocus);
    m_listView->setObjectName(QStringLiteral("messageListView"));
}

MessageListWidget::~MessageListWidget() = default;

void MessageListWidget::InitMsgListModel()
{
    // The refresh comes before the connects, so signals raised while the model is first filled do
    // not reach this widget. Call this once: a second call would connect the handlers again.
    MessageListController *controller = MessageListController::getInstance();
    controller->refreshModel();
    MessageListModel *model = controller->model();
    connect(model, &MessageListModel::sigUnreadMessage, this, &MessageListWidget::sigUnreadMessage);
    connect(model, &MessageListModel::sigUnreadMessage, this, &MessageListWidget::slot_onUnreadMessage);
    // A rebuild (everything marked read, a conversation deleted) reports no entry of its own.
    connect(model, &MessageListModel::modelReset, this, [this, model] {
        const bool unread = model->hasUnreadMessage();
        emit sigUnreadMessage(unread);
        slot_onUnreadMessage(unread);
    });
    m_listView->setModel(model);
    // The first conversation opens; a notice row opens its window only when clicked.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const int type = index.data(MessageListModel::TypeRole).toInt();
        if (type != 0 && type != 1)
            continue;
        m_listView->setCurrentIndex(index);
        // setCurrentIndex emits neither clicked nor activated, so the conversation has to be asked
        // for here.
        emit currentIndexChanged(index);
        break;
    }
}

void MessageListWidget::slot_onChatWidgetChanged(QString strId, int nType)
{
    // Stored before the model is looked at, so the mark is right even when the row appears later.
    m_delegate->m_currentId = strId;
    m_delegate->m_currentType = nType;
    auto *model = qobject_cast<MessageListModel *>(m_listView->model());
    if (!model)
        return;
    const QModelIndex row = model->indexById(strId, nType);
    if (!row.isValid()) {
        // Its row comes with its first record; meanwhile no other row stays chosen.
        m_currentCaption.clear();
        m_listView->selectionModel()->clear();
        m_listView->viewport()->update();
        return;
    }
    if (row.data(MessageListModel::UnreadRole).toInt() > 0)
        model->setData(row, 0, MessageListModel::UnreadRole);
    m_currentCaption = row.data(MessageListModel::CaptionRole).toString();
    m_listView->setCurrentIndex(row);
    // The unread model has its own entry for the conversation, removed now that it is open. The
    // signal below then reports the state after this conversation's count was cleared.
    MessageListModel *unread = MessageListController::getInstance()->unReadModel();
    const QModelIndex unreadRow = unread->indexById(strId, nType);
    if (unreadRow.isValid())
        unread->removeRow(unreadRow.row());
    emit sigUnreadMessage(model->hasUnreadMessage());
    m_listView->viewport()->update();
}

// After a re-sort the current conversation's row is found again by its id: two conversations may
// share a caption.
void MessageListWidget::slot_onUnreadMessage(bool)
{
    auto *model = qobject_cast<MessageListModel *>(m_listView->model());
    // Type -1 means that no conversation is open, and then no row is chosen. setCurrentIndex does
    // not emit clicked, so this does not ask for the conversation again.
    if (model && m_delegate->m_currentType >= 0) {
        const QModelIndex row = model->indexById(m_delegate->m_currentId, m_delegate->m_currentType);
        if (row.isValid())
            m_listView->setCurrentIndex(row);
    }
    m_listView->viewport()->update();
}

// Only a row has a menu: a click beside the rows must never lead to a delete with an empty id.
void MessageListWidget::slot_listWidgetContextMenuPopup(QPoint pos)
{
    const QModelIndex index = m_listView->indexAt(pos);
    // Stored even when invalid, so a click beside the rows also forgets the row clicked before.
    // The persistent index follows its row when the model moves it.
    m_rightClicked = index;
    if (!index.isValid())
        return;
    const int type = index.data(MessageListModel::TypeRole).toInt();
    if (type != 0 && type != 1)
        return;
    // popup returns at once, so the menu has to outlive this call; it is kept until the next right
    // click on a conversation row replaces it.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("messageListMenu"));
    m_menu->addAction(tr("删除消息"), this, &MessageListWidget::slot_onActionDel);
    m_menu->popup(m_listView->viewport()->mapToGlobal(pos));
}

void MessageListWidget::markNoConversation()
{
    m_delegate->m_currentId.clear();
    // Type -1 keeps slot_onUnreadMessage from choosing a row again at the next model change.
    m_delegate->m_currentType = -1;
    m_currentCaption.clear();
    m_listView->selectionModel()->clear();
    m_listView->viewport()->update();
}

QMenu *MessageListWidget::lastMenu() const
{
    return m_menu;
}

// The conversation is the one right-clicked, read before the question: rows may move while it
// is asked.
void MessageListWidget::slot_onActionDel()
{
    // The persistent index turns invalid if its row was removed while the menu was open.
    if (!m_rightClicked.isValid())
        return;
    const int type = m_rightClicked.data(MessageListModel::TypeRole).toInt();
    const QVariantMap extra = m_rightClicked.data(MessageListModel::ExtraRole).toMap();
    const QString id = extra.value(type == 0 ? QStringLiteral("ekid") : QStringLiteral("circleid")).toString();
    if ((type != 0 && type != 1) || id.isEmpty())
        return;
    if (MyMessageBox::question(nullptr, tr("提示"), tr("确定要删除消息吗？"), QMessageBox::Ok | QMessageBox::Cancel,
            QMessageBox::Ok)
        != QMessageBox::Ok)
        return;
    if (type == 0)
        MessageListController::getInstance()->delMsgRecord(id);
    else
        CircleControllerWidget::getInstance()->delCircleMsg(id);
    // Reached only after Ok, once the deletion call has returned; it carries the type and id read
    // before the question.
    emit delCurrentIndex(type, id);
}

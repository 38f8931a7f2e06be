#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QWidget>

class MessageItemDelegate;
class QListView;
class QMenu;
class SystemAlertWidget;

// The conversation list of the middle column, newest first, over the recent-conversation model,
// with the alert bar below it. A click asks for the conversation; the menu of a one-to-one or
// circle row deletes it after a question.
class MessageListWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MessageListWidget(QWidget *parent = nullptr);
    ~MessageListWidget() override;

    void InitMsgListModel();

    QListView *listView() const { return m_listView; }
    MessageItemDelegate *delegate() const { return m_delegate; }
    SystemAlertWidget *alertWidget() const { return m_alertWidget; }
    // The menu shown last (null once it has closed).
    QMenu *lastMenu() const;
    // No conversation is shown: no row is marked.
    void markNoConversation();

signals:
    void currentIndexChanged(QModelIndex index);
    void delCurrentIndex(int type, QString currentId);
    void sigUnreadMessage(bool bUnread);

public slots:
    void slot_listWidgetContextMenuPopup(QPoint pos);
    void slot_onUnreadMessage(bool bUnread);
    void slot_onActionDel();
    void slot_onChatWidgetChanged(QString strId, int nType);

private:
    QListView *m_listView = nullptr;
    MessageItemDelegate *m_delegate = nullptr;
    SystemAlertWidget *m_alertWidget = nullptr;
    QPersistentModelIndex m_rightClicked;
    QString m_currentCaption;
    QMenu *m_menu = nullptr;
};

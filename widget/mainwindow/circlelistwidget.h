#pragma once

#include <QModelIndex>
#include <QWidget>

class CircleListItemDelegate;
class QListView;
class QMenu;
class QPushButton;

// The circle page of the middle column: the circles of the current organisation and the button
// that creates a circle; the context menu creates, dissolves (administrator) or leaves a circle.
class CircleListWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CircleListWidget(QWidget *parent = nullptr);
    ~CircleListWidget() override;

    // Binds the list to the organisation's circles; once, when the main window is filled.
    void InitCircleListModel();

    QListView *listView() const { return m_listView; }
    QPushButton *createButton() const { return m_create; }
    CircleListItemDelegate *delegate() const { return m_delegate; }

signals:
    void currentIndexChanged(QModelIndex index);

public slots:
    void slot_listWidgetContextMenuPopup(QPoint pos);
    void slot_onActionCancelCircle();
    void slot_onActionQuitCircle();
    void slot_onCreateCircleBtnClicked();
    void slot_onCurrentIndexChanged(QModelIndex index);
    void slot_onCircleChatWidgetChanged(QString strId, int nType);

private:
    // Asks, and on OK hands the right-clicked circle to the action.
    void _confirmThen(const QString &text, void (*action)(const QString &circleid));

    QListView *m_listView = nullptr;
    QPushButton *m_create = nullptr;
    CircleListItemDelegate *m_delegate = nullptr;
    QString m_menuCircleId;
    // The last menu, replaced by the next: an item's question runs while its menu is on the stack.
    QMenu *m_menu = nullptr;
};

#pragma once

#include <QModelIndex>
#include <QWidget>

class HyperLinkLabel;
class QLabel;
class QListView;
class QPushButton;

// The tray's pop-up "消息提醒": the unread conversations and alerts, one row each; a row opens
// its conversation or view, the button shows or hides the main window, "忽略全部" marks
// everything read.
class ToolTipWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ToolTipWindow(QWidget *parent = nullptr);
    ~ToolTipWindow() override;

    QListView *listView() const { return m_list; }
    QPushButton *openMainWindowButton() const { return m_openMain; }
    HyperLinkLabel *ignoreAllLink() const { return m_ignoreAll; }
    HyperLinkLabel *showAllLink() const { return m_showAll; }
    // Fixed height for that many rows.
    static int heightFor(int rows);

public slots:
    void slot_onUnReadMsgItemClicked(QModelIndex modelIndex);
    void slot_onOpenMainWindow();
    void slot_onCancelAllUnReadMsg();
    void slot_onShowAllUnReadMsg();
    void slot_onUnReadMsgModelChanged(bool bUnred);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initLayout();

    QLabel *m_title = nullptr;
    QPushButton *m_openMain = nullptr;
    QListView *m_list = nullptr;
    HyperLinkLabel *m_showAll = nullptr;
    HyperLinkLabel *m_ignoreAll = nullptr;
};

#pragma once

#include "recordcontentbase.h"

class BubbleTextLabel;
class Clipboard;
class QAction;
class QHBoxLayout;

// The bubble of a text (and remote-control) message: the prepared text (escaped, with links and
// emoticons) in a speech balloon, copy and select-all, and the display state: a spinner while an
// own message is sent, a resend link when it failed, "未读" / "已读" on own messages that ask for a
// read receipt, and a cover over a received one that asks for it until it is clicked.
class RecordContentText : public RecordContentBase
{
    Q_OBJECT

public:
    RecordContentText(const RECORDCONTENTDATA &data, QWidget *parent = nullptr);

    bool initialUI() override;
    void initText();
    void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) override;
    void clickMsgContent() override;
    virtual void refreshUI();
    QLabel *textLabel() const;

    // The text as the label takes it: line breaks as mark-up, mentions of a circle marked.
    static QString labelText(const RECORDCONTENTDATA &data);

public slots:
    void slot_onCustomContextMenuRequested(const QPoint &pos) override;
    void slot_onCopy();
    void slot_onSelectAll();

protected:
    void addActionsToMenu() override;
    bool showReceiptMarks(RCORD_STATUS status) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showCover(bool covered);
    // The bubble's size from its label's width and the visible status widgets.
    void fitSize();

    Clipboard *m_clipboard = nullptr;
    BubbleTextLabel *m_textLabel = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_selectAllAction = nullptr;
    QHBoxLayout *m_layout = nullptr;
    bool m_covered = false;
};

#pragma once

#include "recordcontentbase.h"

class Clipboard;
class QAction;
class BubbleTextLabel;
class QHBoxLayout;

// The text bubble of the history page: the prepared text (escaped, with links and emoticons) as a
// selectable label without frame; a failed own text offers "重发", which resends it and then
// deletes the failed record.
class RecordContentTextHistory : public RecordContentBase
{
    Q_OBJECT

public:
    RecordContentTextHistory(const RECORDCONTENTDATA &data, QWidget *parent = nullptr);

    bool initialUI() override;
    void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) override;
    QLabel *textLabel() const;
    QAction *copyAction() const { return m_copyAction; }
    QAction *selectAllAction() const { return m_selectAllAction; }

public slots:
    void slot_onCustomContextMenuRequested(const QPoint &pos) override;
    void slot_onCopy();
    void slot_onSelectAll();
    void slot_onResendMsg();

protected:
    void addActionsToMenu() override;

private:
    void initText();
    void onSendFialed();

    Clipboard *m_clipboard = nullptr;
    BubbleTextLabel *m_textLabel = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_selectAllAction = nullptr;
    QHBoxLayout *m_layout = nullptr;
    bool m_resendFollowed = false;
};

#pragma once

#include "assistrecordwidget.h"

class Clipboard;
class QLabel;

// The row of a system notice (message type 8): a success icon and the notice's text, centred on a
// light grey rounded plate. The text is shown as the notice holds it, never as mark-up.
class RecordSystemNotice : public AssistRecordWidget
{
    Q_OBJECT

public:
    RecordSystemNotice(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent = nullptr);

    void updateRecord(const QModelIndex &index) override;
    QLabel *label() const { return m_label; }

protected:
    void setMenuState() override;
    void paintEvent(QPaintEvent *event) override;

protected slots:
    void slot_onActionCopy() override;
    void slot_onActionSelectAll() override;

private:
    void setShowSetup();
    void initNoticeContent();

    QLabel *m_label = nullptr;
    Clipboard *m_clipboard = nullptr;
};

#pragma once

#include "assistrecordwidget.h"

class Clipboard;
class QLabel;

// A centred grey time label as a row; it shows no text of its own.
class RecordDateTime : public AssistRecordWidget
{
    Q_OBJECT

public:
    RecordDateTime(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent = nullptr);

    void updateRecord(const QModelIndex &index) override;
    QLabel *label() const { return m_label; }

protected:
    void setMenuState() override;

protected slots:
    void slot_onActionCopy() override;
    void slot_onActionSelectAll() override;

private:
    QLabel *m_label = nullptr;
    Clipboard *m_clipboard = nullptr;
};

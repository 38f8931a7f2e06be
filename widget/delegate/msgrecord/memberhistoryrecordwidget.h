#pragma once

#include "memberrecordwidget.h"

class QLabel;

// The message row of the history page: the sender's name and the time above the bubble.
class MemberHistoryRecordWidget : public MemberRecordWidget
{
    Q_OBJECT

public:
    MemberHistoryRecordWidget(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent = nullptr);

    // The history page shows a record as it was when the page was built.
    void updateRecord(const QModelIndex &index) override;
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }

protected:
    void createContentWidget() override;

private:
    void initUI();

    QLabel *m_nameLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
};

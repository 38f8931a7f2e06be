/*
 * Keeps the handling of the menu in the base and leaves to subclasses when an entry is enabled and
 * what it does.
 */
#pragma once

#include "recordwidgetbase.h"

class QAction;
class QMenu;

// Base of the rows that are not messages (notices, times): their copy / select-all menu.
class AssistRecordWidget : public RecordWidgetBase
{
    Q_OBJECT

public:
    AssistRecordWidget(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent = nullptr);
    ~AssistRecordWidget() override;

    void updateRecord(const QModelIndex &index) override;
    // Null until the first right press.
    QMenu *menu() const { return m_menu; }

protected:
    // Runs after both actions are made and before each popup, so an implementation can use them
    // without a null check.
    virtual void setMenuState() = 0;
    void mousePressEvent(QMouseEvent *event) override;

protected slots:
    virtual void slot_onActionCopy() = 0;
    virtual void slot_onActionSelectAll() = 0;

protected:
    QAction *m_copyAction = nullptr;
    QAction *m_selectAllAction = nullptr;

private:
    QMenu *m_menu = nullptr;
};

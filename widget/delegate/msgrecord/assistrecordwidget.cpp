/*
 * Builds the two-entry menu on the first right press and keeps it for later ones. Before each
 * popup the subclass sets the state of the entries, and a chosen entry runs the subclass's slot.
 */
#include "assistrecordwidget.h"

#include <QMenu>
#include <QMouseEvent>

AssistRecordWidget::AssistRecordWidget(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent)
    : RecordWidgetBase(type, index, parent)
{
    // The row's menu pops on the press; the list under it must not pop its own on top.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

AssistRecordWidget::~AssistRecordWidget()
{
    // The menu has no parent, so the row has to release it.
    if (m_menu)
        m_menu->deleteLater();
}

void AssistRecordWidget::updateRecord(const QModelIndex &index)
{
    setModelIndex(index);
}

void AssistRecordWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        if (!m_menu) {
            m_menu = new QMenu;
            m_copyAction = m_menu->addAction(QStringLiteral("复制"));
            m_selectAllAction = m_menu->addAction(QStringLiteral("全选"));
            // addAction() made the menu the owner; from here the actions belong to the row.
            m_copyAction->setParent(this);
            m_selectAllAction->setParent(this);
            connect(m_copyAction, &QAction::triggered, this, &AssistRecordWidget::slot_onActionCopy);
            connect(m_selectAllAction, &QAction::triggered, this, &AssistRecordWidget::slot_onActionSelectAll);
        }
        // Asked on each right press, since what can be copied may have changed while the menu was
        // kept.
        setMenuState();
        m_menu->popup(QCursor::pos());
    }
    QWidget::mousePressEvent(event);
}

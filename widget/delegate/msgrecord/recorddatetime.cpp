/*
 * Shows a centred plain-text label of at most 300 pixels in a record row, with selectable text
 * that can be copied through the row's menu. setMenuState() derives the menu's state from the
 * label, and the two action slots work on that label's selection.
 */
#include "recorddatetime.h"

#include "clipboard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>

RecordDateTime::RecordDateTime(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent)
    : AssistRecordWidget(type, index, parent)
{
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::Text, QColor(QStringLiteral("grey")));
    m_label->setPalette(palette);
    m_label->setMaximumWidth(300);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // The row's own menu is the one: no Qt text menu on top of it.
    m_label->setContextMenuPolicy(Qt::NoContextMenu);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(false);
}

// Leaves the label as it is, whatever the index.
void RecordDateTime::updateRecord(const QModelIndex &)
{
}

void RecordDateTime::setMenuState()
{
    // Copy needs a selection, select all needs text; both actions must exist before this call.
    m_copyAction->setEnabled(m_label->hasSelectedText());
    m_selectAllAction->setEnabled(!m_label->text().isEmpty());
}

void RecordDateTime::slot_onActionCopy()
{
    if (!m_clipboard)
        m_clipboard = new Clipboard(this);
    m_clipboard->setText(m_label->selectedText());
}

void RecordDateTime::slot_onActionSelectAll()
{
    m_label->setSelection(0, m_label->text().size());
}

#include "recordcontenttexthistory.h"

#include "bubbletextlabel.h"
#include "clipboard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

RecordContentTextHistory::RecordContentTextHistory(const RECORDCONTENTDATA &data, QWidget *parent)
    : RecordContentBase(data, parent)
{
    setAutoFillBackground(false);
    initialUI();
}

bool RecordContentTextHistory::initialUI()
{
    m_layout = new QHBoxLayout(this);
    initText();
    m_layout->addWidget(m_textLabel, 0, Qt::AlignLeft);
    m_layout->setContentsMargins(4, 4, 14, 4);
    setFixedHeight(m_textLabel->fittedSize().height() + 16);
    updateStatus(m_data.status, RECORDCONTENTDATA());
    return true;
}

QLabel *RecordContentTextHistory::textLabel() const
{
    return m_textLabel;
}

// The content is the list model's escaped mark-up of the text; its length counts the characters
// the user sees.
void RecordContentTextHistory::initText()
{
    m_textLabel = new BubbleTextLabel(this);
    m_textLabel->setObjectName(QStringLiteral("historyText"));
    // The row's own menu is the one: no Qt text menu on top of it.
    m_textLabel->setContextMenuPolicy(Qt::NoContextMenu);
    m_textLabel->setFont(pixelFont(12));
    m_textLabel->setAlignment(Qt::AlignTop);
    m_textLabel->setOpenExternalLinks(true);
    m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    m_textLabel->setBubbleText(m_data.content.toString());
    // A word-wrapped label's own hint is far narrower than the page: the text takes the width it
    // needs, up to the limit, as in the chat's bubbles.
    m_textLabel->setFixedWidth(m_textLabel->fittedSize().width());
}

void RecordContentTextHistory::updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data)
{
    adoptData(data);
    if (status == RCORD_FAILED)
        onSendFialed();
}

void RecordContentTextHistory::onSendFialed()
{
    if (!m_data.send)
        return;
    showFailedPair(m_layout);
    m_layout->setAlignment(resendLink(), Qt::AlignTop);
    m_layout->setAlignment(failedMark(), Qt::AlignTop);
    if (!m_resendFollowed) {
        // On the history page a resend replaces the failed record.
        connect(resendLink(), &QLabel::linkActivated, this, &RecordContentBase::sigDelete);
        m_resendFollowed = true;
    }
}

void RecordContentTextHistory::slot_onResendMsg()
{
    emit sigResendMsg();
    emit sigDelete();
}

void RecordContentTextHistory::addActionsToMenu()
{
    m_copyAction = menu()->addAction(QStringLiteral("复制"));
    m_selectAllAction = menu()->addAction(QStringLiteral("全选"));
    connect(m_copyAction, &QAction::triggered, this, &RecordContentTextHistory::slot_onCopy);
    connect(m_selectAllAction, &QAction::triggered, this, &RecordContentTextHistory::slot_onSelectAll);
}

void RecordContentTextHistory::slot_onCustomContextMenuRequested(const QPoint &pos)
{
    if (!menu())
        initContextMenu();
    m_copyAction->setEnabled(m_textLabel->hasSelectedText());
    m_selectAllAction->setEnabled(!m_textLabel->text().isEmpty());
    menu()->popup(pos);
}

void RecordContentTextHistory::slot_onCopy()
{
    if (!m_clipboard)
        m_clipboard = new Clipboard(this);
    m_clipboard->setText(m_textLabel->selectedText());
}

void RecordContentTextHistory::slot_onSelectAll()
{
    m_textLabel->setSelection(0, m_textLabel->text().size());
}

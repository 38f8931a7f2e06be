/*
 * Builds a history row once, in the constructor: first the bubble for the record's type, then a
 * heading of name and time with the bubble below it. The bubble must come first because the row's
 * fixed height is taken from the finished layout. Name and time are both required; if either is
 * empty, the row is left without layout and fixed height. Later updates change nothing, so index,
 * bubble and height stay as built.
 */
#include "memberhistoryrecordwidget.h"

#include "eklog.h"
#include "recordcontentaudiohistory.h"
#include "recordcontentbase.h"
#include "recordcontenttexthistory.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// Plain text keeps markup in a name from being rendered. The label belongs to the parent, and the
// width is a limit, so short texts take less.
QLabel *plainLabel(const QString &text, int maxWidth, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setMaximumWidth(maxWidth);
    return label;
}

} // namespace

MemberHistoryRecordWidget::MemberHistoryRecordWidget(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent)
    : MemberRecordWidget(type, index, parent)
{
    createContentWidget();
    initUI();
}

void MemberHistoryRecordWidget::createContentWidget()
{
    // No names are passed here, unlike in the chat row, which hands over getAtUserNames().
    const RECORDCONTENTDATA data = contentData(QString());
    switch (getContentType()) {
    case 0:
    case 7: m_bubble = new RecordContentTextHistory(data, this); break;
    case 1: m_bubble = new RecordContentAudioHistory(data, this); break;
    // Null for a type the shared factory does not know; the row then consists of its heading
    // alone.
    default: m_bubble = createCommonBubble(getContentType(), data);
    }
    if (!m_bubble)
        return;
    // Same targets as in the chat row, but read receipts, continued file transfers and warnings
    // are not connected here.
    connect(m_bubble, &RecordContentBase::sigDelete, this, &MemberHistoryRecordWidget::slot_onDelete);
    connect(m_bubble, &RecordContentBase::sigClear, this, &MemberHistoryRecordWidget::sigClear);
    connect(m_bubble, &RecordContentBase::sigGetRoamMsg, this, &MemberHistoryRecordWidget::sigGetRoamMsg);
    connect(m_bubble, &RecordContentBase::sigOpenPictureWin, this, &MemberHistoryRecordWidget::slot_onOpenPictureWin);
    connect(m_bubble, &RecordContentBase::sigResendMsg, this, &MemberHistoryRecordWidget::slot_onResendMsg);
    connect(m_bubble, &RecordContentBase::sigReceiveMsg, this, &MemberHistoryRecordWidget::slot_onRerecvMsg);
}

void MemberHistoryRecordWidget::updateRecord(const QModelIndex &)
{
}

void MemberHistoryRecordWidget::initUI()
{
    const QString name = field(RecordField::MsgName).toString();
    const QString time = field(RecordField::Datetime).toString();
    if (name.isEmpty())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("MemberChatRecordWidget: user name is null"));
    else
        m_nameLabel = plainLabel(name, 80, this);
    if (time.isEmpty())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("MemberChatRecordWidget: date time is null"));
    else
        m_timeLabel = plainLabel(time, 150, this);
    // The heading needs both labels, so one missing value is enough to stop before any layout is
    // made.
    if (!m_nameLabel || !m_timeLabel)
        return;
    for (QLabel *label : { m_nameLabel, m_timeLabel }) {
        QPalette palette = label->palette();
        // Own records get the green heading, received ones the blue.
        const QColor colour(m_send ? QStringLiteral("#69e1a9") : QStringLiteral("#0099ff"));
        palette.setColor(QPalette::Text, colour);
        // WindowText is the role a QLabel paints its text with by default; Text is given the same
        // colour.
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    auto *heading = new QHBoxLayout;
    heading->addWidget(m_nameLabel, 0, Qt::AlignTop);
    heading->addSpacing(5);
    heading->addWidget(m_timeLabel, 0, Qt::AlignTop);
    heading->addStretch();
    auto *content = new QHBoxLayout;
    if (m_bubble)
        content->addWidget(m_bubble, 0, Qt::AlignTop);
    // Keeps the bubble at the left for own records too: direction shows in the heading's colour,
    // not in the side.
    content->addStretch();
    content->setContentsMargins(0, 0, 0, 0);
    // Given the row as parent, this layout is installed at once and takes over the two horizontal
    // ones added to it.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addSpacing(4);
    layout->addLayout(content);
    // As high as the layout asks: its margins and spacing too, or the bubble's foot is cut.
    setFixedHeight(layout->sizeHint().height());
}

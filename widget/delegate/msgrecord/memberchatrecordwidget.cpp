/*
 * Builds and maintains one message row of a chat pane. The constructor first creates the bubble
 * for the record's type, then lays it out beside the sender's picture and, where there is one,
 * under the name. The picture is the condition for the whole layout: without it the row gets
 * neither layout nor fixed height. Afterwards the row's height is recomputed from the bubble, both
 * when the bubble is resized and when the record is updated. What the user asks for in the bubble
 * leaves through slots and signals connected once at creation.
 */
#include "memberchatrecordwidget.h"

#include "datamanager.h"
#include "eklog.h"
#include "recordcontentaudio.h"
#include "recordcontenttext.h"
#include "userpiccontroller.h"
#include "userpicturecache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace {
// Pixels; also the least height of a row that has a picture.
const int AvatarSide = 30;
const int MaxNameWidth = 80;
} // namespace

// The bubble has to exist before initRecordUI(), which places it in the layout and measures it for
// the row's height. The virtual call made here runs this class's own createContentWidget().
MemberChatRecordWidget::MemberChatRecordWidget(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent)
    : MemberRecordWidget(type, index, parent)
{
    createContentWidget();
    initRecordUI();
}

void MemberChatRecordWidget::createContentWidget()
{
    const RECORDCONTENTDATA data = contentData(getAtUserNames());
    switch (getContentType()) {
    case 0: // text
    case 7: // window shake: its stored text, "[您发了抖动窗口]" or "[…发来抖动窗口]"
    case 9: // remote-control command
        m_bubble = new RecordContentText(data, this);
        break;
    case 1:
        m_bubble = new RecordContentAudio(data, this);
        break;
    // Types without a case above, including the -1 of a record without a valid type, go to the
    // shared factory. If that gives null, nothing is connected and the row shows without a bubble.
    default:
        m_bubble = createCommonBubble(getContentType(), data);
        if (!m_bubble)
            return;
    }
    connect(m_bubble, &RecordContentBase::sigDelete, this, &MemberChatRecordWidget::slot_onDelete);
    connect(m_bubble, &RecordContentBase::sigClear, this, &MemberChatRecordWidget::sigClear);
    connect(m_bubble, &RecordContentBase::sigGetRoamMsg, this, &MemberChatRecordWidget::sigGetRoamMsg);
    connect(m_bubble, &RecordContentBase::sigOpenPictureWin, this, &MemberChatRecordWidget::slot_onOpenPictureWin);
    connect(m_bubble, &RecordContentBase::sigResendMsg, this, &MemberChatRecordWidget::slot_onResendMsg);
    connect(m_bubble, &RecordContentBase::sigReceiveMsg, this, &MemberChatRecordWidget::slot_onRerecvMsg);
    connect(m_bubble, &RecordContentBase::sigReadReceiptMsg, this, &MemberChatRecordWidget::slot_onReadReceiptMsg);
    connect(m_bubble, &RecordContentBase::sigContinueSendFile, this, &MemberChatRecordWidget::_onContinueSendFile);
    connect(
        m_bubble, &RecordContentBase::sigContinueReceiveFile, this, &MemberChatRecordWidget::_onContinueReceiveFile);
    connect(m_bubble, &RecordContentBase::sigWarning, this, &MemberChatRecordWidget::sigWarning);
    // Lets eventFilter() below see the bubble's resize events.
    m_bubble->installEventFilter(this);
}

bool MemberChatRecordWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bubble && event->type() == QEvent::Resize) {
        auto *resize = static_cast<QResizeEvent *>(event);
        // A change of width alone needs no new row height.
        if (resize->size().height() != resize->oldSize().height())
            setWidgetFixedHeight();
    }
    // The event is passed on, so the bubble still handles its own resize.
    return MemberRecordWidget::eventFilter(watched, event);
}

QString MemberChatRecordWidget::pictureAccount() const
{
    if (m_send) {
        const uint own = DataManager::getInstance()->getMyself()->ekid;
        return own == 0 ? QStringLiteral("") : QString::number(own);
    }
    // Null stands for a received record without a valid sender. Callers test isNull(), not
    // isEmpty(), before they look up a picture.
    const QVariant sender = field(RecordField::Sender);
    return sender.isValid() ? sender.toString() : QString();
}

QString MemberChatRecordWidget::getUserPicturePath() const
{
    const QString account = pictureAccount();
    return account.isNull() ? QString()
                            : UserPicController::getInstance()->getUserPic(account, DataManager::getInstance()->orgId(), "widget");
}

// The sender's picture as the lists paint it, made once for every row of his.
void MemberChatRecordWidget::initUserPicture()
{
    const QString account = pictureAccount();
    if (account.isNull())
        return;
    const QPixmap picture = UserPictureCache::instance()->userPicture(account, AvatarSide / 2, true);
    // Leaves m_avatar null, which initRecordUI() takes as the sign to give up the layout.
    if (picture.isNull())
        return;
    m_avatar = new QLabel(this);
    m_avatar->setObjectName(QStringLiteral("avatar"));
    m_avatar->setFixedSize(AvatarSide, AvatarSide);
    m_avatar->setPixmap(picture);
}

void MemberChatRecordWidget::initUserName()
{
    if (widgetType() != WIDGET_CIRCLE || m_send)
        return;
    const QString name = field(RecordField::MsgName).toString();
    // Without a name m_nameLabel stays null, and the bubble goes straight into the row instead of
    // into a column below the name.
    if (name.isEmpty()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("MemberChatRecordWidget: user name is null"));
        return;
    }
    m_nameLabel = new QLabel(this);
    // Otherwise QLabel would guess the format, and a name containing markup would be rendered as
    // rich text.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setText(name);
    m_nameLabel->setMaximumWidth(MaxNameWidth);
}

void MemberChatRecordWidget::initRecordUI()
{
    // Created without a parent because it may still be dropped: until setLayout() nobody owns it,
    // hence the delete on the early return.
    auto *layout = new QHBoxLayout;
    // The same order of adding serves both sides: reversed, the picture lands at the right edge
    // and the closing stretch fills the left.
    if (m_send)
        layout->setDirection(QBoxLayout::RightToLeft);
    initUserPicture();
    if (!m_avatar) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("MemberChatRecordWidget: initial user picture failed!"));
        delete layout;
        return;
    }
    layout->addWidget(m_avatar, 0, Qt::AlignTop);
    layout->addSpacing(10);
    initUserName();
    if (m_nameLabel) {
        auto *column = new QVBoxLayout;
        column->setContentsMargins(0, 6, 0, 0);
        column->setSpacing(6);
        column->addWidget(m_nameLabel, 0, Qt::AlignTop);
        if (m_bubble)
            column->addWidget(m_bubble, 0, Qt::AlignTop);
        layout->addLayout(column);
    } else if (m_bubble) {
        layout->addWidget(m_bubble, 0, Qt::AlignTop);
    }
    layout->addStretch();
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    // Set explicitly, since Qt holds back the resize event of a hidden widget until it is shown.
    setWidgetFixedHeight();
}

void MemberChatRecordWidget::setWidgetFixedHeight()
{
    if (!m_avatar)
        return;
    const int bubble = m_bubble ? m_bubble->height() : 0;
    // With a name, 13 covers the column's top margin of 6 and spacing of 6, plus 1. A bubble of 40
    // under a name of 16 gives 40 + 16 + 13 = 69; without a name it gives 46. With neither bubble
    // nor name the result is 6, and the picture's 30 wins below. The name's size hint is used
    // because the label may not have been laid out yet.
    const int content = m_nameLabel ? bubble + m_nameLabel->sizeHint().height() + 13 : bubble + 6;
    setFixedHeight(qMax(m_avatar->height(), content));
}

// Keeps the existing bubble and hands it the new status and content. The message type, the
// direction, the name and the picture remain those read at construction, so the index must still
// stand for the same record.
void MemberChatRecordWidget::updateRecord(const QModelIndex &index)
{
    setModelIndex(index);
    if (!m_bubble)
        return;
    const RECORDCONTENTDATA data = contentData(getAtUserNames());
    m_bubble->updateStatus(data.status, data);
    setWidgetFixedHeight();
}

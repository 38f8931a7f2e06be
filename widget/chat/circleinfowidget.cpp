/*
 * Builds the card of one circle, with the notice and its edit buttons above the member list, and
 * handles what the user does on it. A notice reaches the label by three ways: the answer to
 * getNotice, a push about another member's notice, and the result of the user's own save; all of
 * them end in setNoticeText. A save is tied to its result by a packet id under which the sent text
 * is kept. The member menu is refilled for each row, and its actions read the row remembered in
 * m_current. Editing, saving and adding members are refused while the user is offline.
 */
#include "circleinfowidget.h"

#include "circlecontrollerwidget.h"
#include "circlenotice.h"
#include "circleuserdelegate.h"
#include "circleuserlistmodel.h"
#include "mymessagebox.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "pushbutton.h"

#include <QCursor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QRandomGenerator>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
CircleControllerWidget *circles()
{
    return CircleControllerWidget::getInstance();
}

// QLabel guesses the format by default and would render markup. With plain text fixed, a notice
// such as <b>hi</b> appears just as typed.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

CircleInfoWidget::CircleInfoWidget(QString circleId, bool administrator, QWidget *parent)
    : QWidget(parent)
    , m_circleId(circleId)
    , m_admin(administrator)
{
    setAutoFillBackground(true);
    setObjectName(QStringLiteral("whiteWidget"));
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setHandleWidth(1);
    splitter->setContentsMargins(0, 0, 0, 0);
    splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    splitter->addWidget(buildNoticeHeader());
    splitter->addWidget(buildNoticeBody());
    // Only creates the list and stores it in m_members; unlike the two builders above it returns
    // nothing, so the list is added in a step of its own.
    buildMemberList();
    splitter->addWidget(m_members);
    // Index 2 is the member list, after header and notice. The other two keep a stretch of 0, so
    // extra height goes to the list.
    splitter->setStretchFactor(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // unpaired: a circle notice read again, shown by the pane of its circle.
    connect(circles(), &CircleControllerWidget::recvNotice, this, &CircleInfoWidget::slot_onRecvNotice);
    connect(circles(), &CircleControllerWidget::sendNoticeResult, this, &CircleInfoWidget::slot_onSendNoticeResult);
    // unpaired: a push of another member's notice, shown by the pane of its circle.
    connect(circles(), &CircleControllerWidget::recvOtherNotice, this, &CircleInfoWidget::slot_onRecvOtherNotice);
    // Comes after the connections, so that the answer cannot arrive before the slot that shows it
    // is in place.
    circles()->getNotice(m_circleId);
}

CircleInfoWidget::~CircleInfoWidget() = default;

QWidget *CircleInfoWidget::buildNoticeHeader()
{
    auto *header = new QWidget(this);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(4, 0, 4, 0);
    m_editButton = new PushButton(QStringLiteral(":/widget/components/images/editbtn-normal.png"), tr("编辑公告"), header);
    m_editButton->setObjectName(QStringLiteral("editNoticeBtn"));
    m_saveButton = new PushButton(QStringLiteral(":/qml/ekvo/images/circlebutton/btnsave-normal.png"), tr("保存"), header);
    m_saveButton->setObjectName(QStringLiteral("saveNoticeBtn"));
    m_cancelButton
        = new PushButton(QStringLiteral(":/qml/ekvo/images/circlebutton/btncancel-normal.png"), tr("取消"), header);
    m_cancelButton->setObjectName(QStringLiteral("cancelNoticeBtn"));
    layout->addWidget(plainLabel(tr("公告内容"), header), 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addWidget(m_cancelButton);
    layout->addWidget(m_saveButton, 0, Qt::AlignRight);
    layout->addWidget(m_editButton, 0, Qt::AlignRight);
    // The card opens in reading mode, so the two buttons of edit mode start hidden.
    m_saveButton->hide();
    m_cancelButton->hide();
    // Here is where the admin right is applied. setEditing shows this button again without testing
    // m_admin, and so relies on edit mode being entered through it.
    m_editButton->setVisible(m_admin);
    connect(m_editButton, &QPushButton::clicked, this, &CircleInfoWidget::slot_onBtnNoticeEditClicked);
    connect(m_saveButton, &QPushButton::clicked, this, &CircleInfoWidget::slot_onBtnNoticeSaveClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &CircleInfoWidget::slot_onBtnNoticeCancelClicked);
    return header;
}

// The notice is peer text: shown plain, its links not opened.
QWidget *CircleInfoWidget::buildNoticeBody()
{
    auto *body = new QWidget(this);
    // Remembered because setNoticeText adjusts the height of this whole section, not just of the
    // label.
    m_noticeBody = body;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    m_editor = new QTextEdit(body);
    m_editor->setObjectName(QStringLiteral("mainTextEdit"));
    // Formatting is dropped on paste, in keeping with a notice that is sent and shown as plain
    // text.
    m_editor->setAcceptRichText(false);
    m_editor->hide();
    if (m_admin)
        m_editor->setPlaceholderText(tr("请输入公告内容"));
    m_notice = plainLabel(QString(), body);
    m_notice->setObjectName(QStringLiteral("noticeLabel"));
    m_notice->setMinimumWidth(230);
    // As wide as the notice it stands in for: the card keeps its width while the notice is edited.
    m_editor->setMinimumWidth(m_notice->minimumWidth());
    // Wrapping makes the label's height depend on its width, which the height calculation in
    // setNoticeText builds on.
    m_notice->setWordWrap(true);
    m_notice->setMouseTracking(true);
    m_notice->setOpenExternalLinks(false);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_date = plainLabel(QString(), body);
    m_date->setObjectName(QStringLiteral("12-color6-label"));
    layout->addWidget(m_editor, 0, Qt::AlignCenter);
    layout->addWidget(m_notice, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addWidget(m_date, 0, Qt::AlignRight);

    // The heading of the member list lies in the notice section, not in the list's own, so it
    // moves with the splitter handle and is part of the height computed for the notice.
    auto *membersHeader = new QHBoxLayout;
    membersHeader->setContentsMargins(2, 0, 4, 0);
    m_addButton = new PushButton(QStringLiteral(":/widget/components/images/adduserbtn-normal.png"), tr("添加成员"), body);
    m_addButton->setObjectName(QStringLiteral("addMemberBtn"));
    m_addButton->setVisible(m_admin);
    connect(m_addButton, &QPushButton::clicked, this, &CircleInfoWidget::slot_onBtnAddCircleUserClicked);
    membersHeader->addWidget(plainLabel(tr("群组成员"), body), 0, Qt::AlignLeft);
    membersHeader->addStretch();
    membersHeader->addWidget(m_addButton, 0, Qt::AlignRight);
    layout->addLayout(membersHeader);
    return body;
}

void CircleInfoWidget::buildMemberList()
{
    m_members = new QListView(this);
    m_members->setObjectName(QStringLiteral("messageListView"));
    m_members->setContentsMargins(0, 0, 0, 0);
    m_members->setMouseTracking(true);
    // With this policy a right click arrives as customContextMenuRequested, which lets the slot
    // look up the row before showing a menu.
    m_members->setContextMenuPolicy(Qt::CustomContextMenu);
    // A view does not take ownership of its delegate; the parent given here is what deletes it
    // together with the list.
    m_delegate = new CircleUserDelegate(m_members);
    m_members->setItemDelegate(m_delegate);
    // The view does not own the model either. If the cast fails, the view has no model and the
    // list stays empty.
    m_members->setModel(qobject_cast<QAbstractItemModel *>(circles()->getUserModel(m_circleId)));
    connect(m_members, &QListView::doubleClicked, this, &CircleInfoWidget::currentIndexClicked);
    connect(m_members, &QListView::activated, this, &CircleInfoWidget::currentIndexClicked);
    connect(m_members, &QWidget::customContextMenuRequested, this, &CircleInfoWidget::slot_onCustomContextMenuPopup);
    connect(m_members, &QListView::clicked, this, &CircleInfoWidget::slot_onCircleUserClicked);
}

// Returns true when the caller must stop, after the prompt has been sent. Only state 0 lets the
// action through; any other value counts as offline here.
bool CircleInfoWidget::refuseOffline()
{
    if (OnlineStatController::getInstance()->getOnlineStat() == 0)
        return false;
    emit signal_showPrompt(tr("您已离线，请上线后重试！"));
    return true;
}

void CircleInfoWidget::showNotice(const QVariantMap &answer)
{
    const CircleNotice notice = CircleNotice::of(answer);
    setNoticeText(notice.text, notice.date);
}

// The notice's section grows with a notice that wraps: a splitter keeps a section at its first
// size otherwise, and the notice's further lines would be cut off.
void CircleInfoWidget::setNoticeText(const QString &text, const QString &date)
{
    m_notice->setText(text);
    m_date->setText(date);
    // The width the section has now is used; while that is still 0, the size hint stands in for
    // it.
    const int width = m_noticeBody->width() > 0 ? m_noticeBody->width() : m_noticeBody->sizeHint().width();
    // Computed anew for each text, so the minimum shrinks again after a long notice. If a text
    // wraps to four lines at the current width, the section gets room for four lines plus the date
    // and the member heading.
    m_noticeBody->setMinimumHeight(m_noticeBody->heightForWidth(width));
}

void CircleInfoWidget::slot_onRecvNotice(QVariant args)
{
    // The signal is shared by the cards of all circles, hence the id test. An answer with a result
    // other than 0 leaves the present notice standing, while one without the field reads as 0 and
    // is shown.
    const QVariantMap answer = args.toMap();
    if (answer.value(QStringLiteral("circleid")).toString() == m_circleId
        && answer.value(QStringLiteral("result")).toInt() == 0)
        showNotice(answer);
}

// A push is not the answer to a request, so only the circle id is tested and no result code.
void CircleInfoWidget::slot_onRecvOtherNotice(QVariant args)
{
    const QVariantMap answer = args.toMap();
    if (answer.value(QStringLiteral("circleid")).toString() == m_circleId)
        showNotice(answer);
}

// Switches all six widgets together, so the label with its date and the editor with its buttons
// are not visible at the same time.
void CircleInfoWidget::setEditing(bool editing)
{
    m_editButton->setVisible(!editing);
    m_notice->setVisible(!editing);
    m_date->setVisible(!editing);
    m_cancelButton->setVisible(editing);
    m_saveButton->setVisible(editing);
    m_editor->setVisible(editing);
}

void CircleInfoWidget::slot_onBtnNoticeEditClicked()
{
    if (!refuseOffline())
        setEditing(true);
}

void CircleInfoWidget::slot_onBtnNoticeSaveClicked()
{
    // Tested before edit mode is left, so that a refused save keeps the editor open with the typed
    // text in it.
    if (refuseOffline())
        return;
    setEditing(false);
    // Gives a number from 0 to 9998, the upper bound being excluded.
    const int packid = int(QRandomGenerator::global()->bounded(9999));
    // Registered before the send, so the result finds its entry however soon it comes. The text is
    // kept with it because the result slot shows this copy and does not read the text from the
    // answer.
    m_notices.ask(QString::number(packid), m_editor->toPlainText());
    circles()->sendNotice(QVariantMap { { QStringLiteral("circleid"), m_circleId }, { QStringLiteral("packid"), packid },
        { QStringLiteral("notice"), QVariantMap { { QStringLiteral("gonggao"), m_editor->toPlainText() } } } });
}

void CircleInfoWidget::slot_onBtnNoticeCancelClicked()
{
    // Leaving edit mode sends nothing, so unlike the edit and save slots it works offline as well.
    setEditing(false);
}

void CircleInfoWidget::slot_onSendNoticeResult(QVariant args)
{
    const QVariantMap answer = args.toMap();
    // The packet id, not the circle id, ties a result to this card. Going through toInt and back
    // makes the key match the one stored: 42 and "42" both give "42". A result whose id was not
    // asked for here is ignored.
    const PendingAnswers::Asked asked = m_notices.take(QString::number(answer.value(QStringLiteral("packid")).toInt()));
    if (!asked)
        return;
    // Edit mode was already left when the save was sent, so after a failure the label still shows
    // the earlier notice.
    if (answer.value(QStringLiteral("result")).toInt() != 0) {
        MyMessageBox::information(nullptr, tr("提示"), tr("保存公告信息失败，请重试!"), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Text and date come from different places: the text is the kept copy, the date is the one in
    // the answer.
    setNoticeText(asked.kept.toString(), answer.value(QStringLiteral("createdate")).toString());
}

void CircleInfoWidget::slot_onBtnAddCircleUserClicked()
{
    if (!refuseOffline())
        OrgArchController::getInstance()->openAddCircleUserView(m_circleId);
}

void CircleInfoWidget::slot_onCircleUserClicked(QModelIndex index)
{
    m_delegate->setCurrentEkid(index.data(CircleUserListModel::UserEkidRole).toString());
    // The delegate draws the selected member, and changing its id repaints nothing by itself. The
    // rows are painted on the viewport, so that is what has to be updated.
    m_members->viewport()->update();
}

// The menu is created once and refilled for each row. An administrator on another member gets
// send, add, delete, a separator, card and mention; an ordinary member on their own row gets only
// send and card.
void CircleInfoWidget::fillMenu(const QModelIndex &member)
{
    if (!m_menu)
        m_menu = new QMenu(this);
    m_menu->clear();
    // The logged-in user's id is read from the row itself, so no other object has to be asked.
    // Nobody is offered to delete or mention themselves.
    const bool self = member.data(CircleUserListModel::UserEkidRole).toLongLong()
        == member.data(CircleUserListModel::LoginEkidRole).toLongLong();
    m_menu->addAction(tr("发送消息"), this, &CircleInfoWidget::slot_onActSendMsgTriggered);
    if (m_admin) {
        m_menu->addAction(tr("添加成员"), this, &CircleInfoWidget::slot_onBtnAddCircleUserClicked);
        if (!self)
            m_menu->addAction(tr("删除成员"), this, &CircleInfoWidget::slot_onActDeleteUserTriggered);
        m_menu->addSeparator();
    }
    m_menu->addAction(tr("查看名片"), this, &CircleInfoWidget::slot_onActOpenCardTriggered);
    if (!self)
        m_menu->addAction(tr("@TA"), this, &CircleInfoWidget::slot_onActAtUserTriggered);
}

// Fills the menu for a row and returns its texts without showing it. Separators are left out, and
// m_current is not changed.
QStringList CircleInfoWidget::menuEntries(const QModelIndex &member)
{
    fillMenu(member);
    QStringList entries;
    for (QAction *action : m_menu->actions()) {
        if (!action->isSeparator())
            entries.append(action->text());
    }
    return entries;
}

// The menu opens on a member's row only.
void CircleInfoWidget::slot_onCustomContextMenuPopup(QPoint point)
{
    // The point is in viewport coordinates, which is what indexAt expects; the popup below needs
    // screen coordinates and takes the cursor's instead.
    const QModelIndex member = m_members->indexAt(point);
    if (!member.isValid())
        return;
    // popup returns at once and the chosen action runs later, so the row has to be remembered
    // outside this call.
    m_current = member;
    fillMenu(member);
    m_menu->popup(QCursor::pos());
}

void CircleInfoWidget::slot_onActSendMsgTriggered()
{
    // Takes the same way as a double click on the row, so whoever opens the chat handles one
    // signal.
    emit currentIndexClicked(m_current);
}

// Removing a member asks first, as every deletion does.
void CircleInfoWidget::slot_onActDeleteUserTriggered()
{
    // Without a valid row there is no one to name in the question, so nothing is asked or sent.
    if (!m_current.isValid())
        return;
    // Despite its name this role holds a map, from which the question takes the name and the card
    // slot below the phone.
    const QVariantMap card = m_current.data(CircleUserListModel::UserNameRole).toMap();
    const QString question = tr("确定要删除成员“%1”吗？").arg(card.value(QStringLiteral("name")).toString());
    if (MyMessageBox::question(nullptr, tr("提示"), question) != QMessageBox::Ok)
        return;
    // The name field is filled from UserCardRole, a different role from the one whose name the
    // question shows.
    const QVariantMap member { { QStringLiteral("userekid"), m_current.data(CircleUserListModel::UserEkidRole) },
        { QStringLiteral("usertype"), m_current.data(CircleUserListModel::UserTypeRole).toInt() },
        { QStringLiteral("name"), m_current.data(CircleUserListModel::UserCardRole) } };
    // The request takes a list, here with the one member. The row is not removed here; the list
    // follows its model.
    circles()->manageCircleUser(QVariantMap { { QStringLiteral("type"), 2 }, { QStringLiteral("circleid"), m_circleId },
        { QStringLiteral("userlist"), QVariantList { member } } });
}

void CircleInfoWidget::slot_onActOpenCardTriggered()
{
    const QVariantMap card = m_current.data(CircleUserListModel::UserNameRole).toMap();
    // The phone comes from the map in the name role and is an empty string if the map has none.
    OrgArchController::getInstance()->openMyCardView(
        m_current.data(CircleUserListModel::UserEkidRole).toString(), card.value(QStringLiteral("phone")).toString());
}

void CircleInfoWidget::slot_onActAtUserTriggered()
{
    const QVariantMap card = m_current.data(CircleUserListModel::UserNameRole).toMap();
    // Sends the id along with the name, so the receiver need not find the member by a name that
    // two may share.
    emit signal_atCurrentIndexUser(
        m_current.data(CircleUserListModel::UserEkidRole).toString(), card.value(QStringLiteral("name")).toString());
}

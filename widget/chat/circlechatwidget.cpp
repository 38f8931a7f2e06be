/*
 * Runs the pane of one circle, passing what the user types or picks to the circle controller
 * together with the circle's id and a message kind. Init builds the parts, sets the first
 * membership state, connects the signals and only then asks for recent messages. Membership
 * governs input: _followMembership runs once in Init and again on each reset of the member model,
 * switching the tool bar and the notice below it in opposite directions. The group card comes
 * later, from a single-shot timer started as Init's last step. Hiding the pane marks its mentions
 * as read.
 */
#include "circlechatwidget.h"

#include "chattoolbar.h"
#include "circlecontrollerwidget.h"
#include "circlesync.h"
#include "filelistmodel.h"
#include "mymessagebox.h"
#include "orgarchcontroller.h"
#include "recordcontentdata.h"
#include "recordslist.h"
#include "tabwidget.h"
#include "toptoolbar.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QHideEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Only chooses between the two default icons; sending works the same for either type.
const int GroupType = 5;
const int TextMessage = 0;
const int VoiceMessage = 1;
const int PictureMessage = 2;
const int FileMessage = 3;
const int MemberLoadMs = 500;

// Parses each entry as a URL and keeps the order. Tolerant mode repairs small slips, so a space in
// "a b.png" is encoded as %20 instead of making the URL invalid.
QList<QUrl> urlsOf(const QStringList &texts)
{
    return QUrl::fromStringList(texts, QUrl::TolerantMode);
}
} // namespace

CircleChatWidget::CircleChatWidget(QString const &circleId, QString const &name, QString const &key, int circleType,
    bool isAdmin, QWidget *parent)
    : ChatWidgetBase(Circle_Chat_Widget, key, parent)
    , m_circleId(circleId)
    , m_name(name)
    , m_circleType(circleType)
    , m_admin(isAdmin)
    , m_memberTimer(new QTimer(this))
    , m_controller(CircleControllerWidget::getInstance())
{
    setObjectName(QStringLiteral("circleChatWidget"));
    // The timer is only prepared here. Its slot uses the side tabs without a check, so Init starts
    // it once they exist.
    m_memberTimer->setInterval(MemberLoadMs);
    m_memberTimer->setSingleShot(true);
    connect(m_memberTimer, &QTimer::timeout, this, &CircleChatWidget::_onLoadGroupMember);
    // An offer not taken in an earlier session is offered again.
    m_controller->refreshRecvFailedFile(circleId);
}

CircleChatWidget::~CircleChatWidget()
{
    WindowController::getInstance()->getCircleChatWindowManager()->remove(m_key, this);
}

// Left for another page or with the main window closed (not minimised): the circle's chat is
// closed, and the mentions it showed count as seen.
void CircleChatWidget::hideEvent(QHideEvent *event)
{
    ChatWidgetBase::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised; the
    // conversation still counts as open then and the mentions stay.
    if (event->spontaneous())
        return;
    m_controller->setAllMsgAtRead(m_circleId);
    // The controller is told in any case; the check covers a hide that arrives before Init has
    // made the list.
    if (m_recordsList)
        m_recordsList->dropMentions();
}

bool CircleChatWidget::Init()
{
    m_toolBar = new ChatToolBar(1, this);
    m_toolBar->setUserId(m_circleId);
    m_toolBar->setMinimumWidth(440);
    m_recordsList = new RecordsList(USERDATA { WIDGET_CIRCLE, m_circleId });
    // unpaired: a warning of the circle controller, shown in the record list of its circle.
    connect(m_controller, &CircleControllerWidget::sigWarning, m_recordsList, &RecordsList::showPromptText);
    // unpaired: a view request: a member to mention, put in the record list of its circle.
    connect(m_controller, &CircleControllerWidget::atCircleUser, m_recordsList, &RecordsList::slot_onAtCircleUser);
    // The prompt carries a circle id and reaches the panes of other circles as well, so each shows
    // only its own.
    connect(m_controller, &CircleControllerWidget::sigCirclePrompt, m_recordsList, [this](QString circleId, QString text) {
        if (circleId == m_circleId)
            m_recordsList->showPromptText(text);
    });
    m_tabWidget = new TabWidget(m_circleId, 1, this);
    m_tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_titleBar = new TopToolBar(m_name, QStringLiteral("circle"), m_admin);
    // The icon depends on the type alone, and the online argument is fixed to true because this
    // pane follows no presence for a circle.
    m_titleBar->setTopIcon(m_circleType == GroupType
            ? QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-group.png")
            : QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-circle.png"),
        true);
    layOut(65, 35);
    m_goneBar = new QLabel(tr("您已不在此群组中，无法发送消息"), this);
    m_goneBar->setObjectName(QStringLiteral("circleGoneBar"));
    m_goneBar->setTextFormat(Qt::PlainText);
    m_goneBar->setAlignment(Qt::AlignCenter);
    // The cast is unchecked, so layOut has to run first and must have installed a QVBoxLayout.
    // Appending puts the bar below everything laid out so far.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_goneBar);
    // No model reset may come for a while, so the first state is set by hand. It touches the tool
    // bar and the bar just made, and both must exist.
    _followMembership();
    if (m_controller->getFileCount(m_circleId) > 0)
        m_tabWidget->openFileTrans(m_controller->fileListModel(m_circleId, FileMessage));
    connectParts();
    // Asked for after connectParts, so that whatever the controller signals in response finds the
    // pane connected.
    m_controller->getCircelRoamMsg({ { QStringLiteral("roomid"), m_circleId }, { QStringLiteral("count"), 3 } });
    m_memberTimer->start();
    return true;
}

// A member model that is missing or of another type simply gives no reset connection, and the
// membership state then stays as Init set it.
void CircleChatWidget::connectParts()
{
    // Every member list read again may add or drop the user.
    if (auto *members = qobject_cast<QAbstractItemModel *>(m_controller->getUserModel(m_circleId)))
        connect(members, &QAbstractItemModel::modelReset, this, &CircleChatWidget::_followMembership);
    // Both controller signals end in the same slot, since the tab shows one transfer list per
    // circle.
    connect(m_controller, &CircleControllerWidget::openSendFileView, this, &CircleChatWidget::slot_onOpenFileTrans);
    connect(m_controller, &CircleControllerWidget::openFileTransView, this, &CircleChatWidget::slot_onOpenFileTrans);
    connect(m_tabWidget, &TabWidget::sigCancelAllFiles, this, &CircleChatWidget::_onCancelFiles);
    connect(m_tabWidget, &TabWidget::sigClickGroupList, this, &CircleChatWidget::currentIndexClicked);
    connect(m_tabWidget, &TabWidget::sigShowPrompt, m_recordsList, &RecordsList::showPromptText);
    // A mention picked in the side tabs goes to the tool bar, whereas the controller's
    // atCircleUser, connected in Init, goes to the record list.
    connect(m_tabWidget, &TabWidget::sigAtCurrentIndexUser, m_toolBar, &ChatToolBar::slot_onAtUserItemClicked);
    connect(m_titleBar, &TopToolBar::signal_min, this, &CircleChatWidget::signal_min);
    connect(m_titleBar, &TopToolBar::signal_maxrestore, this, &CircleChatWidget::signal_maxrestore);
    connect(m_titleBar, &TopToolBar::signal_close, this, &CircleChatWidget::signal_close);
    connect(m_titleBar, &TopToolBar::signal_dissolution, this, &CircleChatWidget::slot_onDissolution);
    connect(m_titleBar, &TopToolBar::signal_quitcircle, this, &CircleChatWidget::slot_onQuitCircle);
    connect(m_titleBar, &TopToolBar::signal_fileshare, this, &CircleChatWidget::slot_onOpenFileShare);
    connect(m_titleBar, &TopToolBar::signal_sendFiles, this, &CircleChatWidget::onSendFiles);
    connect(m_titleBar, &TopToolBar::sigShowPrompt, m_recordsList, &RecordsList::showPromptText);
    connect(m_toolBar, &ChatToolBar::sigSendPictures, this, &CircleChatWidget::slot_onSendPictures);
    connect(m_toolBar, &ChatToolBar::sigScreenShot, this, &CircleChatWidget::slot_onSendScreenShot);
    connect(m_toolBar, &ChatToolBar::sigSendCircleText, this, &CircleChatWidget::slot_onSendMessage);
    connect(m_toolBar, &ChatToolBar::sigSendFiles, this, &CircleChatWidget::onSendFiles);
    connect(m_toolBar, &ChatToolBar::sigSendAudio, this, &CircleChatWidget::slot_onSendAudio);
    connect(m_toolBar, &ChatToolBar::sigOpenHistory, m_tabWidget, &TabWidget::openHistory);
    connect(m_toolBar, &ChatToolBar::sigShowPrompt, m_recordsList, &RecordsList::showPromptText);
}

void CircleChatWidget::slot_onSendMessage(QString strMessage, QStringList strAtUserList)
{
    m_controller->sendCircleMsg(m_circleId, strMessage, TextMessage, strAtUserList, -1, QUuid());
}

void CircleChatWidget::slot_onSendPictures(QStringList strListPicture)
{
    m_controller->sendFiles(m_circleId, urlsOf(strListPicture), PictureMessage, 0);
}

void CircleChatWidget::slot_onSendScreenShot(QUrl urlPicture)
{
    m_controller->sendFiles(m_circleId, { urlPicture }, PictureMessage, 0);
}

void CircleChatWidget::onSendFiles(QStringList strListFiles)
{
    m_controller->sendFiles(m_circleId, urlsOf(strListFiles), FileMessage, 0);
}

void CircleChatWidget::slot_onSendAudio(QString fileUrl, int second)
{
    // Despite its name the argument is a local path, which gets its file scheme here. The seconds
    // must not be negative: -1 would turn into 4294967295 in the unsigned conversion.
    m_controller->sendFiles(m_circleId, { QUrl::fromLocalFile(fileUrl) }, VoiceMessage, uint(second));
}

void CircleChatWidget::slot_onOpenFileTrans(QString strCircleid)
{
    if (strCircleid == m_circleId)
        m_tabWidget->openFileTrans(m_controller->fileListModel(m_circleId, FileMessage));
}

// Any answer but Ok leaves the circle alone. Nothing in the pane changes here either way; the tool
// bar is disabled once the member model resets and the user is no longer found in the circle.
void CircleChatWidget::slot_onQuitCircle()
{
    if (MyMessageBox::question(nullptr, tr("提示"), tr("确定要离开群组吗？")) == QMessageBox::Ok)
        m_controller->quitCircle(m_circleId);
}

void CircleChatWidget::slot_onDissolution()
{
    if (MyMessageBox::question(nullptr, tr("提示"), tr("确定要解散群组吗？")) == QMessageBox::Ok)
        m_controller->cancelCircle(m_circleId);
}

void CircleChatWidget::slot_onOpenFileShare()
{
    OrgArchController::getInstance()->openMyColoudDiskView(m_circleId, QStringLiteral("circle"));
}

void CircleChatWidget::_onLoadGroupMember()
{
    // Passes the admin flag given at construction, the same one the title bar was built with.
    m_tabWidget->openGroupCard(m_admin);
}

void CircleChatWidget::_onCancelFiles()
{
    m_controller->cancelFiles(m_circleId);
}

// A circle the user left, was removed from or saw dissolved takes no more input.
void CircleChatWidget::_followMembership()
{
    // Works in both directions: a user who is back in the member list gets the tool bar enabled
    // again and the bar hidden.
    const bool gone = !CircleSync::isMember(m_circleId);
    m_toolBar->setEnabled(!gone);
    m_goneBar->setVisible(gone);
}

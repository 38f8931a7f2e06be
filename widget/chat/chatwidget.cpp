/*
 * Runs the pane of a one-to-one conversation, in which nearly every call is keyed by the peer's
 * ekid. Init builds the parts and ends with connectParts, after which an action on the title bar
 * or tool bar becomes a call on the shared controller. Controller and presence signals are not
 * sent to one pane in particular, so slots such as OnOpenFileTrans compare the ekid and drop what
 * belongs to another peer. The sending slots go through one helper that uses up the tool bar's
 * receipt flag. A remote-control request takes two steps: the peer's platforms are asked for, and
 * the answer decides whether the tab opens.
 */
#include "chatwidget.h"

#include "chatcontrollerwidget.h"
#include "chattoolbar.h"
#include "datamanager.h"
#include "ekenterprise.h"
#include "filelistmodel.h"
#include "onlinestatcontroller.h"
#include "recordcontentdata.h"
#include "recordslist.h"
#include "tabwidget.h"
#include "toptoolbar.h"
#include "userpiccontroller.h"
#include "windowcontroller.h"
#include "windowmanager.h"

namespace {
const QString PictureCategory = QStringLiteral("widget");
// Besides marking what a send contains, this kind selects the transfer list that Init and
// OnOpenFileTrans show.
const int FileMessage = 3;
const int PictureMessage = 2;
const int VoiceMessage = 1;
const int AskPlatforms = -1;
const int Online = 2;
} // namespace

ChatWidget::ChatWidget(const QString &ekid, const QString &name, const QString &uuid, const QString &key, QWidget *parent)
    : ChatWidgetBase(Chat_Widget, key, parent)
    , m_ekid(ekid)
    , m_name(name)
    , m_uuid(uuid)
    , m_controller(ChatControllerWidget::getInstance())
{
    setObjectName(QStringLiteral("chatWidget"));
    m_controller->refreshRecvFailedFile(ekid);
}

ChatWidget::~ChatWidget()
{
    WindowController::getInstance()->getChatWindowManager()->remove(m_key, this);
}

// The order matters: layOut and connectParts work on parts made above them, and a connect with a
// null sender only prints a warning and leaves the button dead.
bool ChatWidget::Init()
{
    m_toolBar = new ChatToolBar(0);
    m_recordsList = new RecordsList(USERDATA { WIDGET_ONE_TO_ONE, m_ekid });
    // unpaired: a warning of the chat controller, shown in the record list of its colleague.
    connect(m_controller, &ChatControllerWidget::sigWarning, m_recordsList, &RecordsList::showPromptText);
    // A warning about this peer's transfers (one switched to the file server) in this pane only.
    connect(m_controller, &ChatControllerWidget::sysWarnDisplay, m_recordsList, [this](QString ekid, QString warning) {
        // The record list is the context object of this connection, so the lambda is no longer
        // called once the list is destroyed.
        if (ekid == m_ekid)
            m_recordsList->showPromptText(warning);
    });
    // unpaired: a push: a colleague's remote-desktop request, taken by its colleague's pane.
    connect(m_controller, &ChatControllerWidget::sigVncRequire, this, &ChatWidget::_onRequireVnc);
    m_toolBar->setMinimumWidth(440);
    m_tabWidget = new TabWidget(m_ekid, 0, this);
    m_tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tabWidget->openCard(Qt::Horizontal, DataManager::getInstance()->orgId().toInt(), m_ekid);
    connect(m_tabWidget, &TabWidget::sigCancelAllFiles, this, &ChatWidget::_onCancelFiles);
    m_titleBar = new TopToolBar(m_name, QStringLiteral("chat"), false);
    // Needs the title bar, which it sets the icon on, so it cannot move above the line that
    // creates it.
    refreshPicture();
    layOut(52, 48);
    // openFileTransView is connected only in connectParts, so transfers that were already listed
    // before the pane existed have to be opened here. No model or an empty one leaves the tab
    // closed.
    FileListModel *transfers = m_controller->fileListModel(m_ekid, FileMessage);
    if (transfers && transfers->rowCount() > 0)
        m_tabWidget->openFileTrans(transfers);
    connectParts();
    return true;
}

void ChatWidget::connectParts()
{
    // The three window buttons are passed on signal to signal; the pane itself neither minimises
    // nor closes anything.
    connect(m_titleBar, &TopToolBar::signal_min, this, &ChatWidget::signal_min);
    connect(m_titleBar, &TopToolBar::signal_maxrestore, this, &ChatWidget::signal_maxrestore);
    connect(m_titleBar, &TopToolBar::signal_close, this, &ChatWidget::signal_close);
    connect(m_titleBar, &TopToolBar::signal_sendFiles, this, &ChatWidget::OnSendFiles);
    connect(m_titleBar, &TopToolBar::signal_call, m_tabWidget, &TabWidget::openCalling);
    connect(m_titleBar, &TopToolBar::signal_vnc, this, &ChatWidget::_onRequestVnc);
    connect(m_titleBar, &TopToolBar::sigShowPrompt, m_recordsList, &RecordsList::showPromptText);
    connect(m_toolBar, &ChatToolBar::sigSendPictures, this, &ChatWidget::OnSendPictures);
    connect(m_toolBar, &ChatToolBar::sigScreenShot, this, &ChatWidget::OnSendScreenShot);
    connect(m_toolBar, &ChatToolBar::sigSendText, this, &ChatWidget::OnSendMessage);
    connect(m_toolBar, &ChatToolBar::sigSendFiles, this, &ChatWidget::OnSendFiles);
    connect(m_toolBar, &ChatToolBar::sigSendAudio, this, &ChatWidget::onSendAudio);
    connect(m_toolBar, &ChatToolBar::sigOpenHistory, m_tabWidget, &TabWidget::openHistory);
    connect(m_toolBar, &ChatToolBar::sigShowPrompt, m_recordsList, &RecordsList::showPromptText);
    connect(m_controller, &ChatControllerWidget::openFileTransView, this, &ChatWidget::OnOpenFileTrans);
    connect(m_controller, &ChatControllerWidget::sigVncFinished, this, &ChatWidget::_onVncFinished);
    connect(OnlineStatController::getInstance(), &OnlineStatController::updateUserpicStatus, this,
        &ChatWidget::OnUpdateUserStatus);
    connect(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::sigOnlinePlatform, this,
        &ChatWidget::_onPlatformOnlineStatus);
}

void ChatWidget::refreshPicture()
{
    const QString picture
        = UserPicController::getInstance()->getUserPic(m_ekid, DataManager::getInstance()->orgId(), PictureCategory);
    OnlineStatController *presence = OnlineStatController::getInstance();
    // Both states must differ from 1. The one read without an id is the user's own, so a peer who
    // is online is still drawn as offline while the user is offline.
    const bool online = presence->getOnlineStatEkid(m_ekid) != 1 && presence->getOnlineStat() != 1;
    m_titleBar->setTopIcon(picture, online);
}

// The state in the second argument is ignored, because refreshPicture reads both states afresh.
void ChatWidget::OnUpdateUserStatus(QString strEkid, int)
{
    if (strEkid == m_ekid && m_titleBar)
        refreshPicture();
}

// The flag counts for one send: with it set, the first message goes out with 1, the flag is
// cleared, and the next one goes out with 0. The callable runs before this returns, which is why
// the callers' lambdas may capture their arguments by reference.
template <typename Send>
void ChatWidget::sendWithReceipt(Send send)
{
    const bool receipt = m_toolBar->getReceiptStat();
    send(receipt ? 1 : 0);
    if (receipt)
        m_toolBar->setReceiptStat(false);
}

void ChatWidget::OnSendMessage(QString message)
{
    // m_uuid goes along with text only; the file sends do not pass it.
    sendWithReceipt([&](int receipt) { m_controller->sendMsg(m_ekid, message, 0, {}, QUuid(), m_uuid, receipt); });
}

void ChatWidget::OnSendFiles(QStringList file_list)
{
    sendWithReceipt([&](int receipt) {
        // The strings are parsed as URLs, not as paths, so a local file has to come with its file
        // scheme.
        m_controller->sendFiles(m_ekid, QUrl::fromStringList(file_list), AskPlatforms, FileMessage, 0, receipt);
    });
}

void ChatWidget::OnSendPictures(QStringList picture_list)
{
    sendWithReceipt([&](int receipt) {
        m_controller->sendFiles(m_ekid, QUrl::fromStringList(picture_list), Online, PictureMessage, 0, receipt);
    });
}

void ChatWidget::OnSendScreenShot(QUrl picture)
{
    sendWithReceipt(
        [&](int receipt) { m_controller->sendFiles(m_ekid, { picture }, Online, PictureMessage, 0, receipt); });
}

void ChatWidget::onSendAudio(QString audio_file, int second)
{
    sendWithReceipt([&](int receipt) {
        m_controller->sendFiles(m_ekid, { QUrl::fromLocalFile(audio_file) }, Online, VoiceMessage, second, receipt);
    });
}

void ChatWidget::GetRoamMessage(int count)
{
    m_controller->getRoamMessage({ { QStringLiteral("toekid"), m_ekid }, { QStringLiteral("count"), count } });
}

void ChatWidget::OpenCalling(bool incoming)
{
    if (m_tabWidget)
        m_tabWidget->openCalling(incoming);
}

void ChatWidget::OnOpenFileTrans(QString ekid)
{
    if (ekid == m_ekid && m_tabWidget)
        m_tabWidget->openFileTrans(m_controller->fileListModel(m_ekid, FileMessage));
}

void ChatWidget::_onCancelFiles()
{
    m_controller->cancelFiles(m_ekid);
}

// First half of a remote-control request. The help flag is kept in a member because the platform
// answer does not carry it, and a second click before the answer replaces it. The wait is marked
// before the query goes out, so an answer delivered within the call is accepted too.
void ChatWidget::_onRequestVnc(bool bHelp)
{
    m_vncWaiting = true;
    m_vncHelp = bHelp;
    EKSDK_NAMESPACE::EkEnterprise::getInstance()->getEmpState(QVariantMap { { QStringLiteral("getekid"), m_ekid } });
}

void ChatWidget::_onRequireVnc(QString, bool) {}

// Only the answer about this peer ends the wait.
void ChatWidget::_onPlatformOnlineStatus(QString strEkid, QList<int> listPlatform)
{
    if (strEkid != m_ekid || !m_vncWaiting)
        return;
    // Cleared before acting, so that a further answer about the same peer does not open the tab
    // again.
    m_vncWaiting = false;
    // The list must be exactly one entry, 1. An empty list, { 2 } and { 1, 2 } all lead to the
    // prompt instead.
    if (listPlatform == QList<int> { 1 })
        m_tabWidget->openVnc(m_vncHelp);
    else
        m_recordsList->showPromptText(tr("对方不在线，或者移动设备在线，不能发起远程控制（协助)！"));
}

void ChatWidget::_onVncFinished(QString strEkid)
{
    if (strEkid == m_ekid)
        m_tabWidget->onCloseVnc();
}

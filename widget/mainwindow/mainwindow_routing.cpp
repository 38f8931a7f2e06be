// Conversation routing of the main window: one pane per peer or circle in the right-hand stack,
// the list rows that open them, removing panes, and incoming call and remote-desktop requests.
#include "addcircleuserdialog.h"
#include "callcontroller.h"
#include "chatcomingpraywidget.h"
#include "chatcontrollerwidget.h"
#include "chatrecordrules.h"
#include "chattoolbar.h"
#include "textinputedwidget.h"
#include "chatwidget.h"
#include "circlechatwidget.h"
#include "circlecontrollerwidget.h"
#include "circleuserlistmodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "defaultpagewidget.h"
#include "eklog.h"
#include "leftmaincontrol.h"
#include "logincontroller.h"
#include "mainwindow.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "messagelistwidget.h"
#include "midmaincontrol.h"
#include "orgarchcontroller.h"
#include "threadsingleton.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>

namespace {
const QString ServiceTeam = QStringLiteral("400");
const int MessagesTab = 1;
const int ContactsTab = 2;
const int CirclesTab = 3;

WindowManager *chatPanes()
{
    return WindowController::getInstance()->getChatWindowManager();
}

WindowManager *circlePanes()
{
    return WindowController::getInstance()->getCircleChatWindowManager();
}

QString keyOf(WindowManager *registry, const QString &id)
{
    return registry->getKey(QVariantMap { { QStringLiteral("ekid"), id } });
}
} // namespace

void MainWindow::connectRouting()
{
    connect(Core::getInstance(), &Core::openChatView, this, &MainWindow::onOpenChatWidget);
    connect(Core::getInstance(), &Core::openCircleChatView, this, &MainWindow::onOpenCircleChatWidget);
    // unpaired: a remote-desktop command pushed by the colleague it names.
    connect(ChatControllerWidget::getInstance(), &ChatControllerWidget::vncCmd, this, &MainWindow::onVncRequest);
    // unpaired: a call pushed by the colleague it names.
    connect(CallController::getInstance(), &CallController::recvInCallingPray, this, &MainWindow::onVncRequest);
    CircleControllerWidget *circles = CircleControllerWidget::getInstance();
    // unpaired: a push: a circle dissolved, wherever that was asked; its pane goes.
    connect(circles, &CircleControllerWidget::recvCancelResult, this, &MainWindow::onCancelCircleResult);
    // Removed from a circle: its pane goes as well.
    // unpaired: a push of the service: removed from a circle, or the circle dissolved.
    connect(circles, &CircleControllerWidget::closeCircleChatView, this,
        [this](QString circleId, int) { onCancelCircleResult(circleId); });
    connect(this, &MainWindow::readMsgRecord, &ThreadSingleton::getInstance()->m_dataBaseThread,
        &DataBaseThread::slot_onReadMsgRecord);
    // A member's or the user's own card: the card page of the right-hand stack.
    const auto showCard = [this](QString ekid, QString) {
        if (ekid.isEmpty())
            return;
        onShowUserCard(DataManager::getInstance()->orgId().toInt(), ekid);
        activateThroughTray();
    };
    // unpaired: a view request: it opens what was asked, wherever it was asked from.
    connect(OrgArchController::getInstance(), &OrgArchController::signal_openMyCardView, this, showCard);
    // "查看名片" of a member in the organisation tree.
    connect(Core::getInstance(), &Core::userpicClicked, this, showCard);
    // unpaired: a view request: it opens what was asked, wherever it was asked from.
    connect(OrgArchController::getInstance(), &OrgArchController::signal_openAddCircleUserView, this,
        [this](QString circleId) {
            auto *dialog = new AddCircleUserDialog(circleId, this);
            dialog->show();
        });
    // The organisation's new names: the header under the own name and the organisation page.
    // unpaired: the organisation's names changed, wherever they were edited.
    connect(OrgArchController::getInstance(), &OrgArchController::organisationRenamed, this, &MainWindow::setLoginInfo);
}

void MainWindow::showPane(QWidget *pane)
{
    if (m_rightStack->currentWidget() == m_orgPage) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const int available = screen ? screen->availableGeometry().width() : PaneWidth;
        resize(qMin(available, PaneWidth), height());
    }
    m_rightStack->setCurrentWidget(pane);
    // An opened conversation takes what is typed next.
    if (auto *chat = qobject_cast<ChatWidgetBase *>(pane)) {
        if (chat->toolBar() && chat->toolBar()->inputBox())
            chat->toolBar()->inputBox()->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::activateThroughTray()
{
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->slot_onOpenMainWindow();
    else
        show();
}

void MainWindow::readPaneInSight()
{
    QWidget *page = m_rightStack ? m_rightStack->currentWidget() : nullptr;
    if (!ChatRecordRules::conversationShown(page))
        return;
    MessageListController *lists = MessageListController::getInstance();
    if (auto *chat = qobject_cast<ChatWidget *>(page)) {
        if (lists->unReadModel()->indexById(chat->peer(), 0).isValid())
            lists->readMsgRecord(chat->peer());
    } else if (auto *circle = qobject_cast<CircleChatWidget *>(page)) {
        if (lists->unReadModel()->indexById(circle->circleId(), 1).isValid())
            CircleControllerWidget::getInstance()->readCircleMsg(circle->circleId());
    }
}

void MainWindow::onOpenChatWidget(QString ekid, QString name, bool expand, bool incoming, QString uuid)
{
    if (!m_left)
        return;
    if (ekid == ServiceTeam)
        name = tr("Ekvo团队");
    const QString own = DataManager::getInstance()->myselfText();
    QVariantMap keyMap { { QStringLiteral("ekid"), ekid } };
    if (ekid == own)
        keyMap.insert(QStringLiteral("uuid"), uuid);
    const QString key = chatPanes()->getKey(keyMap);
    ChatWidget *pane = nullptr;
    if (chatPanes()->contains(key)) {
        pane = qobject_cast<ChatWidget *>(chatPanes()->get(key));
        if (!pane)
            EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("MainWindow:: slot_onOpenChatWidget  -- error chatwidget is NUll"));
    } else {
        QString title = name;
        if (ekid == own && !uuid.isEmpty() && uuid != LoginController::getInstance()->getUuid())
            title = OrgArchController::getInstance()->getDeviceNameByUuid(uuid);
        pane = createChatWigdet(ekid, title, uuid, key);
        if (pane)
            chatPanes()->insert(key, pane);
    }
    // The messages tab first: selecting it must not replace the pane shown below.
    m_left->setCurrentTab(MessagesTab);
    if (pane) {
        showPane(pane);
        if (expand)
            pane->OpenCalling(incoming);
    }
    emit readMsgRecord(ekid, 0);
    emit sigChatWidgetChanged(ekid, 0);
    activateThroughTray();
    m_rightStack->show();
}

// A pane that cannot be built is dropped at once and never registered.
ChatWidget *MainWindow::createChatWigdet(QString ekid, QString name, QString uuid, QString key)
{
    auto *pane = new ChatWidget(ekid, name, uuid, key, this);
    if (!pane->Init()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("MainWindow::createChatWigdet : initial Chat Widget failed!"));
        delete pane;
        return nullptr;
    }
    m_rightStack->addWidget(pane);
    connect(pane, &ChatWidget::signal_min, this, &QWidget::showMinimized);
    connect(pane, &ChatWidget::signal_maxrestore, this, &MainWindow::onMaximized);
    connect(pane, &ChatWidget::signal_close, this, &QWidget::hide);
    pane->GetRoamMessage(3);
    return pane;
}

void MainWindow::onOpenCircleChatWidget(QString strId, QString strName, int nType, bool bAdmin)
{
    if (!m_left)
        return;
    const QString key = keyOf(circlePanes(), strId);
    CircleChatWidget *pane = nullptr;
    if (!circlePanes()->contains(key)) {
        pane = createGroupChatWigdet(strId, strName, nType, bAdmin, key);
        if (pane)
            circlePanes()->insert(key, pane);
    } else {
        pane = qobject_cast<CircleChatWidget *>(circlePanes()->get(key));
        if (!pane)
            EkLog_Error(QStringLiteral("eksdk"),
                QStringLiteral("MainWindow:: slot_onOpenCircleChatWidget  -- error error error! is NUll"));
    }
    if (m_left->currentTab() != CirclesTab)
        m_left->setCurrentTab(MessagesTab);
    if (pane)
        showPane(pane);
    emit readMsgRecord(strId, 1);
    emit sigChatWidgetChanged(strId, 1);
    activateThroughTray();
}

CircleChatWidget *MainWindow::createGroupChatWigdet(
    QString circleId, QString name, int circleType, bool isAdmin, QString key)
{
    auto *pane = new CircleChatWidget(circleId, name, key, circleType, isAdmin, this);
    if (!pane->Init()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("create circle chat widget failed!"));
        delete pane;
        return nullptr;
    }
    connect(pane, &CircleChatWidget::signal_min, this, &QWidget::showMinimized);
    connect(pane, &CircleChatWidget::signal_maxrestore, this, &MainWindow::onMaximized);
    connect(pane, &CircleChatWidget::signal_close, this, &QWidget::hide);
    connect(pane, &CircleChatWidget::currentIndexClicked, this, &MainWindow::onCircleMemberClicked);
    m_rightStack->addWidget(pane);
    return pane;
}

void MainWindow::onSwitchChatWidget(QModelIndex index)
{
    const QString caption = index.data(257).toString();
    const QVariantMap extra = index.data(262).toMap();
    switch (index.data(261).toInt()) {
    case 0:
        onOpenChatWidget(extra.value(QStringLiteral("ekid")).toString(), caption, false, false,
            extra.value(QStringLiteral("uuid")).toString());
        break;
    case 1:
        onOpenCircleChatWidget(extra.value(QStringLiteral("circleid")).toString(), caption,
            extra.value(QStringLiteral("circletype")).toInt(), extra.value(QStringLiteral("isadmin")).toBool());
        break;
    case 2: emit Core::getInstance()->openCircleAuthView(); break;
    case 3: emit Core::getInstance()->openNotificationView(false); break;
    case 4: emit Core::getInstance()->openWorkAlertView(); break;
    case 5: emit Core::getInstance()->openOrgCrmAlertView(); break;
    default: break;
    }
}

void MainWindow::onSwitchCircleChat(QModelIndex index)
{
    onOpenCircleChatWidget(index.data(260).toString(), index.data(261).toString(), index.data(265).toInt(),
        index.data(268).toBool());
}

void MainWindow::onCircleMemberClicked(QModelIndex index)
{
    const QString ekid = index.data(CircleUserListModel::UserEkidRole).toString();
    const QString name = index.data(CircleUserListModel::UserNameRole).toMap().value(QStringLiteral("name")).toString();
    onOpenChatWidget(ekid, name, false, false, QString());
}

void MainWindow::showCircleTab()
{
    if (m_left)
        m_left->setCurrentTab(CirclesTab);
    activateThroughTray();
}

// The pane in sight goes with its conversation: the organisation page takes its place and no
// row stays marked, so nothing is typed into another conversation than the one marked.
void MainWindow::onDelMessageListItem(int type, QString strUserId)
{
    WindowManager *registry = type == 1 ? circlePanes() : type == 0 ? chatPanes() : nullptr;
    if (registry) {
        const QString key = keyOf(registry, strUserId);
        if (registry->contains(key)) {
            QWidget *pane = qobject_cast<QWidget *>(registry->get(key));
            const bool shown = pane && m_rightStack->currentWidget() == pane;
            m_rightStack->removeWidget(pane);
            delete pane;
            if (shown) {
                m_rightStack->setCurrentWidget(m_orgPage);
                m_mid->messageList()->markNoConversation();
            }
        }
    }
    if (m_left && MessageListController::getInstance()->model()->rowCount() == 0)
        m_left->setCurrentTab(ContactsTab);
}

// A circle the user left, was removed from or saw dissolved loses its pane, shown or not.
void MainWindow::onCancelCircleResult(QString circleId)
{
    const QString key = keyOf(circlePanes(), circleId);
    auto *pane = qobject_cast<QWidget *>(circlePanes()->get(key));
    if (!pane)
        return;
    const bool shown = m_rightStack->currentWidget() == pane;
    m_rightStack->removeWidget(pane);
    delete pane;
    if (shown)
        m_rightStack->setCurrentWidget(m_orgPage);
}

void MainWindow::onVncRequest(QVariantMap map)
{
    const QString ekid = map.value(QStringLiteral("ekid")).toString();
    const QString cmd = map.value(QStringLiteral("cmd")).toString();
    // Only a pane in sight takes the call itself: in a minimised or hidden window it would ring unseen.
    auto *shown = qobject_cast<ChatWidget *>(m_rightStack->currentWidget());
    if (shown && shown->peer() == ekid && cmd == QLatin1String("call") && ChatRecordRules::conversationShown(shown)) {
        onOpenChatWidget(ekid, map.value(QStringLiteral("name")).toString(), true, true, QString());
        return;
    }
    ChatComingPrayWidget::announce(map);
}

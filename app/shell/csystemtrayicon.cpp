#include "csystemtrayicon.h"

#include "core.h"
#include "ekglobal.h"
#include "logincontroller.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "mymessagebox.h"
#include "onlinestatcontroller.h"
#include "screenplacement.h"
#include "settingthread.h"
#include "shellplatform.h"
#include "userpiccontroller.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

const int BlinkMs = 500;
const int HoverMs = 300;
const int MainMenuFirstHeight = 200;
const int SmallMenuLift = 70;
const char GreyIcon[] = ":/resources/EKVON.ico";
const char ColourIcon[] = ":/resources/EKVO.ico";
const char OnlineIcon[] = ":/qml/ekvo/images/userStat/on_line.png";
const char OfflineIcon[] = ":/qml/ekvo/images/userStat/not_on_line.png";
const char PersonPicture[] = ":/qml/ekvo/components/images/userpic/default-userpic-person.png";

MessageListModel *unreadModel()
{
    return MessageListController::getInstance()->unReadModel();
}

WindowController *windows()
{
    return WindowController::getInstance();
}

// A picture URL of the avatar store as an icon file: a local file that exists, a resource, or the
// default person picture.
QString iconFileOf(const QString &pictureUrl)
{
    if (pictureUrl.isEmpty())
        return QLatin1String(PersonPicture);
    if (pictureUrl.startsWith(QLatin1String("file:///"))) {
        const QString local = QUrl(pictureUrl).toLocalFile();
        return QFile::exists(local) ? local : QLatin1String(PersonPicture);
    }
    QString resource = pictureUrl;
    return resource.replace(QLatin1String("qrc:///"), QLatin1String(":/"));
}

void bringUp(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->activateWindow();
}

} // namespace

CSystemTrayIcon::CSystemTrayIcon(const QIcon &icon, QObject *parent)
    : QSystemTrayIcon(icon, parent)
    , m_widgetRunning(_widgetInterface())
{
    setToolTip(QCoreApplication::applicationName());
    createActions();
    m_contextMenu = new QMenu;
    setContextMenu(m_contextMenu);
    // The menu goes on top: the pop-up of unread entries would cover its last entries.
    connect(m_contextMenu, &QMenu::aboutToShow, this, [this] { _hidePopup(_widgetInterface()); });
    setAction();
    m_blinkTimer = new QTimer;
    m_hoverTimer = new QTimer;
    connect(this, &QSystemTrayIcon::activated, this, &CSystemTrayIcon::slot_onActivated);
    connect(m_blinkTimer, &QTimer::timeout, this, &CSystemTrayIcon::slot_onTimeout);
    connect(m_hoverTimer, &QTimer::timeout, this, &CSystemTrayIcon::slot_onHoverTimeout);
    connect(OnlineStatController::getInstance(), &OnlineStatController::recvOtherLoading, this,
        &CSystemTrayIcon::slot_onOtherLoading);
    _followUnreadList();
}

// A conversation may be listed only after its message was stored (a circle message that came
// before the circle itself): the blink starts once the unread list holds it.
void CSystemTrayIcon::_followUnreadList()
{
    MessageListModel *unread = unreadModel();
    const auto listed = [this] {
        if (_logined() && !m_blinkTimer->isActive())
            startGlitterIcon();
    };
    connect(unread, &QAbstractItemModel::rowsInserted, this, listed);
    connect(unread, &QAbstractItemModel::modelReset, this, listed);
}

CSystemTrayIcon::~CSystemTrayIcon()
{
    delete m_contextMenu;
    delete m_mainWindowMenu;
    delete m_blinkTimer;
    delete m_hoverTimer;
}

bool CSystemTrayIcon::_widgetInterface()
{
    return Utils::getInstance()->widgetInterface();
}

bool CSystemTrayIcon::_logined()
{
    return LoginController::getInstance()->getLogined();
}

void CSystemTrayIcon::createActions()
{
    const auto action = [this](const QString &caption, const char *icon = nullptr) {
        auto *created = new QAction(caption, this);
        if (icon)
            created->setIcon(QIcon(QLatin1String(icon)));
        return created;
    };
    m_onlineAction = action(QStringLiteral("在线"), OnlineIcon);
    connect(m_onlineAction, &QAction::triggered, this, &CSystemTrayIcon::slot_online);
    m_offlineAction = action(QStringLiteral("离线"), OfflineIcon);
    connect(m_offlineAction, &QAction::triggered, this, &CSystemTrayIcon::slot_offlineAction);
    m_openMainAction = action(QStringLiteral("打开主面板"));
    connect(m_openMainAction, &QAction::triggered, this, &CSystemTrayIcon::slot_onOpenMainWindow);
    m_settingAction = action(QStringLiteral("设置"));
    connect(m_settingAction, &QAction::triggered, this, &CSystemTrayIcon::openSettingWindow);
    m_aboutAction = action(QStringLiteral("关于"));
    connect(m_aboutAction, &QAction::triggered, this, &CSystemTrayIcon::openAboutWindow);
    m_logoutAction = action(QStringLiteral("注销"));
    connect(m_logoutAction, &QAction::triggered, this, &CSystemTrayIcon::slot_onLogout);
    m_quitAction = action(QStringLiteral("退出"));
    connect(m_quitAction, &QAction::triggered, this, &CSystemTrayIcon::slot_onQuit);
    m_workBoardAction = action(QStringLiteral("工作看板"), ":/qml/ekvo/images/workboard.png");
    connect(m_workBoardAction, &QAction::triggered, this, &CSystemTrayIcon::openWorkBoardWindow);
    m_changeModelAction
        = action(_widgetInterface() ? QStringLiteral("切换到聊天模式") : QStringLiteral("切换到办公模式"));
    connect(m_changeModelAction, &QAction::triggered, this, &CSystemTrayIcon::onChangeModel);
    m_webManageAction = action(QStringLiteral("web后台管理"));
    connect(m_webManageAction, &QAction::triggered, this, &CSystemTrayIcon::slot_onWebManage);
    m_mobileDownloadAction = action(QStringLiteral("移动端下载"));
    connect(m_mobileDownloadAction, &QAction::triggered, this, &CSystemTrayIcon::openMobileDownloadWindow);
}

void CSystemTrayIcon::setAction()
{
    m_contextMenu->clear();
    if (_logined()) {
        m_contextMenu->addAction(m_onlineAction);
        m_contextMenu->addAction(m_offlineAction);
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_openMainAction);
        m_contextMenu->addAction(m_workBoardAction);
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_changeModelAction);
        m_contextMenu->addSeparator();
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_settingAction);
        m_contextMenu->addAction(m_aboutAction);
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_logoutAction);
        m_contextMenu->addAction(m_quitAction);
    } else {
        m_contextMenu->addAction(m_openMainAction);
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_changeModelAction);
        m_contextMenu->addSeparator();
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_quitAction);
    }
}

void CSystemTrayIcon::openMenuFromMainWindow()
{
    int height;
    if (!m_mainWindowMenu) {
        m_mainWindowMenu = new QMenu;
        m_mainWindowMenu->addAction(m_webManageAction);
        m_mainWindowMenu->addAction(m_mobileDownloadAction);
        m_mainWindowMenu->addSeparator();
        m_mainWindowMenu->addAction(m_changeModelAction);
        m_mainWindowMenu->addSeparator();
        m_mainWindowMenu->addAction(m_settingAction);
        m_mainWindowMenu->addAction(m_aboutAction);
        m_mainWindowMenu->addSeparator();
        m_mainWindowMenu->addAction(m_logoutAction);
        m_mainWindowMenu->addAction(m_quitAction);
        height = MainMenuFirstHeight;
    } else {
        height = m_mainWindowMenu->height();
    }
    const QPoint cursor = QCursor::pos();
    m_mainWindowMenu->popup(QPoint(cursor.x(), cursor.y() - height));
}

void CSystemTrayIcon::onMenuButtonClicked()
{
    QMenu menu;
    connect(menu.addAction(QStringLiteral(" 设 置")), &QAction::triggered, this, &CSystemTrayIcon::openSettingWindow);
    connect(menu.addAction(QStringLiteral(" 注 销")), &QAction::triggered, this, &CSystemTrayIcon::slot_onLogout);
    connect(menu.addAction(QStringLiteral(" 退 出")), &QAction::triggered, this, &CSystemTrayIcon::slot_onQuit);
    const QPoint cursor = QCursor::pos();
    menu.exec(QPoint(cursor.x(), cursor.y() - SmallMenuLift));
}

void CSystemTrayIcon::onOnlineStateMenuClicked()
{
    QMenu menu;
    connect(menu.addAction(QIcon(QLatin1String(OnlineIcon)), QStringLiteral("在线")), &QAction::triggered, this,
        &CSystemTrayIcon::slot_online);
    connect(menu.addAction(QIcon(QLatin1String(OfflineIcon)), QStringLiteral("离线")), &QAction::triggered, this,
        &CSystemTrayIcon::slot_offlineAction);
    menu.exec(QCursor::pos());
}

void CSystemTrayIcon::slot_online()
{
    EKSDK_NAMESPACE::EkGlobal::getInstance()->reLogin_online();
}

void CSystemTrayIcon::slot_offlineAction()
{
    if (!_logined())
        return;
    OnlineStatController::getInstance()->setonlineStat(1);
    slot_not_online();
}

void CSystemTrayIcon::slot_not_online()
{
    if (!_logined())
        return;
    EKSDK_NAMESPACE::EkGlobal::getInstance()->logout();
}

void CSystemTrayIcon::slot_onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::DoubleClick)
        return;
    const bool opened = _openFirstUnread();
    if (!_widgetInterface())
        return;
    // Nobody logged in: the log-in window comes back, hidden or minimised, whether or not
    // anything blinks.
    if (!_logined()) {
        if (QWidget *login = windows()->getWidgetLoginWindow())
            bringUp(login);
        return;
    }
    if (!opened)
        return;
    if (QWidget *main = windows()->getWidgetMainWindow()) {
        windows()->setShowMainWindow(true);
        bringUp(main);
    }
}

bool CSystemTrayIcon::_openFirstUnread()
{
    MessageListModel *unread = unreadModel();
    unread->refresh();
    if (unread->rowCount() < 1 || !m_blinkTimer->isActive())
        return false;
    const QModelIndex first = unread->index(0, 0);
    const int type = unread->data(first, MessageListModel::TypeRole).toInt();
    const QVariantMap extra = unread->data(first, MessageListModel::ExtraRole).toMap();
    const QString caption = unread->data(first, MessageListModel::CaptionRole).toString();
    Core::getInstance()->openUnreadEntry(type, caption, extra);
    return true;
}

void CSystemTrayIcon::startGlitterIcon()
{
    if (unreadModel()->rowCount() < 1)
        return;
    m_blinkTimer->start(BlinkMs);
    m_hoverTimer->start(HoverMs);
}

void CSystemTrayIcon::showPresenceIcon()
{
    const bool online = OnlineStatController::getInstance()->getOnlineStat() == 0;
    setIcon(QIcon(QLatin1String(online ? ColourIcon : GreyIcon)));
}

void CSystemTrayIcon::slot_onTimeout()
{
    if (!icon().isNull()) {
        setIcon(QIcon(QString()));
        return;
    }
    if (unreadModel()->rowCount() >= 1) {
        _showUnreadPicture();
        return;
    }
    m_blinkTimer->stop();
    showPresenceIcon();
}

void CSystemTrayIcon::_showUnreadPicture()
{
    MessageListModel *unread = unreadModel();
    const QModelIndex first = unread->index(0, 0);
    const QVariantMap extra = unread->data(first, MessageListModel::ExtraRole).toMap();
    QString picture;
    switch (unread->data(first, MessageListModel::TypeRole).toInt()) {
    case 0:
        picture = _senderPicture(extra.value(QStringLiteral("ekid")).toString());
        break;
    case 1:
        picture = extra.value(QStringLiteral("circletype")).toInt() == 5
            ? QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-group.png")
            : QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-circle.png");
        break;
    case 2:
        picture = QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-cardsys.png");
        break;
    case 3:
        picture = QStringLiteral(":/qml/ekvo/components/images/notification.png");
        break;
    case 4:
        picture = QStringLiteral(":/qml/ekvo/images/workalert.png");
        break;
    case 5:
        picture = QStringLiteral(":/qml/ekvo/images/orgcrmuseralert.png");
        break;
    case 6:
        picture = QLatin1String(PersonPicture);
        break;
    default:
        return;
    }
    setIcon(QIcon(picture));
}

// Looked up once per sender while the same sender stays first.
QString CSystemTrayIcon::_senderPicture(const QString &ekid)
{
    if (ekid != m_senderEkid || !QFile::exists(m_blinkPicturePath)) {
        m_senderEkid = ekid;
        m_blinkPicturePath = iconFileOf(UserPicController::getInstance()->getUserpicFromLocal(ekid, 0, false));
    }
    return m_blinkPicturePath;
}

void CSystemTrayIcon::clearUimd()
{
    m_senderEkid.clear();
}

void CSystemTrayIcon::stopRemind()
{
    _stopTimers();
    if (_widgetInterface()) {
        QWidget *popup = windows()->getWidgetTooltipWindow();
        if (!popup)
            return;
        popup->hide();
    } else {
        QWindow *popup = windows()->getTooltipWindow();
        if (!popup)
            return;
        popup->hide();
    }
    showPresenceIcon();
}

// Runs only while something is unread or the pop-up is up: the cursor is asked for each tick.
void CSystemTrayIcon::slot_onHoverTimeout()
{
    if (!_logined() || (unreadModel()->rowCount() < 1 && !_popupVisible())) {
        m_hoverTimer->stop();
        return;
    }
    if (m_contextMenu->isVisible())
        return;
    const QPoint cursor = QCursor::pos();
    const bool onIcon = geometry().contains(cursor);
    if (m_widgetRunning) {
        QWidget *popup = windows()->getWidgetTooltipWindow();
        if (!popup)
            return;
        if (onIcon) {
            MessageListModel *unread = unreadModel();
            unread->refresh();
            const int rows = unread->rowCount();
            if (rows >= 1 && popup->isHidden()) {
                popup->setFixedHeight(tooltipHeight(rows));
                setWidgetTooltipWindowGeometry(popup);
                popup->show();
            }
        } else if (popup->isVisible() && !popup->geometry().contains(cursor)) {
            popup->hide();
        }
        return;
    }
    QWindow *popup = windows()->getTooltipWindow();
    if (!popup)
        return;
    if (onIcon) {
        if (unreadModel()->rowCount() >= 1 && !popup->isVisible()) {
            if (auto *quick = qobject_cast<QQuickWindow *>(popup))
                setTooltipWindowGeometry(quick);
            popup->requestActivate();
            popup->show();
        }
    } else if (popup->isVisible() && !popup->geometry().contains(cursor)) {
        popup->hide();
    }
}

bool CSystemTrayIcon::_popupVisible() const
{
    if (m_widgetRunning) {
        QWidget *popup = windows()->getWidgetTooltipWindow();
        return popup && popup->isVisible();
    }
    QWindow *popup = windows()->getTooltipWindow();
    return popup && popup->isVisible();
}

int CSystemTrayIcon::tooltipHeight(int rows)
{
    return qMin(rows, 16) * 32 + 65;
}

// Beside the tray, and never off the available area, wherever the tray and the cursor are. On a
// desktop that keeps no strip for the tray the panels' rules would put it under the cursor, over
// the icon, where it takes the clicks meant for the icon.
QPoint CSystemTrayIcon::tooltipPosition(
    const QRect &available, const QRect &desktop, const QSize &size, const QPoint &cursor, const QRect &icon)
{
    const QPoint place = available == desktop
        ? _besideIcon(available, size, icon.isEmpty() ? QRect(cursor, QSize(1, 1)) : icon)
        : _besideTray(available, desktop, size, cursor);
    return ScreenPlacement::inside(available, size, place);
}

QPoint CSystemTrayIcon::_besideIcon(const QRect &available, const QSize &size, const QRect &icon)
{
    const bool lowerHalf = icon.center().y() >= available.center().y();
    return QPoint(icon.center().x() - size.width() / 2, lowerHalf ? icon.top() - size.height() : icon.bottom() + 1);
}

QPoint CSystemTrayIcon::_besideTray(
    const QRect &available, const QRect &desktop, const QSize &size, const QPoint &cursor)
{
    const int ax = available.x(), ay = available.y(), aw = available.width(), ah = available.height();
    const int w = size.width(), h = size.height();
    const int cx = cursor.x(), cy = cursor.y();
    const auto besideCursorX = [&] { return cx + w / 2 < aw ? cx - w / 2 : aw - w - 1; };
    const auto besideCursorY = [&] { return cy + h / 2 < ah ? cy - h / 2 : ah - h - 1; };
    QPoint place(cx, cy);
    if (ax != 0) {
        place = QPoint(ax, besideCursorY());
        if (ay == 0)
            return place;
    } else if (ay == 0) {
        if (ah < desktop.height())
            place = QPoint(besideCursorX(), ah - h);
        if (aw < desktop.width())
            place = QPoint(aw - w, besideCursorY());
        return place;
    }
    return QPoint(besideCursorX(), ay);
}

void CSystemTrayIcon::setWidgetTooltipWindowGeometry(QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    // Without a tray host there is no icon to sit beside: the screen's bottom-right corner.
    const QPoint at = geometry().isEmpty()
        ? ScreenPlacement::inside(available, window->size(), available.bottomRight())
        : tooltipPosition(available, screen->virtualGeometry(), window->size(), QCursor::pos(), geometry());
    window->setGeometry(QRect(at, window->size()));
}

void CSystemTrayIcon::setTooltipWindowGeometry(QQuickWindow *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QPoint at
        = tooltipPosition(screen->availableGeometry(), screen->virtualGeometry(), window->size(), QCursor::pos(), geometry());
    window->setX(at.x());
    window->setY(at.y());
}

void CSystemTrayIcon::slot_onOpenMainWindow()
{
    WindowController *controller = windows();
    if (_widgetInterface()) {
        QWidget *window = nullptr;
        if (_logined()) {
            window = controller->getWidgetMainWindow();
            controller->setShowMainWindow(true);
        } else {
            window = controller->getWidgetLoginWindow();
        }
        // A minimised window comes back as it was.
        if (window)
            bringUp(window);
        return;
    }
    QWindow *window = nullptr;
    if (_logined()) {
        window = controller->getMainWindow();
        controller->setShowMainWindow(true);
    } else {
        window = controller->getLoginWindow();
    }
    if (window) {
        window->requestActivate();
        window->show();
    }
}

void CSystemTrayIcon::onOpenMainWindow()
{
    WindowController *controller = windows();
    if (_widgetInterface()) {
        QWidget *window = _logined() ? controller->getWidgetMainWindow() : controller->getWidgetLoginWindow();
        if (window)
            window->setVisible(!window->isVisible());
        return;
    }
    QWindow *window = _logined() ? controller->getMainWindow() : controller->getLoginWindow();
    if (!window)
        return;
    // A docked main window comes back out of its strip.
    if (_logined() && controller->isDocked())
        controller->setShowMainWindow(true);
    else if (window->isVisible())
        window->hide();
    else
        window->requestActivate();
}

void CSystemTrayIcon::slot_onWarn()
{
    emit warnStartAgain();
}

// The management pages of the deployment's own web site.
void CSystemTrayIcon::slot_onWebManage()
{
    const QUrl site(SettingThread::siteAddress() + QStringLiteral("/ekvomanage/"));
    if (ShellPlatform::openUrl(site))
        return;
    // No browser to hand the pages to: the user learns what is missing, and where the pages are.
    MyMessageBox::information(nullptr, QStringLiteral("提示"),
        QStringLiteral("未找到可用的浏览器，无法打开web后台管理，请安装浏览器后访问：%1").arg(site.toString()));
}

QString CSystemTrayIcon::mobileDownloadUrl()
{
    return SettingThread::siteAddress() + QStringLiteral("/download/mobile");
}

void CSystemTrayIcon::openWidgetSettingWindow()
{
    emit openSettingWindow();
}

void CSystemTrayIcon::openWidgetWorkBoardWindow()
{
    emit openWorkBoardWindow();
}

void CSystemTrayIcon::onEmptyWorkingSet()
{
}

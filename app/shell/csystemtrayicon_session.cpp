#include "csystemtrayicon.h"

#include "cdatabase.h"
#include "chatcontroller.h"
#include "chatcontrollerwidget.h"
#include "circlemsgtablemodel.h"
#include "circlecontroller.h"
#include "circlecontrollerwidget.h"
#include "ekglobal.h"
#include "ekvnc.h"
#include "eklog.h"
#include "keyring.h"
#include "logincontroller.h"
#include "loginwindow.h"
#include "mymessagebox.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "orgcrmrelatedcontroller.h"
#include "settingscontroller.h"
#include "shellplatform.h"
#include "singleapplication.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// How long an ending program waits for the keyring to keep what it was given.
const int KeyringFinishMs = 10000;

// A pane shown in the main window or a chat window, minimised or not.
bool chatOpen(const QObject *chat)
{
    if (const auto *widget = qobject_cast<const QWidget *>(chat))
        return widget->isVisible();
    const auto *window = qobject_cast<const QWindow *>(chat);
    return window && window->isVisible();
}

// A circle whose chat is open when the session ends counts its mentions as seen, as closing the
// chat does; the windows go only after the account has left, too late to store it for the account.
void seeMentionsOfOpenCircles()
{
    auto *messages = static_cast<CircleMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circlemsg")));
    WindowManager *circles = WindowController::getInstance()->getCircleChatWindowManager();
    if (!messages || !LoginController::getInstance()->getLogined())
        return;
    for (const QString &circleId : circles->getKeys()) {
        if (chatOpen(circles->get(circleId)))
            messages->setAllMsgAtRead(circleId);
    }
}

void leaveLibrarySession()
{
    LoginController *login = LoginController::getInstance();
    if (!login->getLogined())
        return;
    EKSDK_NAMESPACE::EkGlobal::getInstance()->logout();
    login->setLogined(false);
}

} // namespace

void CSystemTrayIcon::_stopTimers()
{
    m_blinkTimer->stop();
    m_hoverTimer->stop();
}

void CSystemTrayIcon::_hidePopup(bool widgetInterface)
{
    WindowController *windows = WindowController::getInstance();
    if (widgetInterface) {
        if (QWidget *popup = windows->getWidgetTooltipWindow(); popup && popup->isVisible())
            popup->hide();
    } else if (QWindow *popup = windows->getTooltipWindow(); popup && popup->isVisible()) {
        popup->hide();
    }
}

namespace {

// The widget interface asks before files in transfer are given up and cancels them on consent;
// the QML interface asks nothing and cancels them, so the colleagues hear. An offer not taken is
// no transfer: one made directly to this client is declined, one the file server keeps waits for
// the next session.
template<typename Chat, typename Circles>
bool askAndCancelTransfers(Chat *chat, Circles *circles, bool ask)
{
    const bool moving = chat->isTransferingFile() || circles->isTransferingFile();
    if (moving && ask
        && MyMessageBox::question(nullptr, QStringLiteral("提示"),
               QStringLiteral("您有文件正在传输，关闭窗口将取消传输，离线文件可续传，是否关闭？"),
               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
            != QMessageBox::Ok)
        return false;
    chat->cancelAllFiles();
    circles->cancelAllFiles();
    return true;
}

bool endTransfers(bool widgetInterface, bool ask)
{
    if (widgetInterface)
        return askAndCancelTransfers(ChatControllerWidget::getInstance(), CircleControllerWidget::getInstance(), ask);
    return askAndCancelTransfers(ChatController::getInstance(), CircleController::getInstance(), ask);
}

} // namespace

bool CSystemTrayIcon::_transfersMayEnd()
{
    const bool widget = _widgetInterface();
    return endTransfers(widget, widget);
}

void CSystemTrayIcon::_cancelTransfers()
{
    endTransfers(_widgetInterface(), false);
}

void CSystemTrayIcon::_endSession(bool isChangeModel)
{
    seeMentionsOfOpenCircles();
    leaveLibrarySession();
    // After an interface switch the setting already names the next interface.
    const bool runningWidget = isChangeModel != _widgetInterface();
    _hidePopup(runningWidget);
    WindowController::getInstance()->destoryWindow(isChangeModel);
    _stopTimers();
}

void CSystemTrayIcon::_handOver(const char *program, const QStringList &arguments)
{
    // The next copy reads the remembered password this one may still be storing.
    Keyring::finishWrites(KeyringFinishMs);
    // The successor must find no running copy.
    if (auto *application = qobject_cast<SingleApplication *>(QCoreApplication::instance()))
        application->releaseInstance();
    if (!ShellPlatform::startBeside(QLatin1String(program), arguments))
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("CSystemTrayIcon::_handOver: %1 did not start").arg(QLatin1String(program)));
    EKSDK_NAMESPACE::EkVnc::getInstance()->killVncProcess();
    QCoreApplication::quit();
}

void CSystemTrayIcon::slot_onLogout()
{
    OrgArchController::getInstance()->setFirstLogin(true);
    if (!_logined() || !_transfersMayEnd())
        return;
    _logOut();
}

void CSystemTrayIcon::slot_onOtherLoading()
{
    OrgArchController::getInstance()->setFirstLogin(true);
    if (!_logined())
        return;
    _cancelTransfers();
    _logOut();
    _tellLoginWindow(QStringLiteral("您的帐号已在其他地方登录"));
}

bool CSystemTrayIcon::logOutTelling(const QString &notice)
{
    slot_onLogout();
    if (_logined())
        return false;
    _tellLoginWindow(notice);
    return true;
}

void CSystemTrayIcon::_tellLoginWindow(const QString &notice)
{
    if (!_widgetInterface()) {
        emit sessionEnded(notice);
        return;
    }
    if (auto *login = qobject_cast<LoginWindow *>(WindowController::getInstance()->getWidgetLoginWindow()))
        login->showNotice(notice);
}

void CSystemTrayIcon::_logOut()
{
    const bool widget = _widgetInterface();
    seeMentionsOfOpenCircles();
    emit logout();
    OrgCrmRelatedController::getInstance()->stopUpLoadTimer();
    if (_logined()) {
        EKSDK_NAMESPACE::EkGlobal::getInstance()->logout();
        LoginController::getInstance()->setLogined(false);
        setAction();
    }
    OnlineStatController::getInstance()->clearOnlineStatus();
    WindowController *windows = WindowController::getInstance();
    windows->destoryWindow(false);
    if (widget)
        CircleControllerWidget::getInstance()->clearData();
    _stopTimers();
    m_senderEkid.clear();
    setIcon(QIcon(QStringLiteral(":/resources/EKVON.ico")));
    if (widget) {
        if (QWidget *popup = windows->getWidgetTooltipWindow())
            popup->hide();
        QWidget *login = windows->getWidgetLoginWindow();
        if (!login) {
            login = new LoginWindow(true, nullptr);
            windows->setLoginWindow(login);
        }
        login->show();
        if (QWidget *main = windows->getWidgetMainWindow()) {
            main->deleteLater();
            windows->setMainWindow(nullptr);
        }
    } else if (QWindow *popup = windows->getTooltipWindow()) {
        popup->hide();
    }
    OrgArchController::getInstance()->closeImageDisplayWindow();
}

void CSystemTrayIcon::slot_onQuit()
{
    if (!_transfersMayEnd())
        return;
    _endSession(false);
    Keyring::finishWrites(KeyringFinishMs);
    EKSDK_NAMESPACE::EkVnc::getInstance()->killVncProcess();
    QCoreApplication::quit();
}

// The next copy gets this one's own arguments (its --profile above all); after an interface switch
// of a logged-in user it logs in again as the last account did.
void CSystemTrayIcon::slot_onReboot(bool isChangeModel)
{
    const bool resume = isChangeModel && _logined();
    _endSession(isChangeModel);
    _handOver(ShellPlatform::LauncherName, LoginController::restartArguments(resume));
}

void CSystemTrayIcon::onChangeModel()
{
    Utils *utils = Utils::getInstance();
    const bool widget = utils->widgetInterface();
    utils->writeConfig(QStringLiteral("showwidget"), QStringLiteral("model"), !widget);
    slot_onReboot(true);
}

void CSystemTrayIcon::onEnableHardwareAcceleration()
{
    const bool enable = SettingsController::getInstance()
                            ->getValue(QStringLiteral("accelerationHardWare"), QStringLiteral("hardware"), true)
                            .toBool();
    const QString text = enable ? QStringLiteral("启用硬件加速需要重启应用程序，\n是否立即启用？")
                                : QStringLiteral("停用硬件加速需要重启应用程序，\n是否立即停用？");
    if (MyMessageBox::question(
            nullptr, QStringLiteral("提示"), text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        != QMessageBox::Ok)
        return;
    _endSession(false);
    _handOver(ShellPlatform::AccelerationName,
        QStringList { enable ? QStringLiteral("start") : QStringLiteral("stop") } + LoginController::restartArguments(false));
}

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QQuickWindow;
class QTimer;

// The program's tray icon, shared by both interfaces: own presence (coloured online, grey
// otherwise), blinking with the first unread entry, the pop-up of unread entries while the cursor
// rests on it, the tray and main-window menus, and the ways a session or the process ends
// (log-out, quit, restart, interface switch, hardware-acceleration switch).
class CSystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    CSystemTrayIcon(const QIcon &icon, QObject *parent = nullptr);
    ~CSystemTrayIcon() override;

    void createActions();
    // Rebuilds the tray menu for the current log-in state.
    void setAction();
    // Blinks while something is unread.
    void startGlitterIcon();
    void setTooltipWindowGeometry(QQuickWindow *window);
    void setWidgetTooltipWindowGeometry(QWidget *window);
    void clearUimd();
    void openWidgetSettingWindow();
    void openWidgetWorkBoardWindow();
    void openMenuFromMainWindow();

    // The presence icon: grey unless the own presence is online.
    void showPresenceIcon();
    // Where the pop-up of unread entries goes: available area, whole desktop, pop-up size, cursor,
    // the tray icon's place (empty: the cursor's); always inside the available area.
    static QPoint tooltipPosition(const QRect &available, const QRect &desktop, const QSize &size, const QPoint &cursor,
        const QRect &icon = QRect());
    // Fixed height of the widget pop-up for that many unread entries.
    static int tooltipHeight(int rows);

    QMenu *trayMenu() const { return m_contextMenu; }
    QMenu *mainWindowMenu() const { return m_mainWindowMenu; }
    QTimer *blinkTimer() const { return m_blinkTimer; }
    QTimer *hoverTimer() const { return m_hoverTimer; }
    QString blinkPicturePath() const { return m_blinkPicturePath; }

    Q_INVOKABLE void stopRemind();
    Q_INVOKABLE void onOpenMainWindow();
    Q_INVOKABLE void onMenuButtonClicked();
    Q_INVOKABLE void onOnlineStateMenuClicked();
    Q_INVOKABLE void onEnableHardwareAcceleration();
    Q_INVOKABLE void onEmptyWorkingSet();
    Q_INVOKABLE void onChangeModel();
    // Logs out as the tray's entry does; the log-in window then shows the notice (what the
    // session's last step did). False when the user kept the session for its transfers.
    Q_INVOKABLE bool logOutTelling(const QString &notice);
    // Where the mobile client is downloaded: the deployment's web site.
    Q_INVOKABLE QString mobileDownloadUrl();

signals:
    void openSettingWindow();
    void logout();
    void openAboutWindow();
    void warnStartAgain();
    void openWorkBoardWindow();
    void openMobileDownloadWindow();
    // The QML interface's log-in view says why the session ended, or what its last step did.
    void sessionEnded(const QString &reason);

public slots:
    void slot_onActivated(QSystemTrayIcon::ActivationReason reason);
    void slot_onLogout();
    // The account signed in elsewhere: the session ends without a question (transfers are given
    // up) and the log-in window of the running interface says why.
    void slot_onOtherLoading();
    void slot_not_online();
    void slot_online();
    void slot_onTimeout();
    void slot_onHoverTimeout();
    void slot_onOpenMainWindow();
    void slot_onQuit();
    void slot_offlineAction();
    void slot_onReboot(bool isChangeModel = false);
    void slot_onWarn();
    void slot_onWebManage();

private:
    void _followUnreadList();
    static bool _widgetInterface();
    static bool _logined();
    // The place beside the tray that the pop-up's placement rules give, before it is kept on screen.
    static QPoint _besideTray(const QRect &available, const QRect &desktop, const QSize &size, const QPoint &cursor);
    // Where the tray keeps no strip of the desktop: next to the icon, above it in the lower half
    // of the screen and below it in the upper half, centred on it, never over it.
    static QPoint _besideIcon(const QRect &available, const QSize &size, const QRect &icon);
    void _showUnreadPicture();
    // While the icon blinks: opens the first unread entry as its pop-up row does; false when
    // nothing was opened.
    bool _openFirstUnread();
    bool _popupVisible() const;
    QString _senderPicture(const QString &ekid);
    void _stopTimers();
    // Leaves the library's log-in, hides the pop-up, closes the running interface's windows and
    // stops the timers.
    void _endSession(bool isChangeModel);
    void _hidePopup(bool widgetInterface);
    // Widget interface, transfers running: asks whether to end them; OK cancels every one-to-one
    // and circle transfer. False when the user keeps them (the log-out or quit stops). The QML
    // interface asks nothing and cancels them.
    static bool _transfersMayEnd();
    static void _cancelTransfers();
    // Log-out after the question: the library, the presence and the windows of the session go,
    // the log-in window comes.
    void _logOut();
    // The log-in window of the running interface shows the notice until the next prompt.
    void _tellLoginWindow(const QString &notice);
    // Starts a program beside ekvo that takes over (after this copy has released its
    // single-instance socket) and quits.
    void _handOver(const char *program, const QStringList &arguments);

    QAction *m_onlineAction = nullptr;
    QAction *m_offlineAction = nullptr;
    QAction *m_openMainAction = nullptr;
    QAction *m_settingAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_logoutAction = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_workBoardAction = nullptr;
    QAction *m_changeModelAction = nullptr;
    QAction *m_webManageAction = nullptr;
    QAction *m_mobileDownloadAction = nullptr;
    QTimer *m_blinkTimer = nullptr;
    QTimer *m_hoverTimer = nullptr;
    // The interface this process runs; a switch takes effect with the next start.
    const bool m_widgetRunning;
    QString m_senderEkid;
    QString m_blinkPicturePath;
    QMenu *m_mainWindowMenu = nullptr;
    QMenu *m_contextMenu = nullptr;
};

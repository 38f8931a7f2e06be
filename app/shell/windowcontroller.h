#pragma once

#include "eksingleton.h"
#include "windowmanager.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QWindow>

class DockStrip;
class QScreen;
class QTimer;

// Keeper of the well-known windows of the running interface (log-in, main and tray pop-up, widget
// or QML by model/showwidget, plus the QML notice and alert windows) and owner of the window
// registries. It places the QML log-in window, re-scales the stored rectangle when the desktop is
// resized, and docks the QML main window at the top edge of the screen. It owns no window but the
// docked main window's strip.
class WindowController : public QObject, public EkSingleton<WindowController>
{
    Q_OBJECT
    friend class EkSingleton<WindowController>;

public:
    ~WindowController() override;

    // Stored as the widget window when model/showwidget is true, else as the QML window; null
    // unregisters.
    // The QML log-in and main windows carry the program's icon.
    Q_INVOKABLE void setLoginWindow(QObject *pWindow);
    Q_INVOKABLE void setMainWindow(QObject *pWindow);
    // Gives a window of the QML interface the program's icon.
    Q_INVOKABLE void setProgramIcon(QObject *pWindow);
    Q_INVOKABLE void setTooltipWindow(QObject *pWindow);
    Q_INVOKABLE void setNotificationWindow(QObject *pWindow);
    Q_INVOKABLE void setCircleAuthWindow(QObject *pWindow);
    Q_INVOKABLE void setWorkAlertWindow(QObject *pWindow);
    Q_INVOKABLE void setOrgCrmAlertWindow(QObject *pWindow);

    // The log-in and main window of the running interface are deleted later; the notice windows
    // only give up their native window.
    Q_INVOKABLE void destroyLoginWindow();
    Q_INVOKABLE void destroyMainWindow();
    Q_INVOKABLE void destroyNotificationWindow();
    Q_INVOKABLE void destroyCircleAuthWindow();
    Q_INVOKABLE void destroyWorkAlertWindow();
    Q_INVOKABLE void destroyOrgCrmAlertWindow();
    // The widget interface's log-in, main and pop-up windows, deleted now: their views show the
    // controllers' models, which must not end under them.
    void deleteWidgetWindows();

    QWindow *getLoginWindow();
    QWindow *getMainWindow();
    QWindow *getTooltipWindow();
    QWidget *getWidgetLoginWindow();
    QWidget *getWidgetMainWindow();
    QWidget *getWidgetTooltipWindow();
    QWindow *getNotificationWindow();
    QWindow *getCircleAuthWindowManager();
    QWindow *getWorkAlertWindowManager();
    QWindow *getOrgCrmAlertWindowManager();

    WindowManager *getChatWindowManager();
    // The chat window manager's key of a conversation: the colleague, and for the user's own
    // account a device other than this one (the uuid of the device the message came from).
    QString chatWindowKey(const QString &peer, const QString &deviceUuid);
    WindowManager *getCircleChatWindowManager();
    WindowManager *getCardWindowManager();
    WindowManager *getCrmCardWindowManager();
    WindowManager *getCallComingPrayWindowManager();
    WindowManager *getVncComingPrayWindowManager();

    // Keeps the QML main window slid out (the tray opened it) until it loses activation.
    Q_INVOKABLE void setShowMainWindow(const bool &show);
    bool showMainWindow() const;
    // (Re)starts the docking tick.
    Q_INVOKABLE void startTimer();
    bool dockingActive() const;

    Q_INVOKABLE QPoint screenpoint();
    // Opens the default folder for received files in the desktop's file manager.
    Q_INVOKABLE void openFileDir();
    // Brings up the widget main window on its circle tab; false when there is none.
    Q_INVOKABLE bool showWidgetCircleTab();
    // Computes, stores (with the screen) and returns the log-in window rectangle of the running
    // interface.
    Q_INVOKABLE QRect getLoginWindowRect();
    // Stores the QML main window's (else the QML log-in window's) rectangle.
    Q_INVOKABLE void setWindowGeometry();
    Q_INVOKABLE void switchCircleTab();
    Q_INVOKABLE void setWindowIcon(QObject *pWindow, QString path);

    // Closes the registered windows of the interface that was running: the QML one when
    // isChangeModel equals model/showwidget, else the widget one.
    void destoryWindow(bool isChangeModel);

    // The log-in window rectangle for a screen C from the stored rectangle G and the screen S it
    // was stored on (null rectangles when nothing is stored).
    static QRect loginWindowRect(bool widgetInterface, const QRect &screen, const QRect &stored,
        const QRect &storedScreen);
    // The stored position re-scaled from the screen it was stored on to the new one.
    static QPoint rescaledPosition(const QRect &stored, const QRect &storedScreen, const QRect &screen);
    // The y positions of the slide down, out of the docked position, for a window that high.
    static QList<int> slideDownSteps(int height);
    // Where the strip of a main window docked from that frame lies: its two rows at the top of
    // the screen, as wide as the window.
    static QRect dockStripRect(const QRect &frame, const QRect &screen);
    // Docked, the main window is hidden and its strip shows.
    bool isDocked() const;
    QWindow *dockStrip() const;

public slots:
    void slot_onTimeout();
    void slot_onScreenChanged(int screen = -1);

signals:
    // mainwindow/geometry was re-scaled after a desktop resize.
    void screenChanged();

private:
    explicit WindowController(QObject *parent = nullptr);

    static bool widgetInterface();
    static QRect defaultScreenGeometry();
    static void releaseQmlWindows(QList<QObject *> &windows);
    static void releaseWidgets(QList<QObject *> &windows);
    void _watchScreen(QScreen *screen);
    QWindow *_qmlWindowOnScreen() const;
    void _slideDown(QWindow *window);
    void _dock(const QRect &frame);
    void _undock();
    void _hideDockStrip();

    WindowManager m_chatWindowManager;
    WindowManager m_circleChatWindowManager;
    WindowManager m_cardWindowManager;
    WindowManager m_crmCardWindowManager;
    WindowManager m_callComingPrayWindowManager;
    WindowManager m_vncComingPrayWindowManager;
    QList<QObject *> m_chatWindowList;
    QList<QObject *> m_cardWindowList;
    QList<QObject *> m_crmCardWindowList;
    QList<QObject *> m_callComingPrayWindowList;
    QList<QObject *> m_vncComingPrayWindowList;
    QPointer<QWindow> m_pLoginWindow;
    QPointer<QWindow> m_pMainWindow;
    QPointer<QWindow> m_pTooltipWindow;
    QPointer<QWidget> m_pWidgetLoginWindow;
    QPointer<QWidget> m_pWidgetMainWindow;
    QPointer<QWidget> m_pWidgetTooltipWindow;
    QPointer<QWindow> m_pNotificationWindow;
    QPointer<QWindow> m_pCircleAuthWindow;
    QPointer<QWindow> m_pWorkAlertWindow;
    QPointer<QWindow> m_pOrgCrmAlertWindow;
    QTimer *m_pTimer = nullptr;
    DockStrip *m_pDockStrip = nullptr;
    QRect m_dockedFrame;
    QPoint m_dockedOffset; // of the window within that frame
    QPointer<QScreen> m_watchedScreen;
    bool m_bShowMainWindow = false;
};

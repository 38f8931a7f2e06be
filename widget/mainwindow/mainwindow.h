#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QTimer;
class CardWidget;
class ChatWidget;
class CircleChatWidget;
class DefaultPageWidget;
class LeftMainControl;
class MidMainControl;
class QSplitter;
class QStackedWidget;
class SysToolWidget;

// The widget interface's one window after log-in: frameless and resizable, with its painted
// frame and system buttons, the left column (user, tabs, common buttons), the middle column
// (search and lists) and the right-hand pages (card, organisation, chat panes).
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    enum DirectionRoles { None = 0, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };
    // The width the window takes (screen allowing) when a pane replaces the organisation page.
    static constexpr int PaneWidth = 1080;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void setLoginInfo(QVariantMap map);

    DirectionRoles PointValid(int x, int y) const;
    void SetCursorStyle(DirectionRoles direction);
    void SetDrayMove(QMouseEvent *event, DirectionRoles direction);
    // The zone of a position in a window of that size (border 10 px).
    static DirectionRoles zoneAt(const QSize &size, const QPoint &pos);
    // The geometry after a drag by delta in a zone: each zone moves its own edges, within the size
    // limits, the top edge never above 0; the same geometry when the drag would break a limit.
    static QRect resizedGeometry(
        const QRect &geometry, DirectionRoles zone, const QPoint &delta, const QSize &minimum, const QSize &maximum);

    LeftMainControl *leftColumn() const { return m_left; }
    MidMainControl *middleColumn() const { return m_mid; }
    SysToolWidget *sysTools() const { return m_sysTools; }
    QStackedWidget *rightStack() const { return m_rightStack; }
    CardWidget *cardPage() const { return m_card; }
    DefaultPageWidget *orgPage() const { return m_orgPage; }
    QSplitter *splitter() const { return m_splitter; }
    bool translucentFrame() const { return m_translucent; }

    // The panes; null when the pane could not be built.
    ChatWidget *createChatWigdet(QString ekid, QString name, QString uuid, QString key);
    CircleChatWidget *createGroupChatWigdet(QString circleId, QString name, int circleType, bool isAdmin, QString key);

signals:
    void sigUnreadMessage(bool bUnread);
    void readMsgRecord(QString strId, int type);
    void sigChatWidgetChanged(QString strId, int nType);

public slots:
    void onChangeSkinView();
    void onMaximized();
    void onSelectTab(bool bRightVisible);
    void onShowUserCard(int nOrgId, QString strEkid);
    void onShowOrgInfo();
    void onSwitchChatWidget(QModelIndex index);
    void onOpenChatWidget(QString ekid, QString name, bool expand = false, bool incoming = false, QString uuid = QString());
    void onOpenCircleChatWidget(QString strId, QString strName, int nType, bool bAdmin = false);
    void onVncRequest(QVariantMap map);
    void onSwitchCircleChat(QModelIndex index);
    void onCancelCircleResult(QString circleId);
    void onCircleMemberClicked(QModelIndex index);
    void onDelMessageListItem(int type, QString strUserId);
    // The circle list in front, the window brought up (the catalogue's work groups).
    void showCircleTab();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildInterface();
    void buildRightStack();
    void connectRouting();
    // Shows the pane; the window leaving the organisation page takes the width a pane opens it at.
    void showPane(QWidget *pane);
    // The screen's room the window has: the available desktop of its screen.
    QRect availableDesktop() const;
    // min(available width, PaneWidth): the width a pane opens the window at.
    int paneWindowWidth() const;
    // The window's minimums within its screen: the height yields to a lower screen, the panes give
    // way so that the window holds at the width a pane opens it at.
    void fitToScreen();
    void fitPanes();
    // A window past an edge of its screen is moved back onto it (a frameless window cannot be
    // dragged back by its frame).
    void keepOnScreen();
    void activateThroughTray();
    // The conversation of the pane in sight is read: when it comes back in sight with its window,
    // and when something made it unread while shown.
    void readPaneInSight();
    // A side tab that needs more room widens the window to its content's minimum; once that
    // minimum is less again (the tab closed), the window gives the width back.
    void noteWidthChange(const QSize &before, const QSize &after);
    void giveWidthBack();
    // Maximised, the middle column takes the width the organisation tree's table needs while
    // the right-hand pages keep their share as opened; restored, it goes back to where it was.
    void fitMiddleColumn();
    // A result whose window has gone (AnswerTeller): shown over the window for a while when it is
    // shown, else in the tray's message.
    void tellAnswer(const QString &text);

    LeftMainControl *m_left = nullptr;
    QLabel *m_answerNotice = nullptr;
    QTimer *m_answerNoticeTimer = nullptr;
    MidMainControl *m_mid = nullptr;
    SysToolWidget *m_sysTools = nullptr;
    CardWidget *m_card = nullptr;
    DefaultPageWidget *m_orgPage = nullptr;
    QStackedWidget *m_rightStack = nullptr;
    QSplitter *m_splitter = nullptr;
    DirectionRoles m_zone = None;
    QPoint m_lastPos;
    bool m_held = false;
    bool m_translucent = false;
    // The width the window had before its content made it wider; 0 while it has its own width.
    int m_widthBeforeGrowth = 0;
    // The width is being given back; the next resize is its answer.
    bool m_givingBack = false;
    // The splitter as it was before the window was maximised; widened for the tree's table.
    QList<int> m_splitBeforeMaximised;
    bool m_middleWidened = false;
    bool m_followsScreen = false;
    QMetaObject::Connection m_screenWatch;
};

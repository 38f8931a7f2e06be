/*
 * Builds the frameless main window and looks after its geometry, painted frame and edge dragging.
 * The constructor connects the routing, then creates the columns and the right-hand stack; if the
 * left column fails, the splitter, the pages and the layout stay null, which many methods test
 * for. Showing the window or changing its screen leads to fitToScreen(), which adapts the minimums
 * before it corrects size and position. Layout requests and resize events share the width
 * bookkeeping: noteWidthChange() remembers a width that the content pushed outwards, and
 * giveWidthBack() returns to it.
 */
#include "mainwindow.h"

#include "answerteller.h"

#include "cardwidget.h"
#include "chatwidgetbase.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "defaultpagewidget.h"
#include "leftmaincontrol.h"
#include "mainselecttab.h"
#include "midmaincontrol.h"
#include "mytreeview.h"
#include "orgarchcontroller.h"
#include "shellplatform.h"
#include "shellstartup.h"
#include "systoolwidget.h"
#include "userlistwidget.h"
#include "windowcontroller.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>
#include <QtMath>

namespace {
const int Border = 10;
const int MinimumHeight = 630;
const QString WhitePage = QStringLiteral("background-color: #ffffff;");
// The right-hand pages' share of the splitter as the window opens.
const int RightShareAsOpened = 700;
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    WindowController::getInstance()->setMainWindow(this);
    setObjectName(QStringLiteral("widgetMainWindow"));
    setWindowTitle(tr("Ekvo企业版"));
    setWindowIcon(QIcon(QLatin1String(ShellStartup::ProgramIcon)));
    // Without a compositor clear pixels would show black: the body is painted opaque instead.
    m_translucent = ShellPlatform::compositorRunning();
    // Set before the native window exists, because some platforms choose the window's pixel format
    // on creation and ignore a later change.
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setMinimumHeight(MinimumHeight);
    // Without tracking, move events arrive only while a button is held, and the cursor could not
    // change shape over the border.
    setMouseTracking(true);
    connectRouting();
    buildInterface();
    setAttribute(Qt::WA_NativeWindow);
    connect(AnswerTeller::getInstance(), &AnswerTeller::told, this, &MainWindow::tellAnswer);
}

void MainWindow::tellAnswer(const QString &text)
{
    // Nobody would see a label in a hidden or minimised window. Without a tray icon the text is
    // dropped.
    if (!isVisible() || isMinimized()) {
        if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
            tray->showMessage(windowTitle(), text);
        return;
    }
    // The label and its timer are created on the first answer and reused; both are children of the
    // window and are deleted with it.
    if (!m_answerNotice) {
        m_answerNotice = new QLabel(this);
        m_answerNotice->setObjectName(QStringLiteral("mainNotice"));
        // Plain text keeps markup within an answer from being rendered.
        m_answerNotice->setTextFormat(Qt::PlainText);
        m_answerNotice->setAlignment(Qt::AlignCenter);
        m_answerNotice->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 200); color: white; "
                                                     "border-radius: 4px; padding: 6px 12px; }"));
        m_answerNoticeTimer = new QTimer(this);
        m_answerNoticeTimer->setSingleShot(true);
        m_answerNoticeTimer->setInterval(3000);
        connect(m_answerNoticeTimer, &QTimer::timeout, m_answerNotice, &QWidget::hide);
    }
    m_answerNotice->setText(text);
    // The size has to follow the new text before the position is worked out: in a window 900 wide,
    // a label 200 wide goes to x = 350.
    m_answerNotice->adjustSize();
    m_answerNotice->move((width() - m_answerNotice->width()) / 2, (height() - m_answerNotice->height()) / 2);
    m_answerNotice->show();
    m_answerNotice->raise();
    // Starting a running timer restarts it, so a second answer replaces the first and still gets
    // its full 3 seconds.
    m_answerNoticeTimer->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildInterface()
{
    // Created before the step that can fail, since resizeEvent() uses it without a null test. It
    // belongs to no layout; resizeEvent() places it.
    m_sysTools = new SysToolWidget(this);
    m_sysTools->raise();
    connect(m_sysTools, &SysToolWidget::signal_skinset, this, &MainWindow::onChangeSkinView);
    connect(m_sysTools, &SysToolWidget::signal_min, this, &QWidget::showMinimized);
    connect(m_sysTools, &SysToolWidget::signal_maxrestore, this, &MainWindow::onMaximized);
    // Closing only hides the window, so its panes and their state survive until it is shown again.
    connect(m_sysTools, &SysToolWidget::signal_close, this, &QWidget::hide);

    m_left = new LeftMainControl(this);
    // Leaving here means no middle column, right stack, splitter or layout. A null m_left is what
    // setLoginInfo() and the routing slots take as the sign of this.
    if (!m_left->initUI()) {
        delete m_left;
        m_left = nullptr;
        return;
    }

    m_mid = new MidMainControl(this);
    m_mid->initUI();
    connect(m_mid, &MidMainControl::showUserCard, this, &MainWindow::onShowUserCard);
    connect(m_mid, &MidMainControl::signal_min, this, &QWidget::showMinimized);
    connect(m_mid, &MidMainControl::signal_maxrestore, this, &MainWindow::onMaximized);
    connect(m_mid, &MidMainControl::signal_close, this, &QWidget::hide);
    connect(m_mid, &MidMainControl::sigSelectTab, this, &MainWindow::onSelectTab);
    connect(m_mid, &MidMainControl::sigUnreadMessage, this, &MainWindow::sigUnreadMessage);
    // One signal is chained to another: the unread state passes through to the left column's
    // listeners as well as to the window's own.
    connect(m_mid, &MidMainControl::sigUnreadMessage, m_left, &LeftMainControl::sigUnreadMessage);
    connect(m_mid, &MidMainControl::switchChatWidget, this, &MainWindow::onSwitchChatWidget);
    connect(m_mid, &MidMainControl::delMessageListItem, this, &MainWindow::onDelMessageListItem);
    connect(m_mid, &MidMainControl::openChatWidget, this, &MainWindow::onOpenChatWidget);
    connect(m_mid, &MidMainControl::switchCircleChat, this, &MainWindow::onSwitchCircleChat);
    connect(this, &MainWindow::sigChatWidgetChanged, m_mid, &MidMainControl::onChatWidgetChanged);

    buildRightStack();

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_splitter->setHandleWidth(1);
    m_splitter->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_mid);
    m_splitter->addWidget(m_rightStack);
    // The indexes refer to widgets already added, so these calls must follow addWidget(). Neither
    // side can then be dragged down to nothing.
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setSizes({ 200, RightShareAsOpened });

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_left);
    layout->addWidget(m_splitter);
    layout->setSpacing(0);
    // The outer 8 pixels stay free of laid-out children, so the window itself receives the mouse
    // events that start a resize.
    layout->setContentsMargins(8, 8, 8, 8);

    connect(m_left, &LeftMainControl::sigShowOrgInfo, this, &MainWindow::onShowOrgInfo);
    connect(m_left, &LeftMainControl::sigSelectTab, m_mid, &MidMainControl::onSelectTab);
    connect(Core::getInstance(), &Core::sig_changeSkinColor, m_left, &LeftMainControl::onChangeSkinColor);
    // Comes after the connections and the right stack, so that a signal sent while the data loads
    // already finds its receivers.
    m_mid->initData();
    // With no conversation yet the middle column shows the organisation tree: its tab is the one
    // lit, not the messages tab.
    if (m_mid->pages()->currentWidget() == m_mid->userList())
        m_left->setCurrentTab(MainSelectTab::Tab_AddressBook);
}

void MainWindow::buildRightStack()
{
    m_card = new CardWidget(Qt::Vertical, this);
    m_card->setStyleSheet(WhitePage);
    // The lambda lets the slot's default arguments apply: no call is expanded and the uuid stays
    // empty.
    connect(m_card, &CardWidget::sigClicked, this, [this](QString ekid, QString name) { onOpenChatWidget(ekid, name); });
    m_orgPage = new DefaultPageWidget(this);
    m_orgPage->setStyleSheet(WhitePage);
    m_rightStack = new QStackedWidget(this);
    m_rightStack->setObjectName(QStringLiteral("rightStack"));
    m_rightStack->setMouseTracking(true);
    m_rightStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_rightStack->setStyleSheet(WhitePage);
    m_rightStack->setContentsMargins(0, 0, 0, 0);
    m_rightStack->addWidget(m_card);
    m_rightStack->addWidget(m_orgPage);
    // The organisation page also stands for "no conversation open": showPane() resizes the window
    // only when it replaces this page.
    m_rightStack->setCurrentWidget(m_orgPage);
}

// Also runs when the organisation is renamed. A key absent from the map gives an empty string, so
// the map has to carry the full set each time, not just the changed names.
void MainWindow::setLoginInfo(QVariantMap map)
{
    if (!m_left)
        return;
    USER_INFO_DATA data;
    data.ekid = map.value(QStringLiteral("ekid")).toString();
    data.loginName = map.value(QStringLiteral("loginname")).toString();
    data.orgId = map.value(QStringLiteral("orgid")).toString();
    data.shortName = map.value(QStringLiteral("shortname")).toString();
    data.phone = map.value(QStringLiteral("phone")).toString();
    m_left->setUserInfo(data);
    m_orgPage->setOrgInfo(map);
}

void MainWindow::onShowUserCard(int nOrgId, QString strEkid)
{
    m_card->setUserCardInfo(nOrgId, strEkid);
    m_rightStack->setCurrentWidget(m_card);
    // isHidden() is true for a stack hidden explicitly, as onSelectTab(false) does, and not merely
    // because the window around it is hidden.
    if (m_rightStack->isHidden())
        m_rightStack->show();
}

void MainWindow::onShowOrgInfo()
{
    if (m_orgPage)
        m_rightStack->setCurrentWidget(m_orgPage);
}

void MainWindow::onSelectTab(bool bRightVisible)
{
    m_rightStack->setVisible(bRightVisible);
}

void MainWindow::onMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void MainWindow::onChangeSkinView()
{
    OrgArchController::getInstance()->openChangeSkinWindow();
}

// A restored or shown window brings its pane back in sight.
void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // The old state tells a real restore or maximise from other state changes. The split is saved
    // only while the column is not widened, or the widened sizes would replace the user's own.
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    if ((old & Qt::WindowMinimized) && !isMinimized())
        readPaneInSight();
    // The new size comes later: the splitter is still as the user left it.
    if (!(old & Qt::WindowMaximized) && isMaximized() && m_splitter && !m_middleWidened)
        m_splitBeforeMaximised = m_splitter->sizes();
}

void MainWindow::fitMiddleColumn()
{
    if (!m_splitter || !m_mid)
        return;
    // Only a widening made here is undone; if the column was left alone, the splitter keeps its
    // present sizes.
    if (!isMaximized()) {
        if (m_middleWidened)
            m_splitter->setSizes(m_splitBeforeMaximised);
        m_middleWidened = false;
        return;
    }
    const QList<int> sizes = m_splitter->sizes();
    if (m_middleWidened || sizes.size() != 2)
        return;
    const int total = sizes.at(0) + sizes.at(1);
    // The tree fills the middle column's pages.
    const int wanted = sizes.at(0) - m_mid->pages()->width() + m_mid->userList()->treeView()->tableWidth();
    // With sizes 420 and 1480, pages 400 wide and a table of 700, wanted is 420 - 400 + 700 = 720;
    // the right side keeps 1180, so the column is widened. With a total of 1300 only 580 would
    // remain, less than 700, and nothing changes.
    if (sizes.at(0) >= wanted || total - wanted < RightShareAsOpened)
        return;
    m_splitter->setSizes({ wanted, total - wanted });
    // Stops later resizes from repeating this, so a splitter the user moves while maximised stays
    // where it was put.
    m_middleWidened = true;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window handle does not exist before the native window does, hence the connections here
    // and not in the constructor. The flag keeps repeated shows from connecting twice.
    if (!m_followsScreen && windowHandle()) {
        m_followsScreen = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::fitToScreen);
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, &MainWindow::fitToScreen);
    }
    fitToScreen();
    readPaneInSight();
}

// ---- the screen ----

QRect MainWindow::availableDesktop() const
{
    // Falls back from the window's own screen to the primary one, then to a fixed rectangle, so
    // callers always get a usable size.
    const QScreen *shown = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!shown)
        shown = QGuiApplication::primaryScreen();
    return shown ? shown->availableGeometry() : QRect(0, 0, PaneWidth, MinimumHeight);
}

int MainWindow::paneWindowWidth() const
{
    return qMin(availableDesktop().width(), int(PaneWidth));
}

void MainWindow::fitToScreen()
{
    if (QScreen *shown = windowHandle() ? windowHandle()->screen() : nullptr) {
        // The watch belongs to one QScreen, so the previous one is dropped first; otherwise the
        // connections would pile up with each call. On the first call the handle is empty and
        // disconnecting does nothing.
        disconnect(m_screenWatch);
        m_screenWatch = connect(shown, &QScreen::availableGeometryChanged, this, &MainWindow::fitToScreen);
    }
    setMinimumHeight(qMin(MinimumHeight, availableDesktop().height()));
    fitPanes();
    // Activating the layout now applies the panes' new minimums, which keepOnScreen() is about to
    // read.
    if (layout())
        layout()->activate();
    keepOnScreen();
}

void MainWindow::fitPanes()
{
    if (!m_rightStack || !m_left || !m_mid || !layout())
        return;
    const QMargins margins = layout()->contentsMargins();
    // A minimum width of 0 means none was set; the size hint then stands in.
    const int middle = m_mid->minimumWidth() > 0 ? m_mid->minimumWidth() : m_mid->minimumSizeHint().width();
    // Counted from the width a pane opens the window at, not from the current width. With 1080,
    // margins of 8 and 8, a left column of 60, a middle of 250 and a handle of 1, the room is 753.
    const int room = paneWindowWidth() - margins.left() - margins.right() - m_left->minimumWidth() - middle
        - m_splitter->handleWidth();
    // The stack is as wide as its widest page: every pane fits, the hidden ones too.
    for (int i = 0; i < m_rightStack->count(); ++i) {
        // The cast gives null for the card and organisation pages, which are left as they are.
        if (auto *pane = qobject_cast<ChatWidgetBase *>(m_rightStack->widget(i)))
            pane->fitInto(room);
    }
}

void MainWindow::keepOnScreen()
{
    if (!isVisible() || isMaximized() || isMinimized() || isFullScreen())
        return;
    const QRect desktop = availableDesktop();
    // Larger than the screen (a size of an earlier screen, a minimum that yielded since): the
    // screen's size, the minimums allowing.
    const QSize margins = frameGeometry().size() - size();
    // The minimum is applied last and wins over the screen: 1400 x 900 on a desktop of 1280 x 720
    // becomes 1280 x 720, but 1300 x 720 if the minimum width is 1300.
    const QSize fitting = size().boundedTo(desktop.size() - margins).expandedTo(minimumSize());
    if (fitting != size())
        resize(fitting);
    const QRect frame = frameGeometry();
    QPoint corner = frame.topLeft();
    // QRect::right() is left + width - 1, hence the + 1. On a desktop 1280 wide, a frame of 1080
    // at x = 500 moves to 200. The outer qMax keeps the left edge in sight when the frame is wider
    // than the desktop.
    corner.setX(qMax(desktop.left(), qMin(corner.x(), desktop.right() + 1 - frame.width())));
    corner.setY(qMax(desktop.top(), qMin(corner.y(), desktop.bottom() + 1 - frame.height())));
    if (corner != frame.topLeft())
        move(corner);
}

// ---- frame ----

bool MainWindow::event(QEvent *event)
{
    // The panes' minimums first, for the room they have: the layout takes them now.
    if (event->type() == QEvent::LayoutRequest)
        fitPanes();
    const bool handled = QWidget::event(event);
    // The layout has just taken its new minimum.
    if (event->type() == QEvent::LayoutRequest)
        giveWidthBack();
    return handled;
}

void MainWindow::noteWidthChange(const QSize &before, const QSize &after)
{
    // The first resize event carries an invalid old size, and a change of height alone says
    // nothing about the width.
    if (!before.isValid() || before.width() == after.width())
        return;
    // The answer to giving the width back.
    if (m_givingBack) {
        m_givingBack = false;
        return;
    }
    // Growth that lands exactly on the minimum width is taken as pushed by the content, unless the
    // user is dragging or the window is maximised.
    const bool grownToContent = after.width() > before.width() && after.width() == minimumWidth();
    if (grownToContent && !m_held && !isMaximized()) {
        // Only the first width of a series is kept: growing from 1080 to 1200 and then 1300 still
        // remembers 1080.
        if (m_widthBeforeGrowth == 0)
            m_widthBeforeGrowth = before.width();
        return;
    }
    // Any other change is a width of the window's own (the user's, a pane's).
    m_widthBeforeGrowth = 0;
}

void MainWindow::giveWidthBack()
{
    if (m_widthBeforeGrowth == 0 || isMaximized() || !isVisible())
        return;
    // If 1080 grew to 1300 and the minimum falls to 1150, the window shrinks to 1150 and 1080
    // stays remembered; once the minimum is 1000, it returns to 1080 and the record is cleared.
    const int target = qMax(m_widthBeforeGrowth, minimumWidth());
    if (target == m_widthBeforeGrowth)
        m_widthBeforeGrowth = 0;
    if (target >= width())
        return;
    // Set before resize(), whose event can arrive inside the call. Otherwise noteWidthChange()
    // would take the shrinking for the window's own width and forget the remembered one.
    m_givingBack = true;
    resize(target, height());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    noteWidthChange(event->oldSize(), event->size());
    fitMiddleColumn();
    m_sysTools->move(width() - 11 - m_sysTools->width(), 10);
    // The tools overlap widgets created after them and have to be raised above those.
    m_sysTools->raise();
    m_sysTools->show();
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_translucent) {
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(QStringLiteral("#c9d1d6")));
        // A one-pixel outline is drawn on the right and bottom coordinates themselves, so the
        // rectangle is reduced by 1 to stay inside the window.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    body.addRoundedRect(Border, Border, width() - 2 * Border, height() - 2 * Border, 4, 4);
    painter.fillPath(body, Qt::white);
    // Draws the shadow as ten outlines from the body outwards, each fainter: the alpha is 150 at i
    // = 0, 100 at i = 1, 50 at i = 4 and 0 at i = 9.
    for (int i = 0; i < Border; ++i) {
        QPainterPath outline;
        outline.addRoundedRect(Border - i, Border - i, width() - 2 * Border + 2 * i, height() - 2 * Border + 2 * i, 4, 4);
        painter.setPen(QColor(0, 0, 0, int(150 - 50 * qSqrt(i))));
        painter.drawPath(outline);
    }
}

MainWindow::DirectionRoles MainWindow::zoneAt(const QSize &size, const QPoint &pos)
{
    const int w = size.width(), h = size.height(), x = pos.x(), y = pos.y();
    // In a window of 1000 x 700, (5, 5) is TopLeft, (995, 350) is Right and (500, 350) is None.
    // Positions left of or above the window still count as border, those past the right or bottom
    // edge do not.
    const bool left = x <= Border;
    const bool right = x >= w - Border && x <= w;
    const bool top = y <= Border;
    const bool bottom = y >= h - Border && y <= h;
    const bool middleX = x >= Border + 1 && x < w - Border;
    const bool middleY = y >= Border + 1 && y < h - Border;
    if (left && top)
        return TopLeft;
    if (bottom && left)
        return BottomLeft;
    if (right && top)
        return TopRight;
    if (right && bottom)
        return BottomRight;
    if (left && middleY)
        return Left;
    if (right && middleY)
        return Right;
    if (middleX && top)
        return Top;
    if (middleX && bottom)
        return Bottom;
    return None;
}

// A maximised window has no zones, so its edges neither change the cursor nor resize it.
MainWindow::DirectionRoles MainWindow::PointValid(int x, int y) const
{
    return isMaximized() ? None : zoneAt(size(), QPoint(x, y));
}

void MainWindow::SetCursorStyle(DirectionRoles direction)
{
    switch (direction) {
    case Top:
    case Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case Left:
    case Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case TopLeft:
    case BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case TopRight:
    case BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    // Covers None too, which brings the arrow back when the pointer leaves the border.
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

QRect MainWindow::resizedGeometry(
    const QRect &geometry, DirectionRoles zone, const QPoint &delta, const QSize &minimum, const QSize &maximum)
{
    const bool top = zone == Top || zone == TopLeft || zone == TopRight;
    const bool bottom = zone == Bottom || zone == BottomLeft || zone == BottomRight;
    const bool left = zone == Left || zone == TopLeft || zone == BottomLeft;
    const bool right = zone == Right || zone == TopRight || zone == BottomRight;
    QRect result = geometry;
    // Height and width are tested separately, so a corner drag stopped by one limit still changes
    // the other dimension. A step past a limit is refused whole, not cut down to it.
    const auto heightFits = [&](int h) { return h >= minimum.height() && h <= maximum.height(); };
    const auto widthFits = [&](int w) { return w >= minimum.width() && w <= maximum.width(); };
    if (top && heightFits(geometry.height() - delta.y())) {
        const int height = geometry.height() - delta.y();
        // Dragging up by 20 gives a delta of -20: top 100 becomes 80 and height 700 becomes 720,
        // leaving the bottom edge in place.
        result.setTop(qMax(0, geometry.top() + delta.y()));
        result.setHeight(height);
    }
    if (bottom && heightFits(geometry.height() + delta.y()))
        result.setHeight(geometry.height() + delta.y());
    if (left && widthFits(geometry.width() - delta.x())) {
        // Unlike the top, the left edge may become negative, as it does on a screen to the left of
        // the primary one.
        result.setLeft(geometry.left() + delta.x());
        result.setWidth(geometry.width() - delta.x());
    }
    if (right && widthFits(geometry.width() + delta.x()))
        result.setWidth(geometry.width() + delta.x());
    return result;
}

void MainWindow::SetDrayMove(QMouseEvent *event, DirectionRoles direction)
{
    const QSize current = size();
    if (current.width() < minimumWidth() || current.width() > maximumWidth() || current.height() < minimumHeight()
        || current.height() > maximumHeight())
        return;
    // The delta is in global coordinates, since the window's own origin moves when its left or top
    // edge is dragged. Zone None returns the geometry unchanged, so a drag inside the body does
    // nothing.
    const QRect target
        = resizedGeometry(geometry(), direction, event->globalPos() - m_lastPos, minimumSize(), maximumSize());
    if (target != geometry())
        setGeometry(target);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastPos = event->globalPos();
        // The zone is the one found by the last move before the press. While this flag is set,
        // noteWidthChange() treats growth as the user's.
        m_held = true;
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    // The zone is looked up only with the button up; during a drag it stays fixed even if the
    // pointer leaves the border.
    if (!m_held) {
        m_zone = PointValid(event->pos().x(), event->pos().y());
        SetCursorStyle(m_zone);
        return;
    }
    SetDrayMove(event, m_zone);
    // Each event therefore applies only the step since the one before, matching the geometry
    // already changed.
    m_lastPos = event->globalPos();
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_held = false;
        m_zone = None;
    }
}

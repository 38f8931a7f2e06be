/*
 * Covers the primary screen with a darkened grab of it and lets the user drag out a rectangle,
 * move or resize it, draw into it and finish. The mouse handlers change the state and the points
 * and ask for an update; the paint then draws the selection, records where its eight handles lie
 * and places the two bars. m_selectionPicture is the result in the making: finished shapes and
 * text are merged into it, and it is what gets sent or saved. loadBackGroundPixmap() has to come
 * before the window is shown, and sending, saving and quitting all end in cancelScreenShot().
 */
#include "screenshotwidget.h"

#include "datamanager.h"
#include "eklog.h"
#include "screenshotcontroller.h"
#include "screenshotmenu.h"
#include "screenshotsubmenu.h"
#include "settingscontroller.h"
#include "windowcontroller.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTextEdit>
#include <QTextOption>
#include <QWindow>

namespace {

const QColor FrameColour(QStringLiteral("#199fff"));
// The bars never take the keyboard: Escape and Return go on reaching the capture after a click.
const Qt::WindowFlags BarFlags
    = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

} // namespace

ScreenShotWidget::ScreenShotWidget(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("screenShotWidget"));
    setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
    // The cursor follows the pointer over the handles, so moves without a button held have to
    // arrive too.
    setMouseTracking(true);
    m_font = QApplication::font();
    initFullScreenWidget();

    m_menu = new ScreenShotMenu(this);
    // The flags make the bar a window of its own, which is why setBtnLayoutGeometry() places it in
    // global coordinates.
    m_menu->setWindowFlags(BarFlags);
    m_subMenu = new ScreenShotSubMenu(this);
    m_subMenu->setWindowFlags(BarFlags);
    connect(m_menu, &ScreenShotMenu::sig_btnLineClicked, this, &ScreenShotWidget::slot_onBtnLineClicked);
    connect(m_menu, &ScreenShotMenu::sig_btnRectClicked, this, &ScreenShotWidget::slot_onBtnRectClicked);
    connect(m_menu, &ScreenShotMenu::sig_btnEllipseClicked, this, &ScreenShotWidget::slot_onBtnEllipseClicked);
    connect(m_menu, &ScreenShotMenu::sig_btnTextClicked, this, &ScreenShotWidget::slot_onBtnTextClicked);
    connect(m_menu, &ScreenShotMenu::sig_btnDrawClicked, this, &ScreenShotWidget::slot_onBtnDrawClicked);
    connect(m_menu, &ScreenShotMenu::sig_btnOkClicked, this, &ScreenShotWidget::slot_onSendPixmap);
    connect(m_menu, &ScreenShotMenu::sig_btnSaveClicked, this, &ScreenShotWidget::slot_onSavePixmap);
    connect(m_menu, &ScreenShotMenu::sig_btnCancelClicked, this, &ScreenShotWidget::slot_onCancelScreenShot);
    connect(m_subMenu, &ScreenShotSubMenu::sig_smallDotBtnClicked, this, &ScreenShotWidget::slot_onSmallDotBtnClicked);
    connect(m_subMenu, &ScreenShotSubMenu::sig_midDotBtnClicked, this, &ScreenShotWidget::slot_onMidDotBtnClicked);
    connect(m_subMenu, &ScreenShotSubMenu::sig_largeDotBtnClicked, this, &ScreenShotWidget::slot_onLargeDotBtnClicked);
    connect(m_subMenu, &ScreenShotSubMenu::selectColor, this, &ScreenShotWidget::slot_onSelectColor);

    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("shotTextEdit"));
    m_textEdit->setFixedSize(30, 30);
    m_textEdit->hide();
    connect(m_textEdit, &QTextEdit::textChanged, this, &ScreenShotWidget::slot_onTextEditChanged);
}

ScreenShotWidget::~ScreenShotWidget() = default;

ScreenShotWidget::State ScreenShotWidget::state() const
{
    return m_state;
}

QRect ScreenShotWidget::selectionRect() const
{
    return m_selectionRect;
}

QPixmap ScreenShotWidget::selectionPixmap() const
{
    return m_selectionPicture;
}

// ---- Start and end --------------------------------------------------------------------------

void ScreenShotWidget::initFullScreenWidget()
{
    // Back to the state before the first press. A null rectangle contains no point, so no handle
    // can be hit until draw8ControlPoint() fills them again. The rectangle and picture of the last
    // selection are left as they are.
    m_state = Idle;
    m_draggedHandle = None;
    for (QRect &handle : m_handles)
        handle = QRect();
    m_beginPoint = m_endPoint = m_moveBeginPoint = m_moveEndPoint = QPoint();
    setCursor(Qt::CrossCursor);
}

QPixmap ScreenShotWidget::getFullScreenPixmap()
{
    initFullScreenWidget();
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen with whatever is on it at that moment, so the grab
    // belongs before the capture window is shown. The picture is null when there is no screen.
    return screen ? screen->grabWindow(0) : QPixmap();
}

void ScreenShotWidget::loadBackGroundPixmap(const QPixmap &picture)
{
    m_background = picture;
    m_originX = m_originY = 0;
    // The capture covers the primary screen: its size in view coordinates.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the size comes from the picture: 3840 x 2160 pixels at a ratio of 2 make
    // 1920 x 1080 in view coordinates.
    const QSize reference = screen ? screen->geometry().size() : picture.size() / picture.devicePixelRatio();
    m_referenceWidth = reference.width();
    m_referenceHeight = reference.height();
    if (screen)
        setGeometry(screen->geometry());
    initFullScreenWidget();
    update();
}

void ScreenShotWidget::cancelScreenShot()
{
    initFullScreenWidget();
    update();
    m_menu->reset();
    m_menu->hide();
    m_subMenu->hide();
    // Has to be cleared here: m_menu->reset() unchecks the buttons without a signal, so
    // chooseTool() does not run.
    m_drawingMode = false;
    m_textBoxOpen = false;
    // Text still in the box is dropped. The slots that finish, save or quit call closeTextBox()
    // beforehand, which draws it into the picture.
    m_textEdit->clear();
    m_textEdit->hide();
    hide();
    QWidget *main = WindowController::getInstance()->getWidgetMainWindow();
    if (main && !main->isVisible()) {
        main->showNormal();
        main->activateWindow();
    }
}

// ---- Geometry -------------------------------------------------------------------------------

QRect ScreenShotWidget::rectOf(const QPoint &p, const QPoint &q)
{
    // Takes the two corners in any order: (50, 40) and (10, 20) give a rectangle at (10, 20), 40
    // wide and 20 high. The larger coordinate lies one past the last pixel, and two equal points
    // give an empty rectangle.
    return QRect(qMin(p.x(), q.x()), qMin(p.y(), q.y()), qAbs(q.x() - p.x()), qAbs(q.y() - p.y()));
}

void ScreenShotWidget::checkMoveEndPoint()
{
    // The selection keeps its size and stays inside the screen.
    const QRect r = rectOf(m_beginPoint, m_endPoint);
    const int dx = m_moveEndPoint.x() - m_moveBeginPoint.x();
    const int dy = m_moveEndPoint.y() - m_moveBeginPoint.y();
    // On a screen 1920 wide, a selection at x 100 that is 300 wide may shift by -100 to 1520, so a
    // drag by -150 counts as -100. The qMax keeps the upper bound from falling below the lower one
    // when the selection is wider than the screen, as qBound needs them in order.
    const int clampedX = qBound(-r.left(), dx, qMax(-r.left(), m_referenceWidth - r.left() - r.width()));
    const int clampedY = qBound(-r.top(), dy, qMax(-r.top(), m_referenceHeight - r.top() - r.height()));
    // The limited value is written back, so calling this again for the same drag changes nothing
    // more.
    m_moveEndPoint = m_moveBeginPoint + QPoint(clampedX, clampedY);
}

QRect ScreenShotWidget::movedRect()
{
    checkMoveEndPoint();
    const QPoint d = m_moveEndPoint - m_moveBeginPoint;
    return rectOf(m_beginPoint + d, m_endPoint + d);
}

QRect ScreenShotWidget::getMoveControlSelectedRect() const
{
    // Edges as coordinates past the last pixel, so an untouched edge keeps the size exactly.
    const QRect r = rectOf(m_beginPoint, m_endPoint);
    int left = r.left(), right = r.left() + r.width(), top = r.top(), bottom = r.top() + r.height();
    const QPoint m = m_moveEndPoint;
    switch (m_draggedHandle) {
    case TopLeft: left = m.x(); top = m.y(); break;
    case TopMiddle: top = m.y(); break;
    case TopRight: right = m.x(); top = m.y(); break;
    case RightMiddle: right = m.x(); break;
    case BottomRight: right = m.x(); bottom = m.y(); break;
    case BottomMiddle: bottom = m.y(); break;
    case BottomLeft: left = m.x(); bottom = m.y(); break;
    case LeftMiddle: left = m.x(); break;
    case None: break;
    }
    // A dragged edge may cross the opposite one, and rectOf() then swaps them: with left 100 and
    // right 400, dragging the right handle to 60 gives a rectangle from 60 to 100.
    return rectOf(QPoint(left, top), QPoint(right, bottom));
}

QRect ScreenShotWidget::getSelectedRect()
{
    // During a drag the begin and end points still describe the selection as it was at the press,
    // so the live rectangle is worked out from the drag. Not const, because movedRect() limits
    // m_moveEndPoint.
    if (m_state == Resizing)
        return getMoveControlSelectedRect();
    if (m_state == Moving)
        return movedRect();
    return rectOf(m_beginPoint, m_endPoint);
}

ScreenShotWidget::ControlPointEnum ScreenShotWidget::getMoveControlPointValue(const QPoint &point) const
{
    if (m_state == Idle || m_state == Selecting)
        return None;
    // Stored in paint order: top-left, top-right, bottom-left, bottom-right, top, bottom, left, right.
    static const QList<QPair<int, ControlPointEnum>> HitOrder { { 0, TopLeft }, { 4, TopMiddle }, { 1, TopRight },
        { 7, RightMiddle }, { 3, BottomRight }, { 5, BottomMiddle }, { 2, BottomLeft }, { 6, LeftMiddle } };
    // The first handle that contains the point wins, which matters for a small selection whose
    // handles overlap. The number is the index that draw8ControlPoint() stored the handle under;
    // the two orders must be changed together.
    for (const auto &handle : HitOrder)
        if (m_handles[handle.first].contains(point))
            return handle.second;
    return None;
}

void ScreenShotWidget::takeSelectionFromBackground(const QRect &rect)
{
    // Rectangle and picture are set together so that they always match. The picture is cut from
    // the plain grab, so it replaces one that already had shapes drawn into it.
    m_selectionRect = rect;
    m_selectionPicture = ScreenShotController::copyInDevicePixels(m_background, rect);
}

void ScreenShotWidget::keepFinishedSelection()
{
    m_beginPoint = m_selectionRect.topLeft();
    // QRect::bottomRight() would lose a pixel. For a selection at (10, 10) of 100 x 50 the end
    // point is (110, 60), from which rectOf() gives 100 x 50 again, while (109, 59) would give 99
    // x 49.
    m_endPoint = m_selectionRect.topLeft() + QPoint(m_selectionRect.width(), m_selectionRect.height());
    m_moveBeginPoint = m_moveEndPoint = QPoint();
}

// ---- Painting -------------------------------------------------------------------------------

void ScreenShotWidget::paintEvent(QPaintEvent *)
{
    // One painter is shared by the drawing helpers and is active between here and end(). Helpers
    // that also run from mouse handlers or slots check isActive() first.
    m_painter.begin(this);
    m_painter.setPen(QPen(FrameColour, 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    m_painter.drawPixmap(m_originX, m_originY, m_background);
    // The whole grab is darkened first; the selection's picture goes on top undarkened and so
    // stands out.
    m_painter.fillRect(QRect(m_originX, m_originY, m_referenceWidth, m_referenceHeight), QColor(0, 0, 0, 100));
    switch (m_state) {
    case Idle:
        drawTipsText();
        break;
    case Selecting:
        // While a drag goes on, the picture is cut out again at each paint, before drawSelection()
        // uses it. The settled states leave it alone, since it may hold drawn shapes.
        takeSelectionFromBackground(rectOf(m_beginPoint, m_endPoint));
        drawSelection();
        break;
    case Selected:
        drawSelection();
        break;
    case Moving:
        takeSelectionFromBackground(movedRect());
        drawSelection();
        break;
    case Resizing:
        takeSelectionFromBackground(getMoveControlSelectedRect());
        drawSelection();
        break;
    case Moved:
    case Resized:
        drawSelection();
        break;
    case Drawing:
        paintSomeThing();
        break;
    case Drawn:
        drawSelection();
        break;
    }
    drawXYWHInfo();
    // The bars are shown, hidden and placed from here, so a change of state or selection needs an
    // update() for them to follow.
    setBtnLayoutGeometry();
    m_painter.end();
}

void ScreenShotWidget::drawSelection()
{
    if (!m_painter.isActive())
        return;
    m_painter.setPen(QPen(FrameColour, 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    m_painter.drawRect(m_selectionRect);
    // An empty selection has no picture. Otherwise the picture covers the inner half of the frame,
    // and the outer half stays visible.
    if (m_selectionRect.width() > 0 && m_selectionRect.height() > 0)
        m_painter.drawPixmap(m_selectionRect.topLeft(), m_selectionPicture);
    draw8ControlPoint(m_selectionRect);
}

void ScreenShotWidget::drawTipsText()
{
    const QRect tips((m_referenceWidth - m_tipsWidth) / 2, (m_referenceHeight - m_tipsHeight) / 2, m_tipsWidth, m_tipsHeight);
    m_painter.fillRect(tips, QColor(100, 100, 100, 100));
    m_painter.setPen(Qt::white);
    m_painter.drawText(tips, Qt::AlignCenter, tr("温馨提示\n鼠标拖动进行截屏;\nESC退出;"));
}

void ScreenShotWidget::drawXYWHInfo()
{
    static const QList<State> Shown { Selecting, Selected, Moving, Moved, Resizing, Resized };
    if (!Shown.contains(m_state))
        return;
    const QRect &s = m_selectionRect;
    // The box sits 50 above the selection if there is room, else it starts at the selection's top
    // edge: top 300 puts it at 250, top 30 leaves it at 30.
    const QRect info(s.left() + 5, s.top() > 50 ? s.top() - 50 : s.top(), m_infoWidth, m_infoHeight);
    m_painter.fillRect(info, QColor(239, 234, 228, 200));
    m_painter.setPen(Qt::black);
    m_painter.drawText(info, Qt::AlignLeft | Qt::AlignVCenter,
        tr(" 坐标信息\n x:%1 y:%2\n w:%3 h:%4")
            .arg(s.left(), 4, 10, QLatin1Char(' '))
            .arg(s.top(), 4, 10, QLatin1Char(' '))
            .arg(s.width(), 4, 10, QLatin1Char(' '))
            .arg(s.height(), 4, 10, QLatin1Char(' ')));
}

void ScreenShotWidget::draw8ControlPoint(const QRect &r)
{
    const int mx = (r.left() + r.right()) / 2;
    const int my = (r.top() + r.bottom()) / 2;
    const QPoint centres[8] = { { r.left(), r.top() }, { r.right(), r.top() }, { r.left(), r.bottom() },
        { r.right(), r.bottom() }, { mx, r.top() }, { mx, r.bottom() }, { r.left(), my }, { r.right(), my } };
    for (int i = 0; i < 8; ++i) {
        // Both corners are inside a QRect, so a centre at 100 covers 98 to 103, a square of 6
        // pixels. The rectangles are stored as well as painted: the mouse handlers test the
        // pointer against those of the latest call.
        m_handles[i] = QRect(QPoint(centres[i].x() - 2, centres[i].y() - 2), QPoint(centres[i].x() + 3, centres[i].y() + 3));
        if (m_painter.isActive())
            m_painter.fillRect(m_handles[i], FrameColour);
    }
}

void ScreenShotWidget::paintSomeThing()
{
    setCursor(Qt::CrossCursor);
    setMouseTracking(false);
    drawSelection();
    // The shape goes onto a fresh copy each time, so a line or rectangle being dragged replaces
    // its previous preview. It becomes permanent once the canvas is copied back to
    // m_selectionPicture.
    m_canvas = m_selectionPicture;
    QPainter canvas(&m_canvas);
    // From view coordinates to the selection's own: a start at (150, 120) in a selection at (100,
    // 100) becomes (50, 20).
    const QPoint s = m_shapeStart - m_selectionRect.topLeft();
    const QPoint c = m_shapeCurrent - m_selectionRect.topLeft();
    m_pen.setColor(m_colour);
    canvas.setPen(m_pen);
    switch (m_tool) {
    case Line:
        canvas.drawLine(s, c);
        break;
    case Rectangle:
        canvas.drawRect(rectOf(s, c));
        break;
    case Ellipse:
        canvas.drawEllipse(rectOf(s, c));
        break;
    case FreePen:
        canvas.drawLine(s, c);
        // The pen keeps each stretch at once and starts the next one where it ended, so the stroke
        // adds up over the paints.
        m_shapeStart = m_shapeCurrent;
        m_selectionPicture = m_canvas;
        break;
    case Text:
        if (m_textBoxOpen) {
            m_textEdit->move(m_shapeStart);
            // It grows up to the selection's right and bottom edges.
            m_textEdit->setMaximumSize(qMax(30, m_selectionRect.right() - m_shapeStart.x()),
                qMax(30, m_selectionRect.bottom() - m_shapeStart.y()));
            m_textEdit->setFocus(Qt::OtherFocusReason);
            m_textEdit->setTextColor(m_colour);
            m_textEdit->setCurrentFont(m_font);
            m_textEdit->show();
        } else {
            QTextOption option(Qt::AlignLeft | Qt::AlignTop);
            option.setWrapMode(QTextOption::WrapAnywhere);
            canvas.setFont(m_font);
            // Uses the box's size and text, so it has to come before clear(): that call reaches
            // slot_onTextEditChanged(), which shrinks the box to 30 x 30.
            canvas.drawText(QRectF(QRect(s + QPoint(2, 2), m_textEdit->size())), m_textEdit->toPlainText(), option);
            m_textEdit->hide();
            m_textEdit->clear();
            m_selectionPicture = m_canvas;
        }
        break;
    default:
        break;
    }
    canvas.end();
    // Outside a paint there is nothing to show the canvas on; the callers ask for an update()
    // instead.
    if (m_painter.isActive())
        m_painter.drawPixmap(m_selectionRect.topLeft(), m_canvas);
}

bool ScreenShotWidget::barsAbove() const
{
    const int needed = m_menu->height() + (m_drawingMode ? m_subMenu->height() + 4 : 2);
    // True when the bars do not fit below the selection but do fit above it. The needed height and
    // both tests repeat those in setBtnLayoutGeometry() and must stay in step with them.
    return !(m_selectionRect.bottom() + needed < m_referenceHeight) && needed <= m_selectionRect.top();
}

void ScreenShotWidget::setBtnLayoutGeometry()
{
    switch (m_state) {
    case Idle:
    case Selecting:
    case Moving:
    case Resizing:
        m_menu->hide();
        m_subMenu->hide();
        return;
    case Drawing:
        // The selection does not change while a shape is drawn, so the bars stay where they are.
        m_menu->show();
        if (m_drawingMode)
            m_subMenu->show();
        return;
    default:
        break;
    }
    const QRect &s = m_selectionRect;
    // With bars 26 and 38 high, a tool on needs 26 + 38 + 4 = 68. On a screen 1080 high, a
    // selection from 300 to 1020 has no room below (1088), so the tool bar goes to 300 - 26 - 2 =
    // 272 and the size bar to 272 - 38 - 2 = 232. When neither side has room, the bars lie inside
    // the selection, from its top edge down.
    const int needed = m_menu->height() + (m_drawingMode ? m_subMenu->height() + 4 : 2);
    int top = s.top() + 2;
    if (s.bottom() + needed < m_referenceHeight)
        top = s.bottom() + 2;
    else if (needed <= s.top())
        top = s.top() - m_menu->height() - 2;
    const int left = s.right() - m_menu->width();
    m_menu->move(mapToGlobal(QPoint(left, top)));
    m_menu->show();
    if (!m_drawingMode) {
        m_subMenu->hide();
        return;
    }
    const int subTop = barsAbove() ? top - m_subMenu->height() - 2 : top + m_menu->height() + 2;
    m_subMenu->move(mapToGlobal(QPoint(left, subTop)));
    m_subMenu->show();
}

// ---- Mouse and keys -------------------------------------------------------------------------

void ScreenShotWidget::updateMoveControlMouseShape(ControlPointEnum point)
{
    switch (point) {
    case TopMiddle:
    case BottomMiddle: setCursor(Qt::SizeVerCursor); break;
    case LeftMiddle:
    case RightMiddle: setCursor(Qt::SizeHorCursor); break;
    case TopRight:
    case BottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    case TopLeft:
    case BottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case None: setCursor(Qt::ArrowCursor); break;
    }
}

void ScreenShotWidget::updateMouseShape(const QPoint &point)
{
    switch (m_state) {
    case Idle:
    case Selecting: setCursor(Qt::ArrowCursor); break;
    case Moving: setCursor(Qt::SizeAllCursor); break;
    case Resizing: updateMoveControlMouseShape(m_draggedHandle); break;
    case Drawing: setCursor(Qt::CrossCursor); break;
    default:
        // The inside of the selection is tested first, so a resize cursor appears on the part of a
        // handle that sticks out of it.
        if (getSelectedRect().contains(point))
            setCursor(m_drawingMode ? Qt::CrossCursor : Qt::SizeAllCursor);
        else
            updateMoveControlMouseShape(getMoveControlPointValue(point));
        break;
    }
}

void ScreenShotWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->pos();
    if (event->button() == Qt::LeftButton) {
        if (m_state == Idle) {
            m_state = Selecting;
            m_beginPoint = m_endPoint = at;
            return;
        }
        const ControlPointEnum handle = getMoveControlPointValue(at);
        // Handles straddle the selection's edge, so a press on one can lie inside the selection
        // too. It is kept out here and resizes further down, even with a tool on.
        if (hasSettledSelection() && getSelectedRect().contains(at) && handle == None) {
            if (m_drawingMode) {
                m_state = Drawing;
                if (m_tool == Text) {
                    // Text takes two presses: the first opens the box at the pointer, the second
                    // closes it. The second must not move the start point, since the text is drawn
                    // where the box was opened.
                    if (!m_textBoxOpen)
                        m_shapeStart = m_shapeCurrent = at;
                    m_textBoxOpen = !m_textBoxOpen;
                    update();
                } else {
                    m_shapeStart = m_shapeCurrent = at;
                }
            } else {
                m_state = Moving;
                m_moveBeginPoint = m_moveEndPoint = at;
            }
            return;
        }
        if (handle != None && m_state != Idle && m_state != Selecting) {
            m_state = Resizing;
            m_draggedHandle = handle;
            m_moveBeginPoint = m_moveEndPoint = at;
            return;
        }
    }
    // Reached by a press that starts nothing, such as one outside the selection or with another
    // button: it finishes the open text.
    if (m_tool == Text && m_textBoxOpen)
        closeTextBox();
}

void ScreenShotWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->pos();
    switch (m_state) {
    case Selecting:
        m_endPoint = at;
        update();
        break;
    case Moving:
    case Resizing:
        m_moveEndPoint = at;
        update();
        break;
    case Drawing:
        m_shapeCurrent = at;
        update();
        break;
    default:
        break;
    }
    updateMouseShape(at);
    // paintSomeThing() turns tracking off while a shape is drawn; a move event turns it on again.
    setMouseTracking(true);
}

// The released selection and its picture are kept at once, so that a finish coming before the
// next paint sends what the user released.
void ScreenShotWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->pos();
    switch (m_state) {
    case Selecting:
        if (at == m_beginPoint) {
            // A click without a drag selects nothing: the capture starts over.
            initFullScreenWidget();
            m_selectionRect = QRect();
        } else {
            m_state = Selected;
            m_endPoint = at;
            takeSelectionFromBackground(rectOf(m_beginPoint, m_endPoint));
        }
        update();
        break;
    case Moving:
        m_state = Moved;
        m_moveEndPoint = at;
        // A click without a drag takes no new picture, so shapes already drawn stay in it.
        if (at != m_moveBeginPoint) {
            takeSelectionFromBackground(movedRect());
            update();
        }
        keepFinishedSelection();
        break;
    case Resizing:
        m_state = Resized;
        m_moveEndPoint = at;
        // The order matters: keepFinishedSelection() takes over m_selectionRect as the new begin
        // and end points and clears the drag points that this call still reads.
        takeSelectionFromBackground(getMoveControlSelectedRect());
        keepFinishedSelection();
        update();
        break;
    case Drawing:
        m_state = Drawn;
        m_shapeCurrent = at;
        // No paint is running here, so this draws the final shape into m_canvas alone. The next
        // line makes it part of the picture, and a later shape is drawn on top of it.
        paintSomeThing();
        m_selectionPicture = m_canvas;
        update();
        break;
    default:
        break;
    }
}

// With a selection made, a double click inside it (no drawing tool on) finishes as "完成" does;
// any other double click acts as a second press.
void ScreenShotWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of the pair has already started and ended a move on the spot, which leaves
    // the state at Moved, so the selection counts as settled.
    if (event->button() == Qt::LeftButton && !m_drawingMode && hasSettledSelection()
        && getSelectedRect().contains(event->pos())) {
        slot_onSendPixmap();
        return;
    }
    mousePressEvent(event);
}

// Escape quits; Return or Enter finishes a made selection as "完成" does.
void ScreenShotWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        cancelScreenShot();
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && hasSettledSelection())
        slot_onSendPixmap();
}

bool ScreenShotWidget::hasSettledSelection() const
{
    // The states with a selection made and no drag under way. A new drag, the Return key and the
    // double click depend on this.
    return m_state == Selected || m_state == Moved || m_state == Resized || m_state == Drawn;
}

// ---- Tools ----------------------------------------------------------------------------------

void ScreenShotWidget::closeTextBox()
{
    if (m_tool != Text || !m_textBoxOpen)
        return;
    // Must be false before the call: paintSomeThing() then draws the typed text into the picture
    // and hides the box, instead of placing the box again.
    m_textBoxOpen = false;
    paintSomeThing();
    update();
}

void ScreenShotWidget::chooseTool(Tool tool, bool on)
{
    if (on) {
        // Comes before m_tool changes, because closeTextBox() does nothing unless the tool is
        // still Text. Switching from text to line thus keeps what was typed.
        closeTextBox();
        m_tool = tool;
        m_drawingMode = true;
        m_subMenu->show();
    } else {
        if (m_tool == Text) {
            closeTextBox();
            m_textEdit->hide();
        }
        m_tool = NoTool;
        m_drawingMode = false;
        m_subMenu->hide();
    }
    // The paint that follows moves the bars, whose needed height has changed with the size bar.
    update();
}

void ScreenShotWidget::slot_onBtnLineClicked(bool bCheck) { chooseTool(Line, bCheck); }
void ScreenShotWidget::slot_onBtnRectClicked(bool bCheck) { chooseTool(Rectangle, bCheck); }
void ScreenShotWidget::slot_onBtnEllipseClicked(bool bCheck) { chooseTool(Ellipse, bCheck); }
void ScreenShotWidget::slot_onBtnTextClicked(bool bCheck) { chooseTool(Text, bCheck); }
void ScreenShotWidget::slot_onBtnDrawClicked(bool bCheck) { chooseTool(FreePen, bCheck); }

void ScreenShotWidget::setPenAndFontSize(int fontPixels, int penWidth)
{
    // Text typed so far is drawn in the old size before the font changes.
    closeTextBox();
    m_font.setPixelSize(fontPixels);
    m_pen.setWidth(penWidth);
}

void ScreenShotWidget::slot_onSmallDotBtnClicked() { setPenAndFontSize(11, 1); }
void ScreenShotWidget::slot_onMidDotBtnClicked() { setPenAndFontSize(30, 3); }
void ScreenShotWidget::slot_onLargeDotBtnClicked() { setPenAndFontSize(50, 5); }

void ScreenShotWidget::slot_onSelectColor(QColor color)
{
    // Read by the next paintSomeThing(), so text in a box still open is drawn in the colour picked
    // last.
    m_colour = color;
}

void ScreenShotWidget::slot_onTextEditChanged()
{
    const QString text = m_textEdit->toPlainText();
    if (text.isEmpty()) {
        m_textEdit->setFixedSize(30, 30);
        return;
    }
    // Leaves 30 pixels beyond the text, up to the limit set when the box was placed: text 100 wide
    // asks for 130, but gets 90 where 90 is the maximum.
    const int width = qMin(QFontMetrics(m_font).horizontalAdvance(text) + 30, m_textEdit->maximumWidth());
    m_textEdit->setMinimumSize(30, 30);
    // The width goes first, so that the document wraps its lines to it before the next line reads
    // the height.
    m_textEdit->resize(width, m_textEdit->height());
    m_textEdit->resize(width, int(m_textEdit->document()->size().height()) + 2 * m_textEdit->frameWidth());
}

// ---- Finish ---------------------------------------------------------------------------------

void ScreenShotWidget::slot_onSendPixmap()
{
    // Text still being typed has to be in the picture before it is copied and written.
    closeTextBox();
    // The clipboard gets the picture first, so it is there even when the file cannot be written.
    QApplication::clipboard()->setPixmap(m_selectionPicture);
    const QString path = ScreenShotController::uniqueCapturePath(DataManager::getInstance()->getTempDir(), QStringLiteral("EK"));
    // Only a written picture can be sent.
    if (m_selectionPicture.save(path))
        emit finishScreenShot(QUrl::fromLocalFile(path));
    else
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("screen capture not written: ") + path);
    cancelScreenShot();
}

void ScreenShotWidget::slot_onSavePixmap()
{
    closeTextBox();
    QApplication::clipboard()->setPixmap(m_selectionPicture);
    const QString stored = SettingsController::getInstance()
                               ->getValue(QStringLiteral("uploadpath"), QStringLiteral("filetranspath"), QString())
                               .toString();
    // The setting holds a URL, not a path, so it is converted; with none stored the dialog opens
    // in the current directory.
    const QString folder = stored.isEmpty() ? QDir::currentPath() : QDir::toNativeSeparators(QUrl(stored).toLocalFile());
    const QString name = QStringLiteral("EK截图%1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    const QString chosen
        = QFileDialog::getSaveFileName(this, tr("保存图片"), folder + QDir::separator() + name, tr("Images (*.jpg *.png *.bmp)"));
    // An empty name means the dialog was cancelled: nothing is written, but the capture ends all
    // the same and the picture stays on the clipboard.
    if (!chosen.isEmpty() && !m_selectionPicture.save(chosen))
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("screen capture not saved: ") + chosen);
    cancelScreenShot();
}

void ScreenShotWidget::slot_onCancelScreenShot()
{
    closeTextBox();
    cancelScreenShot();
}

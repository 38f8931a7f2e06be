#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

class QTextEdit;
class ScreenShotMenu;
class ScreenShotSubMenu;

// The screen-capture tool of the widget interface: a frozen, darkened picture of the screen on
// which the user drags out a selection, moves it, resizes it by eight handles, marks it up with
// lines, rectangles, ellipses, free strokes and text, then sends, saves or discards it.
class ScreenShotWidget : public QWidget
{
    Q_OBJECT

public:
    enum State { Idle, Selecting, Selected, Moving, Moved, Resizing, Resized, Drawing, Drawn };
    enum ControlPointEnum { None = 0, TopLeft, TopMiddle, TopRight, RightMiddle, BottomRight, BottomMiddle, BottomLeft,
        LeftMiddle };
    enum Tool { Line = 0, Rectangle = 1, Ellipse = 2, FreePen = 3, Text = 4, NoTool = 5 };

    explicit ScreenShotWidget(QWidget *parent = nullptr);
    ~ScreenShotWidget() override;

    // Resets the tool and grabs the primary screen (call while the tool is hidden).
    QPixmap getFullScreenPixmap();
    void loadBackGroundPixmap(const QPixmap &picture);

    State state() const;
    QRect selectionRect() const;
    // The selected part with its mark-up: what is sent and saved.
    QPixmap selectionPixmap() const;

signals:
    void finishScreenShot(QUrl picurl);

public slots:
    void slot_onBtnLineClicked(bool bCheck);
    void slot_onBtnRectClicked(bool bCheck);
    void slot_onBtnEllipseClicked(bool bCheck);
    void slot_onBtnTextClicked(bool bCheck);
    void slot_onBtnDrawClicked(bool bCheck);
    void slot_onSendPixmap();
    void slot_onSavePixmap();
    void slot_onCancelScreenShot();
    void slot_onSmallDotBtnClicked();
    void slot_onMidDotBtnClicked();
    void slot_onLargeDotBtnClicked();
    void slot_onSelectColor(QColor color);
    void slot_onTextEditChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void initFullScreenWidget();
    void cancelScreenShot();
    void paintSomeThing();
    void setBtnLayoutGeometry();
    void drawTipsText();
    void drawXYWHInfo();
    void draw8ControlPoint(const QRect &rect);
    void drawSelection();
    QRect getSelectedRect();
    QRect getMoveControlSelectedRect() const;
    QRect movedRect();
    void checkMoveEndPoint();
    ControlPointEnum getMoveControlPointValue(const QPoint &point) const;
    void updateMouseShape(const QPoint &point);
    void updateMoveControlMouseShape(ControlPointEnum point);
    void takeSelectionFromBackground(const QRect &rect);
    void keepFinishedSelection();
    void chooseTool(Tool tool, bool on);
    void closeTextBox();
    void setPenAndFontSize(int fontPixels, int penWidth);
    bool barsAbove() const;
    // A selection has been made and no drag or drawing is under way.
    bool hasSettledSelection() const;

    static QRect rectOf(const QPoint &p, const QPoint &q);

    QRect m_handles[8];
    QPainter m_painter;
    QPoint m_beginPoint;
    QPoint m_endPoint;
    QPoint m_moveBeginPoint;
    QPoint m_moveEndPoint;
    QRect m_selectionRect;
    QPixmap m_background;
    QPixmap m_selectionPicture;
    State m_state = Idle;
    ControlPointEnum m_draggedHandle = None;
    int m_referenceWidth = 0;
    int m_referenceHeight = 0;
    int m_originX = 0;
    int m_originY = 0;
    int m_tipsWidth = 300;
    int m_tipsHeight = 100;
    int m_infoWidth = 100;
    int m_infoHeight = 50;
    ScreenShotMenu *m_menu = nullptr;
    ScreenShotSubMenu *m_subMenu = nullptr;
    int m_tool = NoTool;
    bool m_drawingMode = false;
    bool m_textBoxOpen = false;
    QPen m_pen;
    QColor m_colour = QColor(QStringLiteral("#fb3838"));
    QFont m_font;
    QPoint m_shapeStart;
    QPoint m_shapeCurrent;
    QPixmap m_canvas;
    QTextEdit *m_textEdit = nullptr;
};

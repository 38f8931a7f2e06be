/*
 * Builds the capture's tool bar and turns its button presses into signals. A press on a drawing
 * tool goes through a slot that settles the check marks first and then reports the tool's new
 * state; save, quit and finish are passed on as they are. The bar's size is fixed from its
 * contents, once at the end of the constructor and again whenever the style changes.
 */
#include "screenshotmenu.h"

#include "rectimagebutton.h"

#include <QHBoxLayout>
#include <QLayout>

namespace {
const QSize MenuLeastSize(225, 26);
} // namespace

ScreenShotMenu::ScreenShotMenu(QWidget *parent)
    : QToolBar(parent)
{
    // A floating strip: no handle, no margins, so every button fits the fixed width.
    setMovable(false);
    setContentsMargins(0, 0, 0, 0);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    m_line = addButton("shotLineButton", "line.png", tr("直线"));
    m_rect = addButton("shotRectButton", "rect.png", tr("矩形工具"));
    m_ellipse = addButton("shotEllipseButton", "ellipse.png", tr("椭圆工具"));
    m_text = addButton("shotTextButton", "text.png", tr("文字工具"));
    m_pen = addButton("shotPenButton", "pen.png", tr("画刷工具"));
    m_ok = addButton("shotOkButton", "ok.png", tr("完成截图"));
    m_save = addButton("shotSaveButton", "saveas.png", tr("保存 Ctrl+S"));
    m_cancel = addButton("shotCancelButton", "close.png", tr("退出截图"));
    connect(m_line, &QPushButton::clicked, this, &ScreenShotMenu::slot_onBtnLineClicked);
    connect(m_rect, &QPushButton::clicked, this, &ScreenShotMenu::slot_onBtnRectClicked);
    connect(m_ellipse, &QPushButton::clicked, this, &ScreenShotMenu::slot_onBtnEllipseClicked);
    connect(m_text, &QPushButton::clicked, this, &ScreenShotMenu::slot_onBtnTextClicked);
    connect(m_pen, &QPushButton::clicked, this, &ScreenShotMenu::slot_onBtnDrawClicked);
    connect(m_ok, &QPushButton::clicked, this, &ScreenShotMenu::sig_btnOkClicked);
    connect(m_save, &QPushButton::clicked, this, &ScreenShotMenu::sig_btnSaveClicked);
    connect(m_cancel, &QPushButton::clicked, this, &ScreenShotMenu::sig_btnCancelClicked);

    // Each group becomes one widget of the tool bar, with its own spacing and margins.
    auto group = [this](const QList<RectImageButton *> &buttons) {
        auto *widget = new QWidget(this);
        auto *row = new QHBoxLayout(widget);
        row->setSpacing(2);
        row->setContentsMargins(2, 2, 2, 2);
        for (RectImageButton *button : buttons)
            row->addWidget(button);
        return widget;
    };
    addWidget(group({ m_line, m_ellipse, m_rect, m_pen, m_text }));
    addSeparator();
    addWidget(group({ m_save, m_cancel, m_ok }));
    // The style has to be applied before the size is measured, or the size hint would not be that
    // of the style in force.
    ensurePolished();
    fitToContents(this, MenuLeastSize);
}

void ScreenShotMenu::fitToContents(QToolBar *bar, const QSize &least)
{
    // Drops the cached size hint, which may date from an earlier style or fewer buttons.
    bar->layout()->invalidate();
    // Width and height are compared separately: a least size of 225 x 26 and a hint of 240 x 24
    // give 240 x 26.
    bar->setFixedSize(least.expandedTo(bar->layout()->sizeHint()));
}

void ScreenShotMenu::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        fitToContents(this, MenuLeastSize);
}

ScreenShotMenu::~ScreenShotMenu() = default;

RectImageButton *ScreenShotMenu::addButton(const char *name, const char *picture, const QString &toolTip)
{
    auto *button = new RectImageButton(QStringLiteral(":/widget/screenshot/images/") + QLatin1String(picture), toolTip, this);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    return button;
}

void ScreenShotMenu::reset()
{
    for (RectImageButton *button : { m_line, m_rect, m_ellipse, m_text, m_pen, m_ok, m_save, m_cancel })
        button->setChecked(false);
}

bool ScreenShotMenu::toggle(RectImageButton *tool)
{
    // setChecked() does not emit clicked(), so changing the marks here does not run the slots
    // again.
    if (tool->isChecked()) {
        tool->setChecked(false);
        return false;
    }
    reset();
    tool->setChecked(true);
    return true;
}

// The mark is settled before the signal goes out. Going from line to rectangle emits
// sig_btnRectClicked(true) alone; no false is sent for the line, so the receiver must let a new
// tool replace the old one.
void ScreenShotMenu::slot_onBtnLineClicked() { emit sig_btnLineClicked(toggle(m_line)); }
void ScreenShotMenu::slot_onBtnRectClicked() { emit sig_btnRectClicked(toggle(m_rect)); }
void ScreenShotMenu::slot_onBtnEllipseClicked() { emit sig_btnEllipseClicked(toggle(m_ellipse)); }
void ScreenShotMenu::slot_onBtnTextClicked() { emit sig_btnTextClicked(toggle(m_text)); }
void ScreenShotMenu::slot_onBtnDrawClicked() { emit sig_btnDrawClicked(toggle(m_pen)); }

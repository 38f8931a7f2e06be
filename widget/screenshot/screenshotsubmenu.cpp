/*
 * Builds the bar with the three pen sizes and the colour picker. A size press moves the check mark
 * and then emits that size's signal, while a picked colour is passed straight on from the picker.
 * As with the tool bar, the size is fixed from the contents and measured again after a style
 * change.
 */
#include "screenshotsubmenu.h"

#include "colorwidget.h"
#include "rectimagebutton.h"
#include "screenshotmenu.h"

#include <QEvent>
#include <QLayout>

namespace {
const QSize SubMenuLeastSize(225, 38);
} // namespace

ScreenShotSubMenu::ScreenShotSubMenu(QWidget *parent)
    : QToolBar(parent)
{
    // A floating strip: no handle, no margins.
    setMovable(false);
    setContentsMargins(0, 0, 0, 0);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    m_small = addSize("shotSmallButton", "mindot.png");
    m_middle = addSize("shotMiddleButton", "middot.png");
    m_large = addSize("shotLargeButton", "maxdot.png");
    // Sets the mark only: no signal tells a listener about this first choice.
    m_small->setChecked(true);
    connect(m_small, &QPushButton::clicked, this, &ScreenShotSubMenu::slot_onSmallDotBtnClicked);
    connect(m_middle, &QPushButton::clicked, this, &ScreenShotSubMenu::slot_onMidDotBtnClicked);
    connect(m_large, &QPushButton::clicked, this, &ScreenShotSubMenu::slot_onLargeDotBtnClicked);
    m_colours = new ColorWidget(this);
    connect(m_colours, &ColorWidget::selectColor, this, &ScreenShotSubMenu::selectColor);
    addWidget(m_small);
    addWidget(m_middle);
    addWidget(m_large);
    addSeparator();
    addWidget(m_colours);
    ensurePolished();
    ScreenShotMenu::fitToContents(this, SubMenuLeastSize);
}

void ScreenShotSubMenu::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    // The base class has handled the new style by now, so the contents are measured with it.
    if (event->type() == QEvent::StyleChange)
        ScreenShotMenu::fitToContents(this, SubMenuLeastSize);
}

ScreenShotSubMenu::~ScreenShotSubMenu() = default;

RectImageButton *ScreenShotSubMenu::addSize(const char *name, const char *picture)
{
    auto *button = new RectImageButton(QStringLiteral(":/widget/screenshot/images/") + QLatin1String(picture), QString(), this);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    return button;
}

void ScreenShotSubMenu::check(RectImageButton *size)
{
    // Works like a radio group: a press on the size already checked leaves it checked, and its
    // slot emits the signal again.
    for (RectImageButton *button : { m_small, m_middle, m_large })
        button->setChecked(button == size);
}

void ScreenShotSubMenu::slot_onSmallDotBtnClicked()
{
    check(m_small);
    emit sig_smallDotBtnClicked();
}

void ScreenShotSubMenu::slot_onMidDotBtnClicked()
{
    check(m_middle);
    emit sig_midDotBtnClicked();
}

void ScreenShotSubMenu::slot_onLargeDotBtnClicked()
{
    check(m_large);
    emit sig_largeDotBtnClicked();
}

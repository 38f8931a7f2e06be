/*
 * Stacks three child panels on a skin-coloured column and passes signals and settings between them
 * and the owner. initUI creates and connects the children; before it, setUserInfo and
 * setCurrentTab do nothing and currentTab returns 0. The window palette holds the current skin:
 * setSkin writes it and useDarkStyle reads it back to colour the tabs.
 */
#include "leftmaincontrol.h"

#include "maincommonbuttons.h"
#include "mainselecttab.h"
#include "mainuserinfo.h"
#include "settingscontroller.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
const char *const DefaultSkin = "#0067b8";
} // namespace

LeftMainControl::LeftMainControl(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("leftMainControl"));
    setFixedWidth(80);
    // Needed for the palette's Window colour, set by setSkin, to be painted.
    setAutoFillBackground(true);
    m_skinColor = QColor(SettingsController::getInstance()->skinColour());
    setSkin(m_skinColor);
}

LeftMainControl::~LeftMainControl() = default;

void LeftMainControl::setSkin(const QColor &colour)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
}

bool LeftMainControl::initUI()
{
    if (m_userInfo)
        return false;
    m_userInfo = new MainUserInfo(this);
    if (!m_userInfo->initUI())
        return false;
    connect(m_userInfo, &MainUserInfo::sig_orgLabClicked, this, &LeftMainControl::sigShowOrgInfo);

    m_selectTab = new MainSelectTab(this);
    if (!m_selectTab->initUI())
        return false;
    connect(m_selectTab, &MainSelectTab::sigSelectTab, this, &LeftMainControl::sigSelectTab);
    connect(this, &LeftMainControl::sigUnreadMessage, m_selectTab, &MainSelectTab::onUnreadMessage);

    m_commonButtons = new MainCommonButtons(this);
    if (!m_commonButtons->initUI())
        return false;
    // Dark in every case: the skins offered are all dark enough for white text.
    isDarkBackGround(m_skinColor);
    useDarkStyle();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_userInfo, 0, Qt::AlignTop);
    layout->addWidget(m_selectTab);
    layout->addStretch();
    layout->addWidget(m_commonButtons, 0, Qt::AlignBottom);
    layout->setContentsMargins(0, 0, 1, 0);
    return true;
}

void LeftMainControl::useDarkStyle()
{
    m_userInfo->setTextColor(true);
    m_selectTab->setDarkBackGround(true);
    m_commonButtons->setDarkBackGround(true);
    // The chosen tab shows in the skin's colour, as the other windows' tabs do; the default skin
    // keeps its own pictures.
    const QColor skin = palette().color(QPalette::Window);
    // An invalid colour makes the tabs use their untinted pictures, so #0067b8 is passed as
    // QColor() and another skin as itself.
    m_selectTab->setSkinColour(skin.rgb() == QColor(DefaultSkin).rgb() ? QColor() : skin);
}

bool LeftMainControl::isDarkBackGround(const QColor &colour)
{
    // The weights add up to 32, so this asks whether the weighted mean is below 101: #0067b8 gives
    // 16 * 103 + 5 * 184 = 2568 and is dark, white gives 8160 and is not.
    return 11 * colour.red() + 16 * colour.green() + 5 * colour.blue() < 3232;
}

void LeftMainControl::onChangeSkinColor(QColor color)
{
    // Before initUI only the palette changes; initUI calls useDarkStyle itself and picks the
    // colour up from there.
    setSkin(color);
    if (m_userInfo)
        useDarkStyle();
}

void LeftMainControl::setUserInfo(const USER_INFO_DATA &data)
{
    if (!m_userInfo)
        return;
    m_userInfo->setUserInfo(data);
    // An empty ekid leaves the one the buttons already hold.
    if (!data.ekid.isEmpty())
        m_commonButtons->setEkid(data.ekid);
}

void LeftMainControl::setCurrentTab(int index)
{
    // The cast checks nothing; MainSelectTab drops an index that has no item.
    if (m_selectTab)
        m_selectTab->setCurrentTab(static_cast<MainSelectTab::Tab_Index>(index));
}

int LeftMainControl::currentTab() const
{
    return m_selectTab ? m_selectTab->currentTab() : 0;
}

void LeftMainControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_lastPos = event->globalPos();
    QWidget::mousePressEvent(event);
}

void LeftMainControl::mouseMoveEvent(QMouseEvent *event)
{
    if (QWidget *window = parentWidget())
        window->move(window->pos() + event->globalPos() - m_lastPos);
    // Screen coordinates stay valid while the window moves under the mouse, so the next step is
    // measured from here.
    m_lastPos = event->globalPos();
}

/*
 * Makes four picture buttons from one table and connects their clicks to slots that open views
 * through OrgArchController or the tray icon. The table index ties together name, tooltip, size,
 * member and slot, while the order on screen is set separately in the layout. The pictures depend
 * on the dark flag, which may be set before or after initUI.
 */
#include "maincommonbuttons.h"

#include "core.h"
#include "csystemtrayicon.h"
#include "ekimagebutton.h"
#include "eklog.h"
#include "orgarchcontroller.h"

#include <QVBoxLayout>

namespace {

struct ButtonLook {
    const char *name;
    const char *toolTip;
    QSize size;
};

// Entry i belongs to entry i of the button and slot arrays in initUI and of the array in
// setPictures; reordering one means reordering them all.
const ButtonLook Looks[] = { { "grouptransbtn", "群发", { 20, 17 } }, { "workboardbtn", "工作看板", { 20, 17 } },
    { "clouddiskbtn", "云盘", { 20, 14 } }, { "settingbtn", "设置", { 20, 20 } } };

QString picture(const char *name, const char *suffix)
{
    // For example, settingbtn with normal-white gives
    // :/widget/components/images/settingbtn-normal-white.png.
    return QStringLiteral(":/widget/components/images/%1-%2.png").arg(QLatin1String(name), QLatin1String(suffix));
}

} // namespace

MainCommonButtons::MainCommonButtons(QWidget *parent)
    : QWidget(parent)
{
}

MainCommonButtons::~MainCommonButtons() = default;

bool MainCommonButtons::initUI()
{
    if (m_groupSend)
        return false;
    // Addresses of the members, so that the loop can store each new button in its field.
    EkImageButton **buttons[] = { &m_groupSend, &m_workBoard, &m_cloudDisk, &m_setting };
    void (MainCommonButtons::*actions[])() = { &MainCommonButtons::onGroupSend, &MainCommonButtons::onOpenWorkBoard,
        &MainCommonButtons::onOpenCloud, &MainCommonButtons::onOpenSetting };
    for (int i = 0; i < 4; ++i) {
        auto *button = new EkImageButton(this);
        button->setObjectName(QLatin1String(Looks[i].name));
        button->setToolTip(tr(Looks[i].toolTip));
        button->setFixedSize(Looks[i].size);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &EkImageButton::sigClicked, this, actions[i]);
        *buttons[i] = button;
    }
    // Runs after the loop because it uses all four pointers.
    setPictures();
    auto *layout = new QVBoxLayout(this);
    for (EkImageButton *button : { m_workBoard, m_groupSend, m_cloudDisk, m_setting })
        layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->setSpacing(14);
    layout->addSpacing(12);
    return true;
}

void MainCommonButtons::setPictures()
{
    EkImageButton *buttons[] = { m_groupSend, m_workBoard, m_cloudDisk, m_setting };
    for (int i = 0; i < 4; ++i) {
        // The dark flag changes only the normal picture; the selected one is the same on both
        // backgrounds.
        const QString normal = picture(Looks[i].name, m_dark ? "normal-white" : "normal");
        buttons[i]->setPictures(normal, QString(), picture(Looks[i].name, "selected"));
    }
}

void MainCommonButtons::setDarkBackGround(bool dark)
{
    m_dark = dark;
    // Without buttons the flag is just kept, and initUI applies it.
    if (m_groupSend)
        setPictures();
}

void MainCommonButtons::onGroupSend()
{
    OrgArchController::getInstance()->openGroupTransView();
}

void MainCommonButtons::onOpenWorkBoard()
{
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->openWidgetWorkBoardWindow();
}

void MainCommonButtons::onOpenCloud()
{
    // The disk view is opened for this ekid, so an empty one is logged and nothing opens.
    if (m_ekid.isEmpty()) {
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("MainCommonButtons::onOpenCloud(): ekid is empty!"));
        return;
    }
    OrgArchController::getInstance()->openMyColoudDiskView(m_ekid, QStringLiteral("5"));
}

void MainCommonButtons::onOpenSetting()
{
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->openMenuFromMainWindow();
}

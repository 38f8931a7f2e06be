#include "appmanageitemwidget.h"
#include "ekimagebutton.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "logincontroller.h"
#include "mainwindow.h"
#include "mainselecttab.h"
#include "mainwindowsteps.h"
#include "programsteps.h"

#include <QMenu>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;

using namespace EntryPointSteps;

void clickMainButton(const char *name)
{
    auto *button = MainWindowSteps::mainWindow()->findChild<EkImageButton *>(QLatin1String(name));
    QVERIFY2(button && button->isVisible(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The menu of the main window's "设置" button, then its entry.
void clickSettingsMenuEntry(const QString &text)
{
    clickMainButton("settingbtn");
    QVERIFY2(clickMenuEntry(Core::getInstance()->getSystemTrayIcon()->mainWindowMenu(), text), qPrintable(text));
}

// The tile of the application page with that caption, once the home page shows it.
AppManageItemWidget *appTile(const QString &caption)
{
    for (auto *tile : MainWindowSteps::mainWindow()->findChildren<AppManageItemWidget *>()) {
        if (tile->hasApplication() && tile->caption() == caption && tile->isVisible())
            return tile;
    }
    return nullptr;
}

// The application tab, then the tile (tiles open on the press).
void clickAppTile(const QString &caption)
{
    MainWindowSteps::clickTab(MainSelectTab::Tab_Application);
    QTRY_VERIFY2_WITH_TIMEOUT(appTile(caption), qPrintable(caption), kWaitMs);
    QTest::mouseClick(appTile(caption), Qt::LeftButton);
}

// "更多应用", then an application of the manager's first category; the manager closes again.
void clickManagerEntry(const QString &caption, bool refresh = false)
{
    clickAppTile(QStringLiteral("更多应用"));
    EntryPointSteps::clickManagerEntry(caption, refresh, kWaitMs);
}

// Every door of the widget interface, from the logged-in main window.
const Door kDoors[] = {
    { "main window: 群发", "groupTransView", [] { clickMainButton("grouptransbtn"); } },
    { "main window: 设置 > 设置", "settingView", [] { clickSettingsMenuEntry(QStringLiteral("设置")); } },
    { "main window: 设置 > 关于", "aboutView", [] { clickSettingsMenuEntry(QStringLiteral("关于")); } },
    { "tray: 设置", "settingView", [] { QVERIFY(clickTrayEntry(QStringLiteral("设置"))); } },
    { "tray: 关于", "aboutView", [] { QVERIFY(clickTrayEntry(QStringLiteral("关于"))); } },
    { "应用: 项目计划", "planView", [] { clickAppTile(QStringLiteral("项目计划")); } },
    { "应用: 日程任务", "scheduleView", [] { clickAppTile(QStringLiteral("日程任务")); } },
    { "应用: 工作日志", "diaryView", [] { clickAppTile(QStringLiteral("工作日志")); } },
    { "应用: 便签", "noteView", [] { clickAppTile(QStringLiteral("便签")); } },
    { "应用: 组织通知", "notificationView", [] { clickAppTile(QStringLiteral("组织通知")); } },
    { "应用: 企业主页", "webAppView", [] { clickAppTile(QStringLiteral("企业主页")); } },
    { "应用: 更多应用", "appManagerView", [] { clickAppTile(QStringLiteral("更多应用")); } },
    { "应用: 更多应用 > 日历", "workCalendarFarm", [] { clickManagerEntry(QStringLiteral("日历")); } },
    { "main window: 工作看板", "workBoardWindow", [] { clickMainButton("workboardbtn"); } },
    { "tray: 工作看板", "workBoardWindow", [] { QVERIFY(clickTrayEntry(QStringLiteral("工作看板"))); } },
};

} // namespace

// The widget interface logged in through its log-in window against the stand-in: each row clicks
// the entry a person clicks and expects the window it names to be shown.
class TestEntryPoints : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

private slots:
    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
    }

    void opens_data()
    {
        QTest::addColumn<int>("door");
        for (int i = 0; i < int(std::size(kDoors)); ++i)
            QTest::newRow(kDoors[i].name) << i;
    }

    void opens()
    {
        QFETCH(int, door);
        const Door &row = kDoors[door];
        QVERIFY2(!shownWindow(row.window), "shown before its door was clicked");
        QVERIFY(QTest::qWaitForWindowExposed(MainWindowSteps::mainWindow(), kWaitMs));
        row.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(row.window), kWaitMs);
        QObject *window = shownWindow(row.window);
        QVERIFY(saveScreenshot(window, QStringLiteral("entrypoints-widget-%1.png").arg(door, 2, 10, QLatin1Char('0'))));
        closeWindow(window);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(row.window), kWaitMs);
        MainWindowSteps::mainWindow()->activateWindow();
    }

    // The organisation's work groups (function type 6), an entry it adds: the root's dispatch
    // brings up the main window's circle list.
    void workGroupsEntryShowsTheCircleTab()
    {
        const QJsonObject added = m_harness.server().control(QStringLiteral(
            R"(catalogue {"op":"add","id":30,"caption":"工作群组","icon":"groups","itype":3,"functype":6,)"
            R"("funtypecode":1,"funtypename":"办公","funtypeorder":1})"));
        QCOMPARE(added.value("catalogue").toString(), QString("add"));
        MainWindowSteps::clickTab(MainSelectTab::Tab_Message);
        clickManagerEntry(QStringLiteral("工作群组"), true);
        QTRY_COMPARE_WITH_TIMEOUT(MainWindowSteps::mainWindow()->leftColumn()->currentTab(),
            int(MainSelectTab::Tab_Circle), kWaitMs);
        QVERIFY(saveScreenshot(MainWindowSteps::mainWindow(), QStringLiteral("entrypoints-widget-workgroups.png")));
    }
};

EK_TEST_PROGRAM_MAIN(TestEntryPoints)
#include "tst_entrypoints.moc"

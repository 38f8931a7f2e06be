#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "orgarchcontroller.h"
#include "programsteps.h"

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;

using namespace EntryPointSteps;

QQuickWindow *mainView()
{
    return ProgramSteps::qmlMainWindow();
}

// Clicks the named items of the main view in turn, each once it shows.
void clickInMainView(const QStringList &names)
{
    for (const QString &name : names) {
        QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(mainView(), name), qPrintable(name), kWaitMs);
        EkTest::click(mainView(), name);
        if (QTest::currentTestFailed())
            return;
    }
}

// The application tab, then the tile.
void clickAppTile(const QString &caption)
{
    clickInMainView({ QStringLiteral("appTab"), QStringLiteral("appTile_") + caption });
}

// "更多应用", then an application of the manager's first category; the manager closes again.
void clickManagerEntry(const QString &caption, bool refresh = false)
{
    clickAppTile(QStringLiteral("更多应用"));
    EntryPointSteps::clickManagerEntry(caption, refresh, kWaitMs);
}

// Every door of the QML interface, from the logged-in main view.
const Door kDoors[] = {
    { "circle tab: 新建群组", "circleCreateView", [] { clickInMainView({ "circleTab", "createCircleButton" }); } },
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
    { "tray: 工作看板", "workBoardWindow", [] { QVERIFY(clickTrayEntry(QStringLiteral("工作看板"))); } },
};

} // namespace

// The QML interface logged in through its log-in view against the stand-in: each row clicks the
// entry a person clicks and expects the window it names to be shown.
class TestQmlEntryPoints : public QObject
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
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainView() && mainView()->isExposed(), kWaitMs);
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
        QVERIFY(EkTest::activateWindow(mainView(), kWaitMs));
        row.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(row.window), kWaitMs);
        QObject *window = shownWindow(row.window);
        QVERIFY(saveScreenshot(window, QStringLiteral("entrypoints-qml-%1.png").arg(door, 2, 10, QLatin1Char('0'))));
        closeWindow(window);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(row.window), kWaitMs);
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestQmlEntryPoints)
#include "tst_qmlentrypoints.moc"

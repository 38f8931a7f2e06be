#include "ekqmlprogrammain.h"
#include "testscene.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#include "qmldoorsteps.h"

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;

using namespace EntryPointSteps;
using namespace QmlDoorSteps;

// The circle the stand-in seeds with the logged-in user as a member, and the customer the user
// adds through the tree before the rows run.
QString g_circleId;
const QString kCustomer = QStringLiteral("陈客户");

// The customers' level of the organisation tab.
void showCustomers()
{
    showOrgTop();
    clickInMainView({ "treeRow_customers" });
    QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(mainView(), "addCustomerButton"), kWaitMs);
}

// A right click on an item of the main view, then the entry of the menu it pops up.
void menuEntry(const QString &item, const QString &text)
{
    QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(mainView(), item), qPrintable(item), kWaitMs);
    EkTest::click(mainView(), item, Qt::RightButton);
    QVERIFY2(clickMenuEntry(Core::getInstance()->lastMenu(), text), qPrintable(text));
}

// An entry of the organisation's own menu.
void organisationEntry(const QString &text)
{
    rightClickBelowOrgRows();
    QVERIFY2(clickPoppedUpEntry(text), qPrintable(text));
}

// A colleague's menu in the directory tree (王芳, two levels down).
void colleagueEntry(const QString &text)
{
    showOrgTop();
    clickInMainView({ "treeRow_dept2", "treeRow_dept4" });
    menuEntry("treeRow_10002", text);
}

void customerEntry(const QString &text)
{
    showCustomers();
    menuEntry("customerRow_" + kCustomer, text);
}

// Clicks the named item of the seeded circle's chat window.
void clickInCircleChat(const char *name)
{
    QmlDoorSteps::clickInCircleChat(g_circleId, name);
}

// The seeded circle's chat window from the circle tab.
void openCircleChat()
{
    clickInMainView({ "circleTab" });
    const QString row = "orgCircle_" + g_circleId;
    QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(mainView(), row), qPrintable(row), kWaitMs);
    QVERIFY(EkTest::clickNamed(mainView(), row, Qt::LeftButton, true));
}

// The seeded circle's chat window, then its "文件共享".
void circleFileShare()
{
    clickInCircleChat("shareButton");
}

// The group-sending view from the main view (still open after an earlier row, or opened) with
// everyone ticked by "全选", then the named item of its tool bar.
void clickInGroupSending(const char *name)
{
    clickInMainView({ "groupSendButton" });
    QQuickWindow *group = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((group = EkTest::shownWindow("groupTransView")) && group->isExposed(), kWaitMs);
    QVERIFY(EkTest::activateWindow(group, kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(group->property("allCount").toInt() > 1, kWaitMs);
    if (group->property("selected").toInt() == 0)
        EkTest::click(group, "groupSelectAll");
    QTRY_VERIFY(group->property("selected").toInt() > 0);
    EkTest::click(group, name);
}

// 王芳 found by the main view's search box; her row's "通话", which shows while the pointer is on it.
void callFromSearch()
{
    QVERIFY(EkTest::retypeText(mainView(), "searchField", QStringLiteral("王芳")));
    QQuickItem *row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = EkTest::windowItem(mainView(), "searchRow0")) && row->isVisible(), kWaitMs);
    QTest::mouseMove(mainView(), EkTest::centreOf(row));
    QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(mainView(), "searchRowCall"), kWaitMs);
    EkTest::click(mainView(), "searchRowCall");
}

// The dial pad's "拨打" with 王芳's mobile number typed.
void callFromTheDialPad()
{
    clickInMainView({ "dialTab" });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(EkTest::retypeText(mainView(), "dialInput", QStringLiteral("13800010002")));
    clickInMainView({ "dialCallButton" });
}

// A customer added as a person adds one, for the rows of a customer's menu.
void addCustomer()
{
    showCustomers();
    clickInMainView({ "addCustomerButton" });
    QQuickWindow *editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = EkTest::shownWindow("newOrgCrmUserView")), kWaitMs);
    QVERIFY(EkTest::typeText(editor, "crmField_name", kCustomer, kWaitMs));
    EkTest::click(editor, "crmEditorSave");
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(mainView(), "customerRow_" + kCustomer), kWaitMs);
}

// The settings window from the main view's menu, then its "软件更新" tab's "关于".
void aboutFromTheSettings()
{
    QVERIFY(clickMainMenuEntry(QStringLiteral(" 设 置")));
    QQuickWindow *settings = waitForShownWindow(QStringLiteral("settingView"));
    QVERIFY(settings);
    QVERIFY(EkTest::activateWindow(settings, kWaitMs));
    EkTest::click(settings, QStringLiteral("updateTab"));
    QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(settings, QStringLiteral("aboutButton")), kWaitMs);
    EkTest::click(settings, QStringLiteral("aboutButton"));
}

// The stand-in, for the state a door needs.
DevServerProcess *s_server = nullptr;

// A circle of 王芳's, found by its name in the circle tab's search, and its "加入".
void askToJoinFoundCircle()
{
    static const int circle = s_server->control("circle-seed 10002 - 项目交流群").value("circleid").toInt();
    QVERIFY(circle > 0);
    clickInMainView({ "circleTab" });
    QVERIFY(EkTest::retypeText(mainView(), "circleSearchField", QStringLiteral("项目")));
    clickInMainView({ "circleSearchButton", QStringLiteral("joinCircle_%1").arg(circle) });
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
    { "chat: 表情", "facePicker", [] { clickInChat("faceButton"); } },
    { "chat: 消息记录", "chatHistoryView", [] { clickInChat("historyButton"); } },
    { "chat: 名片", "cardView", [] { clickInChat("peerCardButton"); } },
    { "chat: 截图", "screenShotView", [] { clickInChat("screenshotButton"); } },
    { "chat: 通话", "callView", [] { clickInChat("callButton"); } },
    { "main view: 群发", "groupTransView", [] { clickInMainView({ "groupSendButton" }); } },
    { "main view: own picture", "userPicView", [] { clickInMainView({ "ownPicture" }); } },
    { "main view menu: 设置", "settingView", [] { QVERIFY(clickMainMenuEntry(QStringLiteral(" 设 置"))); } },
    { "settings: 关于", "aboutView", aboutFromTheSettings, "settingView" },
    { "circle search: 加入", "circleApplyView", askToJoinFoundCircle },
    { "群组: a circle", "circleChatView", openCircleChat },
    { "circle chat: 文件共享", "myCloudDisk", circleFileShare },
    { "contacts: 我的云盘", "myCloudDisk",
        [] {
            showOrgTop();
            QVERIFY(EkTest::clickNamed(mainView(), "treeRow_cloudDisk", Qt::LeftButton, true));
        } },
    { "contacts: 我的手机", "myPhoneWindow",
        [] {
            showOrgTop();
            QVERIFY(EkTest::clickNamed(mainView(), "treeRow_myPhone", Qt::LeftButton, true));
        } },
    { "通讯录 > 新增部门", "deptEditView", [] { organisationEntry(QStringLiteral("新增部门")); } },
    { "通讯录 > 添加成员", "empEditView", [] { organisationEntry(QStringLiteral("添加成员")); } },
    { "department > 编辑部门", "deptEditView",
        [] {
            showOrgTop();
            menuEntry("treeRow_dept2", QStringLiteral("编辑部门"));
        } },
    { "colleague > 编辑成员", "empEditView", [] { colleagueEntry(QStringLiteral("编辑成员")); } },
    { "colleague > 编辑成员 > 设置成员密码", "changePassWordDialog",
        [] {
            colleagueEntry(QStringLiteral("编辑成员"));
            QQuickWindow *form = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((form = EkTest::shownWindow(QStringLiteral("empEditView"))), kWaitMs);
            QVERIFY(EkTest::activateWindow(form, kWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(form, QStringLiteral("memberPasswordButton")), kWaitMs);
            EkTest::click(form, QStringLiteral("memberPasswordButton"));
        },
        "empEditView" },
    { "colleague > 查看名片", "cardView", [] { colleagueEntry(QStringLiteral("查看名片")); } },
    { "contacts: 组织信息", "organizationView", [] { showOrgTop(); clickInMainView({ "organizationButton" }); } },
    { "contacts: 创建组织", "newOrganizationView", [] { showOrgTop(); clickInMainView({ "newOrganizationButton" }); } },
    { "我的客户 > 添加客户", "newOrgCrmUserView",
        [] {
            showOrgTop();
            menuEntry("treeRow_customers", QStringLiteral("添加客户"));
        } },
    { "我的客户 > 搜索客户", "orgCrmSearchUserView",
        [] {
            showOrgTop();
            menuEntry("treeRow_customers", QStringLiteral("搜索客户"));
        } },
    { "customers: 添加客户 button", "newOrgCrmUserView", [] { showCustomers(); clickInMainView({ "addCustomerButton" }); } },
    { "customers: 搜索客户 button", "orgCrmSearchUserView",
        [] {
            showCustomers();
            clickInMainView({ "searchCustomerButton" });
        } },
    { "customers > 添加客户", "newOrgCrmUserView",
        [] {
            showCustomers();
            menuEntry("treeBack", QStringLiteral("添加客户"));
        } },
    { "customer: click", "orgCrmUserCardView", [] { showCustomers(); clickInMainView({ "customerRow_" + kCustomer }); } },
    { "customer > 添加客户", "newOrgCrmUserView", [] { customerEntry(QStringLiteral("添加客户")); } },
    { "customer > 编辑客户", "newOrgCrmUserView", [] { customerEntry(QStringLiteral("编辑客户")); } },
    { "customer > 添加记录", "newVisitingClientsRecordView", [] { customerEntry(QStringLiteral("添加记录")); } },
    { "customer > 查看名片", "orgCrmUserCardView", [] { customerEntry(QStringLiteral("查看名片")); } },
    { "应用: 项目计划", "planView", [] { clickAppTile(QStringLiteral("项目计划")); } },
    { "应用: 日程任务", "scheduleView", [] { clickAppTile(QStringLiteral("日程任务")); } },
    { "应用: 工作日志", "diaryView", [] { clickAppTile(QStringLiteral("工作日志")); } },
    { "应用: 便签", "noteView", [] { clickAppTile(QStringLiteral("便签")); } },
    { "应用: 组织通知", "notificationView", [] { clickAppTile(QStringLiteral("组织通知")); } },
    { "应用: 企业主页", "webAppView", [] { clickAppTile(QStringLiteral("企业主页")); } },
    { "应用: 企业网盘", "myCloudDisk", [] { clickAppTile(QStringLiteral("企业网盘")); } },
    { "应用: 更多应用", "appManagerView", [] { clickAppTile(QStringLiteral("更多应用")); } },
    { "应用: 更多应用 > 日历", "workCalendarFarm", [] { clickManagerEntry(QStringLiteral("日历")); } },
    { "tray: 工作看板", "workBoardWindow", [] { QVERIFY(clickTrayEntry(QStringLiteral("工作看板"))); } },
    { "circle chat: 表情", "facePicker", [] { clickInCircleChat("faceButton"); } },
    { "circle chat: 截图", "screenShotView", [] { clickInCircleChat("screenshotButton"); } },
    { "群发: 表情", "facePicker", [] { clickInGroupSending("faceButton"); } },
    { "群发: 截图", "screenShotView", [] { clickInGroupSending("screenshotButton"); } },
    { "search: 通话", "callView", callFromSearch },
    { "拨号: 拨打", "callView", callFromTheDialPad },
    { "circle chat: 消息记录", "circleHistoryView", [] { clickInCircleChat("historyButton"); } },
};

} // namespace

// The QML interface logged in through its log-in view against the stand-in: each row clicks the
// entry a person clicks and expects the window it names to be shown.
class TestQmlEntryPoints : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;

private slots:
    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        s_server = &m_harness.server();
        g_circleId = QString::number(
            m_harness.server().control("circle-seed 10002 10001 项目群").value("circleid").toInt());
        QVERIFY(g_circleId != "0");
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainView() && mainView()->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(mainView(), kWaitMs));
        addCustomer();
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
        // A window opens on its screen, not pushed into its top-left corner.
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick)
            QVERIFY2(EkTest::placementFault(quick).isEmpty(), qPrintable(EkTest::placementFault(quick)));
        // Escape closes the window, as it does every dialog; a call window waits for 挂断.
        if (quick && qstrcmp(row.window, "callView") != 0) {
            QVERIFY(EkTest::activateWindow(quick, kWaitMs));
            QTest::keyClick(quick, Qt::Key_Escape);
            QTRY_VERIFY2_WITH_TIMEOUT(!shownWindow(row.window), "Escape left it open", kWaitMs);
        }
        closeDoorWindows(row);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(row.window), kWaitMs);
        if (row.through)
            QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(row.through), kWaitMs);
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestQmlEntryPoints)
#include "tst_qmlentrypoints.moc"

#include "appmanageitemwidget.h"
#include "testscene.h"
#include "circlelistwidget.h"
#include "ekimagebutton.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "logincontroller.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "mainselecttab.h"
#include "mainwindowsteps.h"
#include "messagelistwidget.h"
#include "programsteps.h"
#include "pushbutton.h"
#include "toptoolbar.h"
#include "treemodel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QQuickWindow>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;

using namespace EntryPointSteps;
using MainWindowSteps::clickTab;
using MainWindowSteps::middle;

// The circle the stand-in seeds with the logged-in user as a member, and the customer the user
// adds through the tree before the rows run.
QString g_circleId;
const QString kCustomer = QStringLiteral("陈客户");

using MainWindowSteps::clickMainButton;
using MainWindowSteps::clickSettingsMenuEntry;

// A right click on a row of the tree, then the entry of the menu it pops up.
void treeMenuEntry(const QModelIndex &row, const QString &text)
{
    QVERIFY(row.isValid());
    MainWindowSteps::rightClickTreeRow(row);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(clickMenuEntry(Core::getInstance()->lastMenu(), text), qPrintable(text));
}

QModelIndex customerGroup()
{
    return MainWindowSteps::groupRow(TreeModel::ItemTypeRole, QStringLiteral("crm"));
}

// The 通讯录 tab, once the main window has the focus as a click gives it: the focus of the row
// before's window, closed just now, lands there first instead of nowhere after a menu popped up.
void contactsTabOfTheActiveWindow()
{
    QVERIFY(focusWindowOf(MainWindowSteps::mainWindow()));
    clickTab(2);
}

// "我的客户"'s menu entry.
void customerGroupEntry(const QString &text)
{
    contactsTabOfTheActiveWindow();
    treeMenuEntry(customerGroup(), text);
}

// The menu entry of the added customer in "我的客户".
void customerEntry(const QString &text)
{
    contactsTabOfTheActiveWindow();
    QVERIFY(MainWindowSteps::expandTreeRow(customerGroup(), kWaitMs));
    QModelIndex customer;
    QTRY_VERIFY((customer = MainWindowSteps::treeRow(customerGroup(), TreeModel::ContactNameRole, kCustomer)).isValid());
    treeMenuEntry(customer, text);
}

// A customer added as a person adds one, for the rows of a customer's menu.
void addCustomer()
{
    customerGroupEntry(QStringLiteral("添加客户"));
    QQuickWindow *editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = EkTest::shownWindow("newOrgCrmUserView")), kWaitMs);
    QVERIFY(EkTest::typeText(editor, "crmField_name", kCustomer, kWaitMs));
    EkTest::click(editor, "crmEditorSave");
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        MainWindowSteps::treeRow(customerGroup(), TreeModel::ContactNameRole, kCustomer).isValid(), kWaitMs);
}

// A double click on "我的云盘" in the devices group.
void doubleClickCloudDisk()
{
    clickTab(2);
    QString missing;
    const QModelIndex disk = MainWindowSteps::openedTreeRow({ "group0", "cloudDisk" }, kWaitMs, &missing);
    QVERIFY2(disk.isValid(), qPrintable(missing));
    MainWindowSteps::doubleClickTreeRow(disk);
}

// The seeded circle's pane from the circle tab, then its "文件共享".
void circleFileShare()
{
    CircleChatWidget *pane = MainWindowSteps::openCirclePane(g_circleId, kWaitMs);
    QVERIFY(pane);
    QTest::mouseClick(pane->titleBar()->button(QStringLiteral("文件共享")), Qt::LeftButton);
}

// A button of the main window by its object name, clicked.
template <typename Button> void clickButton(const char *name)
{
    auto *button = MainWindowSteps::mainWindow()->findChild<Button *>(QLatin1String(name));
    QVERIFY2(button && button->isVisible(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A right click below the circle list's rows, then the entry of its menu.
void circleListEntry(const QString &text)
{
    clickTab(3);
    QWidget *list = middle()->circleList()->listView()->viewport();
    const QPoint at(20, list->height() - 5);
    QTest::mouseClick(list, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, list->mapToGlobal(at));
    QApplication::sendEvent(list, &rightClick);
    QVERIFY(clickMenuEntry(middle()->circleList()->findChild<QMenu *>("circleListMenu"), text));
}

// 市场部 of the organisation, once the contacts tab shows it.
QModelIndex marketDepartment()
{
    contactsTabOfTheActiveWindow();
    const QList<MainWindowSteps::TreeStep> market { { TreeModel::DeptNoRole, "3" } };
    if (!QTest::qWaitFor([&market] { return MainWindowSteps::rowAt(market).isValid(); }, kWaitMs))
        return {};
    return MainWindowSteps::rowAt(market);
}

// 李娜's row under 市场部, the department opened; found by their keys while the tree changes.
QModelIndex linaRow()
{
    contactsTabOfTheActiveWindow();
    QString missing;
    const QModelIndex lina = MainWindowSteps::openedTreeRow({ "group1", "dept3", "10003" }, kWaitMs, &missing);
    if (!lina.isValid())
        qWarning("%s", qPrintable(missing));
    return lina;
}

// The named item of a QML window once it shows, clicked.
void clickInWindow(const char *window, const char *item)
{
    QQuickWindow *shown = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shown = qobject_cast<QQuickWindow *>(shownWindow(QLatin1String(window)))), kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(EkTest::itemShown(shown, QLatin1String(item)), item, kWaitMs);
    EkTest::click(shown, QLatin1String(item));
}

// A double click on "我的手机" in the devices group.
void doubleClickPhone()
{
    clickTab(2);
    QString missing;
    const QModelIndex phone = MainWindowSteps::openedTreeRow({ "group0", "myPhone" }, kWaitMs, &missing);
    QVERIFY2(phone.isValid(), qPrintable(missing));
    MainWindowSteps::doubleClickTreeRow(phone);
}

void clickAppTile(const QString &caption)
{
    QVERIFY2(MainWindowSteps::clickAppTile(caption, kWaitMs), qPrintable(caption));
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
    { "main window: 云盘", "myCloudDisk", [] { clickMainButton("clouddiskbtn"); } },
    { "contacts: 我的云盘", "myCloudDisk", doubleClickCloudDisk },
    { "circle pane: 文件共享", "myCloudDisk", circleFileShare },
    { "我的客户 > 添加客户", "newOrgCrmUserView", [] { customerGroupEntry(QStringLiteral("添加客户")); } },
    { "我的客户 > 搜索客户", "orgCrmSearchUserView", [] { customerGroupEntry(QStringLiteral("搜索客户")); } },
    { "customer > 添加客户", "newOrgCrmUserView", [] { customerEntry(QStringLiteral("添加客户")); } },
    { "customer > 编辑客户", "newOrgCrmUserView", [] { customerEntry(QStringLiteral("编辑客户")); } },
    { "customer > 添加记录", "newVisitingClientsRecordView", [] { customerEntry(QStringLiteral("添加记录")); } },
    { "customer > 查看名片", "orgCrmUserCardView", [] { customerEntry(QStringLiteral("查看名片")); } },
    { "main window: 群组 > ⊕群组", "circleCreateView",
        [] {
            clickTab(3);
            QTest::mouseClick(middle()->circleList()->createButton(), Qt::LeftButton);
        } },
    { "main window: 群组 > 右键 > 新建群组", "circleCreateView", [] { circleListEntry(QStringLiteral("新建群组")); } },
    { "main window: 消息 > 验证消息", "circleAuthView",
        [] {
            clickTab(1);
            clickButton<QWidget>("authalertButton");
        } },
    { "main window: 消息 > 组织通知", "notificationView",
        [] {
            clickTab(1);
            clickButton<QWidget>("notificationButton");
        } },
    { "main window: 消息 > 工作提醒", "workAlertView",
        [] {
            clickTab(1);
            clickButton<QWidget>("workalertButton");
        } },
    { "main window: 消息 > 客户提醒", "orgCrmAlertView",
        [] {
            clickTab(1);
            clickButton<QWidget>("crmalertButton");
        } },
    { "main window: 换肤", "changeSkinView", [] { clickButton<QToolButton>("sysSkinButton"); } },
    { "contacts: 我的手机", "myPhoneWindow", doubleClickPhone },
    { "main window: 设置 > 移动端下载", "mobileDownloadView", [] { clickSettingsMenuEntry(QStringLiteral("移动端下载")); } },
    { "contacts: ⊕部门", "deptEditView",
        [] {
            clickTab(2);
            clickButton<QPushButton>("createDeptBtn");
        } },
    { "contacts: ⊕人员", "empEditView",
        [] {
            clickTab(2);
            clickButton<QPushButton>("createEmpBtn");
        } },
    { "contacts: 组织信息", "organizationView",
        [] {
            clickTab(2);
            clickButton<QPushButton>("organizationBtn");
        } },
    { "contacts: 创建组织", "newOrganizationView",
        [] {
            clickTab(2);
            clickButton<QPushButton>("newOrganizationBtn");
        } },
    { "department > 新增部门", "deptEditView", [] { treeMenuEntry(marketDepartment(), QStringLiteral("新增部门")); } },
    { "department > 编辑部门", "deptEditView", [] { treeMenuEntry(marketDepartment(), QStringLiteral("编辑部门")); } },
    { "department > 添加成员", "empEditView", [] { treeMenuEntry(marketDepartment(), QStringLiteral("添加成员")); } },
    { "member > 添加成员", "empEditView", [] { treeMenuEntry(linaRow(), QStringLiteral("添加成员")); } },
    { "member > 编辑成员", "empEditView", [] { treeMenuEntry(linaRow(), QStringLiteral("编辑成员")); } },
    { "member > 编辑成员 > 设置成员密码", "changePassWordDialog",
        [] {
            treeMenuEntry(linaRow(), QStringLiteral("编辑成员"));
            clickInWindow("empEditView", "memberPasswordButton");
        },
        "empEditView" },
    { "应用: 项目计划", "planView", [] { clickAppTile(QStringLiteral("项目计划")); } },
    { "应用: 日程任务", "scheduleView", [] { clickAppTile(QStringLiteral("日程任务")); } },
    { "应用: 工作日志", "diaryView", [] { clickAppTile(QStringLiteral("工作日志")); } },
    { "应用: 便签", "noteView", [] { clickAppTile(QStringLiteral("便签")); } },
    { "应用: 组织通知", "notificationView", [] { clickAppTile(QStringLiteral("组织通知")); } },
    { "应用: 企业主页", "webAppView", [] { clickAppTile(QStringLiteral("企业主页")); } },
    { "应用: 企业网盘", "myCloudDisk", [] { clickAppTile(QStringLiteral("企业网盘")); } },
    { "应用: 更多应用", "appManagerView", [] { clickAppTile(QStringLiteral("更多应用")); } },
    { "应用: 更多应用 > 日历", "workCalendarFarm", [] { clickManagerEntry(QStringLiteral("日历")); } },
    { "main window: 工作看板", "workBoardWindow", [] { clickMainButton("workboardbtn"); } },
    { "tray: 工作看板", "workBoardWindow", [] { QVERIFY(clickTrayEntry(QStringLiteral("工作看板"))); } },
};

} // namespace

// The widget interface logged in through its log-in window against the stand-in: each row clicks
// the entry a person clicks and expects the window it names to be shown.
class TestEntryPoints : public EkTest::CleanStart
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
        g_circleId = QString::number(
            m_harness.server().control("circle-seed 10002 10001 项目群").value("circleid").toInt());
        QVERIFY(g_circleId != "0");
    }

    // The log-in window's "注册组织": the registration window, asking the service for the kinds of
    // organisation it offers.
    void registrationFromTheLogInWindow()
    {
        auto *login = qobject_cast<LoginWindow *>(WindowController::getInstance()->getWidgetLoginWindow());
        QVERIFY(login && QTest::qWaitForWindowExposed(login, kWaitMs));
        auto *link = login->findChild<QWidget *>(QStringLiteral("registerLink"));
        QVERIFY(link && link->isVisible());
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(link->width() / 2, link->height() / 2));
        QQuickWindow *registration = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((registration = EkTest::shownWindow("registerWindow")), kWaitMs);
        QVERIFY(saveScreenshot(registration, QStringLiteral("entrypoints-widget-register.png")));
        closeWindow(registration);
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("registerWindow"), kWaitMs);
    }

    // The log-in window's "网络设置": the server's address and port, which the log-in then uses. The
    // library starts with a wrong port here; the right one typed in the window lets the log-in
    // through.
    void networkSettingsFromTheLogInWindow()
    {
        LoginController::getInstance()->setServerAddress(QStringLiteral("127.0.0.1"), 1);
        auto *login = qobject_cast<LoginWindow *>(WindowController::getInstance()->getWidgetLoginWindow());
        QVERIFY(login && QTest::qWaitForWindowExposed(login, kWaitMs));
        auto *link = login->findChild<QWidget *>(QStringLiteral("networkSettingLink"));
        QVERIFY(link && link->isVisible());
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(link->width() / 2, link->height() / 2));
        QQuickWindow *settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = EkTest::shownWindow("networkSettingView")), kWaitMs);
        QVERIFY(saveScreenshot(settings, QStringLiteral("entrypoints-widget-network-settings.png")));
        QVERIFY(EkTest::retypeText(settings, "serverAddressField", QStringLiteral("127.0.0.1"), kWaitMs));
        QVERIFY(EkTest::retypeText(settings, "serverPortField", QString::number(m_harness.server().loginPort()), kWaitMs));
        EkTest::click(settings, "okButton");
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isVisible(), kWaitMs);
        QCOMPARE(LoginController::getInstance()->serverAddress().value("port").toInt(), int(m_harness.server().loginPort()));
        QCOMPARE(Utils::getInstance()->readConfig(QStringLiteral("port"), QStringLiteral("login")).toInt(),
            int(m_harness.server().loginPort()));
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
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
        QVERIFY2(MainWindowSteps::mainWindow(), "logged in by networkSettingsFromTheLogInWindow");
        QVERIFY2(!shownWindow(row.window), "shown before its door was clicked");
        QVERIFY(QTest::qWaitForWindowExposed(MainWindowSteps::mainWindow(), kWaitMs));
        row.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(row.window), kWaitMs);
        QObject *window = shownWindow(row.window);
        QVERIFY(saveScreenshot(window, QStringLiteral("entrypoints-widget-%1.png").arg(door, 2, 10, QLatin1Char('0'))));
        closeDoorWindows(row);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(row.window), kWaitMs);
        if (row.through)
            QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(row.through), kWaitMs);
        MainWindowSteps::mainWindow()->activateWindow();
    }

    // Settings, about and group sending open like the program's other windows: in its own frame
    // (no title bar of the desktop's), in the middle of the screen.
    void ownWindowsOpenCentredInTheirOwnFrame_data()
    {
        QTest::addColumn<int>("door");
        for (const char *name : { "main window: 设置 > 设置", "main window: 设置 > 关于", "main window: 群发" }) {
            const auto found = std::find_if(std::begin(kDoors), std::end(kDoors),
                [name](const Door &each) { return qstrcmp(each.name, name) == 0; });
            QVERIFY(found != std::end(kDoors));
            QTest::newRow(name) << int(found - std::begin(kDoors));
        }
    }

    void ownWindowsOpenCentredInTheirOwnFrame()
    {
        QFETCH(int, door);
        const Door &row = kDoors[door];
        QVERIFY2(MainWindowSteps::mainWindow(), "logged in by networkSettingsFromTheLogInWindow");
        row.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(row.window), kWaitMs);
        auto *window = qobject_cast<QWindow *>(shownWindow(row.window));
        QVERIFY(window && QTest::qWaitForWindowExposed(window, kWaitMs));
        QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
        const QPoint middle = window->screen()->geometry().center();
        QTRY_VERIFY2((window->geometry().center() - middle).manhattanLength() <= 2,
            qPrintable(QString("%1,%2 %3x%4").arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())));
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

    // The catalogue's web application: its window loads the stand-in's page and draws it, without
    // a GL driver (the QML windows opened before it drew without one too).
    void webApplicationShowsItsPage()
    {
        clickAppTile(QStringLiteral("企业主页"));
        QQuickWindow *web = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((web = qobject_cast<QQuickWindow *>(shownWindow(QStringLiteral("webAppView")))), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(web, QStringLiteral("webStatus")), QString("企业主页"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::darkPixelsShown(EkTest::windowItem(web, QStringLiteral("webView"))) > 200, kWaitMs);
        const QStringList drivers = EkTest::glDriversOf(QCoreApplication::applicationPid());
        QVERIFY2(drivers.isEmpty(), qPrintable(drivers.join(' ')));
        QVERIFY(saveScreenshot(web, QStringLiteral("entrypoints-widget-web-application.png")));
        closeWindow(web);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(QStringLiteral("webAppView")), kWaitMs);
        MainWindowSteps::mainWindow()->activateWindow();
    }

    // Tab bars mark the chosen tab as the calendar marks its chosen day: darker, on the skin's blue.
    void tabBarsMarkTheChosenTab_data()
    {
        QTest::addColumn<int>("door");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const auto row = [](const char *name, const QString &first, const QString &second) {
            const auto found = std::find_if(std::begin(kDoors), std::end(kDoors),
                [name](const Door &each) { return qstrcmp(each.name, name) == 0; });
            QTest::newRow(name) << int(found - std::begin(kDoors)) << first << second;
        };
        row("main window: 工作看板", "workBoardOpenTab", "workBoardDoneTab");
        row("main window: 设置 > 设置", "basicTab", "updateTab");
    }

    void tabBarsMarkTheChosenTab()
    {
        QFETCH(int, door);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const Door &row = kDoors[door];
        row.open();
        if (QTest::currentTestFailed())
            return;
        QQuickWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = qobject_cast<QQuickWindow *>(shownWindow(row.window))), kWaitMs);
        const auto lightness = [window](const QString &tab) {
            QQuickItem *button = EkTest::windowItem(window, tab);
            auto *background = button ? button->property("background").value<QQuickItem *>() : nullptr;
            return background ? background->property("color").value<QColor>().lightness() : -1;
        };
        QVERIFY(lightness(first) >= 0 && lightness(second) >= 0);
        QVERIFY2(lightness(first) < lightness(second), qPrintable(first));
        EkTest::click(window, second);
        QTRY_VERIFY2(lightness(second) < lightness(first), qPrintable(second));
        QVERIFY(saveScreenshot(window, QStringLiteral("entrypoints-widget-tabs-%1.png").arg(door)));
        closeWindow(window);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(row.window), kWaitMs);
        MainWindowSteps::mainWindow()->activateWindow();
    }

    // Quitting ends the tray before the windows: a window opened once reads nothing of it then.
    // Last, since it ends the tray as the quit does.
    void quitAfterTheMobileDownloadWindowWarnsNothing()
    {
        clickSettingsMenuEntry(QStringLiteral("移动端下载"));
        QTRY_VERIFY_WITH_TIMEOUT(shownWindow(QStringLiteral("mobileDownloadView")), kWaitMs);
        closeWindow(shownWindow(QStringLiteral("mobileDownloadView")));
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow(QStringLiteral("mobileDownloadView")), kWaitMs);
        static QStringList qmlWarnings;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &text) {
                if (QString::fromUtf8(context.file).endsWith(QLatin1String(".qml")) || text.contains(QLatin1String(".qml:")))
                    qmlWarnings << text;
            });
        Core::getInstance()->tearDown();
        QCoreApplication::processEvents();
        qInstallMessageHandler(previous);
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }
};

EK_TEST_PROGRAM_MAIN(TestEntryPoints)
#include "tst_entrypoints.moc"

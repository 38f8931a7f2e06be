#include "circlelistwidget.h"
#include "ekimagebutton.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "logincontroller.h"
#include "mainwindow.h"
#include "mainwindowsteps.h"
#include "messagelistwidget.h"
#include "programsteps.h"
#include "systemalertwidget.h"
#include "treemodel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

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

// A button of the main window by its object name, clicked.
template <typename Button> void clickButton(const char *name)
{
    auto *button = MainWindowSteps::mainWindow()->findChild<Button *>(QLatin1String(name));
    QVERIFY2(button && button->isVisible(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A right click at that point of a list's viewport, as the window system delivers it.
void rightClick(QWidget *viewport, const QPoint &at)
{
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
}

// The organisation tree's row reached by those steps, its department opened by a click first.
QModelIndex treeRowOpened(const QList<MainWindowSteps::TreeStep> &steps)
{
    using namespace MainWindowSteps;
    clickTab(2);
    QList<TreeStep> path;
    for (const TreeStep &step : steps) {
        path << step;
        if (!QTest::qWaitFor([&] { return rowAt(path).isValid(); }, kWaitMs))
            return {};
        if (path.size() < steps.size() && !middle()->userList()->treeView()->isExpanded(rowAt(path)))
            clickTreeRow(rowAt(path));
    }
    return rowAt(path);
}

// Right-clicks the tree row and picks that entry of the menu it shows.
void treeMenuEntry(const QList<MainWindowSteps::TreeStep> &steps, const QString &text)
{
    const QModelIndex row = treeRowOpened(steps);
    QVERIFY2(row.isValid(), qPrintable(text));
    MyTreeView *tree = MainWindowSteps::middle()->userList()->treeView();
    tree->scrollTo(row);
    rightClick(tree->viewport(), tree->visualRect(row).center());
    QVERIFY2(clickMenuEntry(Core::getInstance()->lastMenu(), text), qPrintable(text));
}

const MainWindowSteps::TreeStep kMarket { TreeModel::DeptNoRole, "3" };
const MainWindowSteps::TreeStep kLina { TreeModel::ContactEkidRole, "10003" };

// Every door of the widget interface, from the logged-in main window.
const Door kDoors[] = {
    { "main window: 群发", "groupTransView", [] { clickMainButton("grouptransbtn"); } },
    { "main window: 设置 > 设置", "settingView", [] { clickSettingsMenuEntry(QStringLiteral("设置")); } },
    { "main window: 设置 > 关于", "aboutView", [] { clickSettingsMenuEntry(QStringLiteral("关于")); } },
    { "tray: 设置", "settingView", [] { QVERIFY(clickTrayEntry(QStringLiteral("设置"))); } },
    { "tray: 关于", "aboutView", [] { QVERIFY(clickTrayEntry(QStringLiteral("关于"))); } },
    { "main window: 群组 > ⊕群组", "circleCreateView",
        [] {
            MainWindowSteps::clickTab(3);
            QTest::mouseClick(MainWindowSteps::middle()->circleList()->createButton(), Qt::LeftButton);
        } },
    { "main window: 群组 > 右键 > 新建群组", "circleCreateView",
        [] {
            MainWindowSteps::clickTab(3);
            QWidget *list = MainWindowSteps::middle()->circleList()->listView()->viewport();
            rightClick(list, QPoint(20, list->height() - 5));
            QVERIFY(clickMenuEntry(MainWindowSteps::middle()->circleList()->findChild<QMenu *>("circleListMenu"),
                QStringLiteral("新建群组")));
        } },
    { "main window: 消息 > 验证消息", "circleAuthView",
        [] {
            MainWindowSteps::clickTab(1);
            clickButton<QWidget>("authalertButton");
        } },
    { "main window: 换肤", "changeSkinView", [] { clickButton<QToolButton>("sysSkinButton"); } },
    { "main window: 通讯录 > 我的空间 > 我的手机", "myPhoneWindow",
        [] {
            using namespace MainWindowSteps;
            clickTab(2);
            MyTreeView *tree = middle()->userList()->treeView();
            const QModelIndex devices = middle()->userList()->proxy()->index(0, 0);
            if (!tree->isExpanded(devices))
                clickTreeRow(devices);
            const QModelIndex phone = treeRow(devices, TreeModel::PlatformRole, "-1");
            QVERIFY(phone.isValid());
            const QPoint at = tree->visualRect(phone).topLeft() + QPoint(10, 10);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } },
    { "main window: 设置 > 移动端下载", "mobileDownloadView", [] { clickSettingsMenuEntry(QStringLiteral("移动端下载")); } },
    { "main window: 通讯录 > ⊕部门", "deptEditView",
        [] {
            MainWindowSteps::clickTab(2);
            clickButton<QPushButton>("createDeptBtn");
        } },
    { "main window: 通讯录 > ⊕人员", "empEditView",
        [] {
            MainWindowSteps::clickTab(2);
            clickButton<QPushButton>("createEmpBtn");
        } },
    { "main window: 通讯录 > 部门右键 > 新增部门", "deptEditView",
        [] { treeMenuEntry({ kMarket }, QStringLiteral("新增部门")); } },
    { "main window: 通讯录 > 部门右键 > 编辑部门", "deptEditView",
        [] { treeMenuEntry({ kMarket }, QStringLiteral("编辑部门")); } },
    { "main window: 通讯录 > 部门右键 > 添加成员", "empEditView",
        [] { treeMenuEntry({ kMarket }, QStringLiteral("添加成员")); } },
    { "main window: 通讯录 > 成员右键 > 添加成员", "empEditView",
        [] { treeMenuEntry({ kMarket, kLina }, QStringLiteral("添加成员")); } },
    { "main window: 通讯录 > 成员右键 > 编辑成员", "empEditView",
        [] { treeMenuEntry({ kMarket, kLina }, QStringLiteral("编辑成员")); } },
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
};

EK_TEST_PROGRAM_MAIN(TestEntryPoints)
#include "tst_entrypoints.moc"

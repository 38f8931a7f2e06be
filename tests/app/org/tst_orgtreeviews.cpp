#include "circlecontroller.h"
#include "testscene.h"
#include "core.h"
#include "devserverprocess.h"
#include "ekqmlprogrammain.h"
#include "grouptranscontroller.h"
#include "messageboxcloser.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "treemodel.h"

#include <QJSValue>
#include <QQuickItem>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QDateTime>
#include <QWheelEvent>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;
// 项目2组 under 市场部: with 155 employees the stand-in gives it 50 colleagues and 项目3组 below,
// one row more than a page holds.
const QString kBigDept = QStringLiteral("101");
const QString kBigDeptChild = QStringLiteral("102");
// The empty department and the colleague without a post the administrator adds under 市场部.
const QString kEmptyDept = QStringLiteral("31");
const QString kNewcomerPhone = QStringLiteral("13911110001");

using EkTest::click;
using EkTest::findItem;
using EkTest::screenshot;
using EkTest::windowItem;
using ProgramSteps::qmlLoginWindow;
using ProgramSteps::qmlMainWindow;
} // namespace

// The QML interface's organisation tab and colleague pickers on a real X server against the
// stand-in with 155 employees: the rows' texts, a department of more than one page turned with
// its page row, and in the pickers the pages and the choice of whole departments.
class TestOrgTreeViews : public EkTest::CleanStart
{
    Q_OBJECT

private:
    OrgArchController *controller() { return OrgArchController::getInstance(); }

    static QString rowText(QQuickWindow *window, const QString &row, const QString &item)
    {
        QQuickItem *found = findItem(windowItem(window, row), item);
        return found && found->isVisible() ? found->property("text").toString() : QStringLiteral("<hidden>");
    }

    // The colleagues of the stand-in's directory under a department and its sub-departments.
    static int membersBelow(const QString &deptno)
    {
        return ProgramSteps::count(
            "with recursive below(deptno) as (select ? union select dept.deptno from dept, below "
            "where dept.parentno = below.deptno and dept.orgid = '1001') "
            "select count(distinct ekid) from emp where orgid = '1001' and deptno in (select deptno from below)",
            { deptno });
    }

    // The stored colleagues of one department.
    QSet<QString> storedColleagues(const QString &deptno)
    {
        QSet<QString> ekids;
        for (const QVariant &employee : controller()->getEmpFromLocal("1001", deptno))
            ekids << employee.toMap().value("ekid").toString();
        return ekids;
    }

    // The colleagues and the page row under a node of a tree: {"ekids", "page" ("current/total" or
    // empty)}.
    static QPair<QSet<QString>, QString> nodeRows(TreeModel *tree, const QModelIndex &node)
    {
        QSet<QString> ekids;
        QString page;
        for (int row = 0; node.isValid() && row < tree->rowCount(node); ++row) {
            const QModelIndex index = tree->index(row, 0, node);
            const QString type = tree->data(index, TreeModel::NodeTypeRole).toString();
            if (type == "emp")
                ekids << tree->data(index, TreeModel::ContactEkidRole).toString();
            else if (type == "page")
                page = tree->data(index, TreeModel::CurrentPageRole).toString() + "/"
                    + tree->data(index, TreeModel::TotalPageRole).toString();
        }
        return { ekids, page };
    }

    // The node of a department under a parent node of the selection tree (the top level when the
    // parent is invalid).
    static QModelIndex selectionNode(const QModelIndex &parent, const QString &deptno)
    {
        TreeModel *tree = Core::getInstance()->getSelectedTreeModel();
        for (int row = 0; row < tree->rowCount(parent); ++row) {
            const QModelIndex index = tree->index(row, 0, parent);
            if (tree->data(index, TreeModel::DeptNoRole).toString() == deptno)
                return index;
        }
        return {};
    }

    // Scrolls a list of the window to its last row, as a person does to reach the page row, until
    // the named item of that row shows.
    static bool scrolledToEnd(QQuickWindow *window, const QString &list, const QString &name)
    {
        QQuickItem *view = windowItem(window, list);
        return view && QTest::qWaitFor([&] {
            // To the last row itself: rows of unlike heights leave the list's own end an estimate.
            QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, view->property("count").toInt() - 1),
                Q_ARG(int, 2 /* ListView.End */));
            EkTest::waitForLayout(window);
            QQuickItem *item = windowItem(window, name);
            return item && item->isVisible() && EkTest::centreShown(window, item);
        }, kWaitMs);
    }

    static QString alertOf(QQuickWindow *window)
    {
        QQuickItem *text = findItem(windowItem(window, "alert"), "alertText");
        return text ? text->property("text").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_server.start({ "--seed-password", kPassword, "--employees", "155" }), qPrintable(m_server.errorText()));
        ProgramSteps::useServer(m_server);
        QVERIFY(qmlLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isExposed(), 10000);
        // Each change to the directory is stored, then the tree is built anew at the top level:
        // the views are clicked once the last build is done, or it takes them back to the top.
        QSignalSpy loaded(controller(), &OrgArchController::loadCompleteResult);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlMainWindow() && qmlMainWindow()->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(storedColleagues(kBigDept).size() == 50 && !loaded.isEmpty(), kWaitMs);

        // The administrator adds an empty department and a colleague without a post to 市场部.
        loaded.clear();
        controller()->editDept(QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "parentno", "3" },
            { "deptno", kEmptyDept }, { "name", "渠道组" }, { "extra", "9" } });
        QTRY_VERIFY_WITH_TIMEOUT(controller()->getDeptNameById(kEmptyDept) == "渠道组" && !loaded.isEmpty(), kWaitMs);
        loaded.clear();
        controller()->editEmp(QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "ekid", 0 }, { "deptno", "3" },
            { "userid", kNewcomerPhone }, { "name", "赵新" }, { "phone", kNewcomerPhone }, { "password", "first-pw" },
            { "usertype", 1 }, { "extra", "0" } });
        QTRY_VERIFY_WITH_TIMEOUT(
            controller()->getEmpByUserId("1001", kNewcomerPhone).value("name") == "赵新" && !loaded.isEmpty(), kWaitMs);
        m_newcomer = controller()->getEmpByUserId("1001", kNewcomerPhone).value("ekid").toString();
    }

    // The first level under the organisation's "name [number]"; a department shows "(online/
    // members)" unless it has none; a colleague his post in brackets, "[成员]" without one.
    void rowsShowTheirCounts()
    {
        QmlDoorSteps::showOrgTop();
        QQuickWindow *main = qmlMainWindow();
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(main, "treeRow_org"), QString("Ekvo [1001]"), kWaitMs);
        screenshot(main, "orgtreeviews-top.png");
        QmlDoorSteps::clickInMainView({ "treeRow_dept3" });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "treeRow_" + m_newcomer), kWaitMs);
        QTRY_COMPARE(rowText(main, "treeRow_dept" + kBigDept, "rowState"),
            QString("(0/%1)").arg(membersBelow(kBigDept)));
        QCOMPARE(rowText(main, "treeRow_dept" + kEmptyDept, "rowName"), QString("渠道组"));
        QCOMPARE(rowText(main, "treeRow_dept" + kEmptyDept, "rowState"), QString("<hidden>"));
        QCOMPARE(rowText(main, "treeRow_10003", "rowName"), QString("李娜 [市场专员]"));
        QCOMPARE(rowText(main, "treeRow_10003", "rowPhone"), QString("13800010003"));
        QCOMPARE(rowText(main, "treeRow_" + m_newcomer, "rowName"), QString("赵新 [成员]"));
        screenshot(main, "orgtreeviews-rows.png");
    }

    // 项目2组 holds one row more than a page: 项目3组 and 49 colleagues, then "1/2"; "下一页" shows
    // the 50th colleague, "上一页" the first page again. Going back closes the department.
    void departmentTurnsItsPages()
    {
        QQuickWindow *main = qmlMainWindow();
        TreeModel *tree = Core::getInstance()->getTreeModel();
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "treeRow_dept3", "treeRow_dept" + kBigDept });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "treeRow_dept" + kBigDeptChild), kWaitMs);
        const QModelIndex node = OnlineStatController::getInstance()->getIndexOfDept(kBigDept);
        QTRY_COMPARE(nodeRows(tree, node).second, QString("1/2"));
        const QSet<QString> first = nodeRows(tree, node).first;
        QCOMPARE(first.size(), 49);
        QVERIFY(scrolledToEnd(main, "treeList", "treePageRow"));
        QCOMPARE(EkTest::itemText(main, "treePageText"), QString("1/2"));
        screenshot(main, "orgtreeviews-page1.png");
        // Nothing before the first page.
        QSignalSpy rebuilt(tree, &QAbstractItemModel::rowsRemoved);
        click(main, "treePrePage");
        QCOMPARE(rebuilt.count(), 0);

        click(main, "treeNextPage");
        QTRY_COMPARE(EkTest::itemText(main, "treePageText"), QString("2/2"));
        const QSet<QString> second = nodeRows(tree, node).first;
        QCOMPARE(second.size(), 1);
        QCOMPARE(first + second, storedColleagues(kBigDept));
        const QString last = *second.begin();
        QTRY_VERIFY(EkTest::itemShown(main, "treeRow_" + last));
        QVERIFY(!EkTest::itemShown(main, "treeRow_dept" + kBigDeptChild));
        screenshot(main, "orgtreeviews-page2.png");
        // Nothing after the last page.
        rebuilt.clear();
        click(main, "treeNextPage");
        QCOMPARE(rebuilt.count(), 0);

        click(main, "treePrePage");
        QTRY_COMPARE(nodeRows(tree, node).first, first);
        QTRY_VERIFY(EkTest::itemShown(main, "treeRow_dept" + kBigDeptChild));
        QVERIFY(scrolledToEnd(main, "treeList", "treePageRow"));
        QTRY_COMPARE(EkTest::itemText(main, "treePageText"), QString("1/2"));

        click(main, "treeBack");
        QTRY_COMPARE(tree->rowCount(node), 0);
        QTRY_VERIFY(EkTest::itemShown(main, "treeRow_dept" + kBigDept));
    }

    // A notification's recipient picker: 项目2组's pages; a whole department chosen (its own
    // colleagues only), refused when empty or beyond the limit of 50, and taken off again.
    void pickerPagesAndChoosesWholeDepartments()
    {
        QQuickWindow *picker = QmlDoorSteps::notificationRecipientPicker();
        QVERIFY(picker);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(picker, "selectDept_3"), kWaitMs);

        // 市场部 whole: its own colleagues, none of its groups'.
        click(picker, "selectDeptTick_3");
        QTRY_COMPARE(alertOf(picker), QString("选择人员仅为本部门下人员"));
        const QSet<QString> market = storedColleagues("3");
        QVERIFY(market.contains("10003") && market.contains(m_newcomer));
        QTRY_COMPARE(QmlDoorSteps::pickerChosen(picker), market);
        screenshot(picker, "orgtreeviews-picker-whole.png");

        // 渠道组 has nobody to choose.
        click(picker, "selectDept_3");
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(picker, "selectDept_" + kEmptyDept), kWaitMs);
        click(picker, "selectDeptTick_" + kEmptyDept);
        QTRY_COMPARE(alertOf(picker), QString("此部门下无可选人员，请重新选择"));
        QCOMPARE(QmlDoorSteps::pickerChosen(picker), market);

        // 项目2组's second page brings its 50th colleague; one is chosen from there.
        click(picker, "selectDept_" + kBigDept);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(picker, "selectDept_" + kBigDeptChild), kWaitMs);
        QVERIFY(scrolledToEnd(picker, "selectTree", "selectPageRow"));
        QCOMPARE(EkTest::itemText(picker, "selectPageText"), QString("1/2"));
        screenshot(picker, "orgtreeviews-picker-page1.png");
        click(picker, "selectNextPage");
        QTRY_COMPARE(EkTest::itemText(picker, "selectPageText"), QString("2/2"));
        const QModelIndex marketNode = selectionNode(QModelIndex(), "3");
        const QModelIndex bigNode = selectionNode(marketNode, kBigDept);
        TreeModel *tree = Core::getInstance()->getSelectedTreeModel();
        const QSet<QString> second = nodeRows(tree, bigNode).first;
        QCOMPARE(second.size(), 1);
        const QString last = *second.begin();
        click(picker, "selectRow_" + last);
        QTRY_VERIFY(EkTest::itemShown(picker, "chosen_" + last));
        screenshot(picker, "orgtreeviews-picker-page2.png");

        // 项目3组's 50 colleagues do not fit beside those chosen.
        click(picker, "selectPrePage");
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(picker, "selectDept_" + kBigDeptChild), kWaitMs);
        click(picker, "selectDeptTick_" + kBigDeptChild);
        QTRY_COMPARE(alertOf(picker), QString("超出最大选择人数限制，请重新选择"));
        QCOMPARE(QmlDoorSteps::pickerChosen(picker), market + second);
        screenshot(picker, "orgtreeviews-picker-limit.png");

        // Back up, each level left is closed; 市场部 taken off again leaves the one chosen alone.
        click(picker, "selectBack");
        QTRY_COMPARE(tree->rowCount(bigNode), 0);
        click(picker, "selectBack");
        QTRY_COMPARE(tree->rowCount(marketNode), 0);
        QTRY_VERIFY(EkTest::itemShown(picker, "selectDept_3"));
        click(picker, "selectDeptTick_3");
        QTRY_COMPARE(QmlDoorSteps::pickerChosen(picker), second);
        click(picker, "selectFinish");
        QTRY_VERIFY(!EkTest::shownWindow("notificationRecipientFarm"));
        if (QQuickWindow *editor = EkTest::shownWindow("newNotification"))
            editor->close();
    }

    // The picker open on 项目2组's first page while the selection tree is rebuilt (the connection
    // goes: the user is off line): the picker opens 项目2组 again in the rebuilt tree, where
    // "返回上级" and the page row's "下一页" act on the rows as they are now; it works on afterwards.
    void pickerFollowsARebuild_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("返回上级") << "selectBack";
        QTest::newRow("下一页") << "selectNextPage";
    }

    void pickerFollowsARebuild()
    {
        QFETCH(QString, clicked);
        QQuickWindow *picker = QmlDoorSteps::notificationRecipientPicker();
        QVERIFY(picker);
        QVERIFY(QmlDoorSteps::showSelectionLevel(picker, { "3", kBigDept }));
        QVERIFY(scrolledToEnd(picker, "selectTree", "selectPageRow"));
        QCOMPARE(EkTest::itemText(picker, "selectPageText"), QString("1/2"));

        const auto backOnLine = qScopeGuard([this] { m_server.control("unmute-heartbeat"); });
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::sessionBeats(), kWaitMs);
        QSignalSpy rebuilt(Core::getInstance()->getSelectedTreeModel(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(ProgramSteps::muteOwnHeartbeats(m_server));
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 1, kWaitMs);
        QVERIFY(!rebuilt.isEmpty());
        QVERIFY(scrolledToEnd(picker, "selectTree", "selectPageRow"));
        QCOMPARE(EkTest::itemText(picker, "selectPageText"), QString("1/2"));
        screenshot(picker, "orgtreeviews-picker-rebuilt.png");
        click(picker, clicked);
        if (clicked == "selectBack")
            QTRY_VERIFY(EkTest::itemShown(picker, "selectDept_" + kBigDept) && EkTest::itemShown(picker, "selectBack"));
        else
            QTRY_COMPARE(EkTest::itemText(picker, "selectPageText"), QString("2/2"));

        m_server.control("unmute-heartbeat");
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 0, kWaitMs);
        QVERIFY(QmlDoorSteps::showSelectionLevel(picker, { "3", kBigDept }));
        QVERIFY(scrolledToEnd(picker, "selectTree", "selectPageRow"));
        click(picker, "selectNextPage");
        QTRY_COMPARE(EkTest::itemText(picker, "selectPageText"), QString("2/2"));
        click(picker, "selectFinish");
        QTRY_VERIFY(!EkTest::shownWindow("notificationRecipientFarm"));
        if (QQuickWindow *editor = EkTest::shownWindow("newNotification"))
            editor->close();
    }

    // Group sending: 项目2组 and 项目3组 ticked whole are 100 colleagues; neither 李娜 nor 刘洋 by
    // their rows, nor 项目1组 whole, is taken beyond them. The tree's bar shows where a level is
    // longer than the tree. The text goes to the 100.
    void groupSendingTakesAtMostAHundred()
    {
        QmlDoorSteps::clickInMainView({ "groupSendButton" });
        QQuickWindow *group = QmlDoorSteps::waitForShownWindow("groupTransView");
        QVERIFY(group);
        GroupTransController *selection = GroupTransController::getInstance();
        QVERIFY(QmlDoorSteps::showSelectionLevel(group, { "3" }));
        QTRY_VERIFY(EkTest::itemShown(group, "selectDeptTick_" + kBigDept));
        click(group, "selectDeptTick_" + kBigDept);
        QTRY_COMPARE(EkTest::itemText(group, "groupSelectedCount"), QString("已选择 50 人"));
        click(group, "selectDept_" + kBigDept);
        QTRY_VERIFY(EkTest::itemShown(group, "selectDeptTick_" + kBigDeptChild));
        // 项目2组 is longer than the tree: its bar shows, not only while the list moves.
        QQuickItem *bar = windowItem(group, "selectTreeScrollBar");
        QTRY_VERIFY(bar && bar->isVisible() && bar->property("size").toReal() < 1.0);
        auto *handle = bar->property("contentItem").value<QQuickItem *>();
        QTRY_VERIFY(handle && handle->opacity() > 0.5 && handle->height() > 0);
        QVERIFY(EkTest::centreShown(group, bar));
        click(group, "selectDeptTick_" + kBigDeptChild);
        QTRY_COMPARE(EkTest::itemText(group, "groupSelectedCount"), QString("已选择 100 人"));
        const QSet<QString> hundred = storedColleagues(kBigDept) + storedColleagues(kBigDeptChild);
        QCOMPARE(hundred.size(), 100);
        const QStringList ticked = selection->getSelectedEmp();
        QCOMPARE(QSet<QString>(ticked.cbegin(), ticked.cend()), hundred);
        screenshot(group, "orgtreeviews-groupsending.png");

        const QList<QPair<QStringList, QString>> beyond { { { "3" }, "10003" }, { { "2" }, "10004" } };
        for (const auto &colleague : beyond) {
            QVERIFY(QmlDoorSteps::showSelectionLevel(group, colleague.first));
            const QString row = "selectRow_" + colleague.second;
            QTRY_VERIFY(EkTest::itemShown(group, row));
            click(group, row);
            QTRY_COMPARE(EkTest::itemText(group, "groupWarning"), QString("每次选择人数仅限100人，请重新选择"));
            QVERIFY(EkTest::itemShown(group, "groupWarning"));
            QVERIFY(!QmlDoorSteps::selectionTicked(group, row));
            QVERIFY(!selection->isEmpSelected(colleague.second));
        }
        click(group, "selectDeptTick_100");
        QVERIFY(!QmlDoorSteps::selectionTicked(group, "selectDept_100"));
        QVERIFY(!selection->isDeptSelected("100"));
        QCOMPARE(EkTest::itemText(group, "groupSelectedCount"), QString("已选择 100 人"));
        screenshot(group, "orgtreeviews-groupsending-refused.png");

        windowItem(group, "groupInput")->setProperty("text", QStringLiteral("百人群发"));
        click(group, "groupSendButton");
        QTRY_COMPARE(ProgramSteps::count("select count(*) from msgrecord where category = 2 and content = ?",
                         { QStringLiteral("百人群发") }),
            1);
        const QStringList sent = ProgramSteps::row("select gtekidlist from msgrecord where category = 2 and content = ?",
            { QStringLiteral("百人群发") })
                                     .value("gtekidlist")
                                     .toString()
                                     .split(',');
        QCOMPARE(QSet<QString>(sent.cbegin(), sent.cend()), hundred);
        QCOMPARE(sent.size(), 100);
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
    }

    // 创建群组 and 添加群组成员 choose in the colleague picker: a colleague from 项目2组's second page,
    // 项目3组 whole, more than the 50 of other pickers; one taken off in the picker, one in the view.
    // The circle is made with them; a colleague from 客户端组 joins it later, its members staying.
    void circlePickersChooseFromTheTree()
    {
        QmlDoorSteps::clickInMainView({ "circleTab", "createCircleButton" });
        QQuickWindow *create = QmlDoorSteps::waitForShownWindow("circleCreateView");
        QVERIFY(create);
        windowItem(create, "circleNameField")->setProperty("text", QStringLiteral("项目二三组"));
        click(create, "chooseMembersButton");
        QQuickWindow *picker = QmlDoorSteps::waitForShownWindow("circleMemberFarm");
        QVERIFY(picker);
        QVERIFY(QmlDoorSteps::showSelectionLevel(picker, { "3" }));
        QTRY_VERIFY(EkTest::itemShown(picker, "selectRow_10003"));
        click(picker, "selectRow_10003");
        click(picker, "selectDept_" + kBigDept);
        QTRY_VERIFY(EkTest::itemShown(picker, "selectDept_" + kBigDeptChild));
        QVERIFY(scrolledToEnd(picker, "selectTree", "selectPageRow"));
        click(picker, "selectNextPage");
        QTRY_COMPARE(EkTest::itemText(picker, "selectPageText"), QString("2/2"));
        TreeModel *tree = Core::getInstance()->getSelectedTreeModel();
        const QSet<QString> second = nodeRows(tree, selectionNode(selectionNode(QModelIndex(), "3"), kBigDept)).first;
        QCOMPARE(second.size(), 1);
        const QString last = *second.begin();
        click(picker, "selectRow_" + last);
        QTRY_VERIFY(EkTest::itemShown(picker, "chosen_" + last));
        click(picker, "selectPrePage");
        QTRY_VERIFY(EkTest::itemShown(picker, "selectDeptTick_" + kBigDeptChild));
        click(picker, "selectDeptTick_" + kBigDeptChild);
        QTRY_COMPARE(alertOf(picker), QString("选择人员仅为本部门下人员"));
        const QSet<QString> third = storedColleagues(kBigDeptChild);
        QTRY_COMPARE(QmlDoorSteps::pickerChosen(picker), third + QSet<QString>({ "10003", last }));
        screenshot(picker, "orgtreeviews-circle-picker.png");
        click(picker, "chosen_" + last);
        QTRY_COMPARE(QmlDoorSteps::pickerChosen(picker), third + QSet<QString>({ "10003" }));
        click(picker, "selectFinish");
        QTRY_VERIFY(!EkTest::shownWindow("circleMemberFarm"));

        // The view's list: a click takes 李娜 off again.
        QTRY_COMPARE(EkTest::itemText(create, "chosenCount"), QString("选择成员（已选 51 人）"));
        QTRY_VERIFY(EkTest::itemShown(create, "chosenMember_10003"));
        click(create, "chosenMember_10003");
        QTRY_COMPARE(EkTest::itemText(create, "chosenCount"), QString("选择成员（已选 50 人）"));
        QVERIFY(!EkTest::windowItem(create, "chosenMember_10003"));
        screenshot(create, "orgtreeviews-circle-create.png");
        QSignalSpy saved(CircleController::getInstance(), &CircleController::saveCircleResult);
        click(create, "createOk");
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), kWaitMs);
        QQuickWindow *chat = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chat = EkTest::shownWindow("circleChatView")) && chat->isExposed(), kWaitMs);
        // The creator and the 50.
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(chat, "memberTitle"), QString("群组成员:51"), kWaitMs);

        // 添加群组成员: the members stay chosen and cannot be taken off; 王芳 joins.
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        QTRY_VERIFY(EkTest::itemShown(chat, "memberAddButton"));
        click(chat, "memberAddButton");
        QQuickWindow *add = QmlDoorSteps::waitForShownWindow("circleCreateView");
        QVERIFY(add);
        QCOMPARE(add->title(), QString("添加群组成员"));
        QTRY_COMPARE(EkTest::itemText(add, "chosenCount"), QString("选择成员（已选 51 人）"));
        QJSValue first;
        QMetaObject::invokeMethod(add->property("chosen").value<QObject *>(), "get", Q_RETURN_ARG(QJSValue, first),
            Q_ARG(int, 0));
        click(add, "chosenMember_" + first.property("contactekid").toString());
        QCOMPARE(EkTest::itemText(add, "chosenCount"), QString("选择成员（已选 51 人）"));
        click(add, "chooseMembersButton");
        picker = QmlDoorSteps::waitForShownWindow("circleMemberFarm");
        QVERIFY(picker);
        const QSet<QString> members = QmlDoorSteps::pickerChosen(picker);
        QCOMPARE(members.size(), 51);
        QVERIFY(QmlDoorSteps::showSelectionLevel(picker, { "2", "4" }));
        QTRY_VERIFY(EkTest::itemShown(picker, "selectRow_10002"));
        click(picker, "selectRow_10002");
        QTRY_COMPARE(QmlDoorSteps::pickerChosen(picker), members + QSet<QString>({ "10002" }));
        screenshot(picker, "orgtreeviews-circle-add-picker.png");
        click(picker, "selectFinish");
        QTRY_COMPARE(EkTest::itemText(add, "chosenCount"), QString("选择成员（已选 52 人）"));
        click(add, "createOk");
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("circleCreateView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(chat, "memberTitle"), QString("群组成员:52"), kWaitMs);
        screenshot(chat, "orgtreeviews-circle-members.png");
        chat->close();
    }

    // An editor's colleagues, all 50 of 项目3组 ticked whole: their chips stay inside the window
    // above 保存(S), the label beside them in sight; the list scrolls to its last chip, which a
    // click takes off. The notification's editor and the plan's (whose editor the schedules share).
    void longChoiceStaysInTheEditor_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("newButton");
        QTest::addColumn<QString>("editorName");
        QTest::addColumn<QString>("addButton");
        QTest::addColumn<QString>("farmName");
        QTest::addColumn<QString>("chipPrefix");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("saveButton");
        // The editor's row below the chips, which stays above 保存(S) too; none in the notification's.
        QTest::addColumn<QString>("rowBelow");
        QTest::newRow("新建通知") << "组织通知"
                              << "notificationView"
                              << "newNotificationButton"
                              << "newNotification"
                              << "addNotificationRecipient"
                              << "notificationRecipientFarm"
                              << "notificationRecipient"
                              << "接收者:"
                              << "notificationSaveButton"
                              << "";
        QTest::newRow("新建计划") << "项目计划"
                              << "planView"
                              << "planNewButton"
                              << "newPlanView"
                              << "planAddAssigned"
                              << "planAssignFarm"
                              << "planAssignRowChip"
                              << "执行人:"
                              << "newPlanSaveButton"
                              << "planReaderRow";
    }

    void longChoiceStaysInTheEditor()
    {
        QFETCH(QString, tile);
        QFETCH(QString, view);
        QFETCH(QString, newButton);
        QFETCH(QString, editorName);
        QFETCH(QString, addButton);
        QFETCH(QString, farmName);
        QFETCH(QString, chipPrefix);
        QFETCH(QString, label);
        QFETCH(QString, saveButton);
        QFETCH(QString, rowBelow);
        QmlDoorSteps::clickAppTile(tile);
        QQuickWindow *office = QmlDoorSteps::waitForShownWindow(view);
        QVERIFY(office);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(office, "defaultPageButton") || EkTest::itemShown(office, newButton),
            kWaitMs);
        click(office, EkTest::itemShown(office, "defaultPageButton") ? QString("defaultPageButton") : newButton);
        QQuickWindow *editor = QmlDoorSteps::waitForShownWindow(editorName);
        QVERIFY(editor);
        click(editor, addButton);
        QQuickWindow *picker = QmlDoorSteps::waitForShownWindow(farmName);
        QVERIFY(picker);
        QVERIFY(QmlDoorSteps::showSelectionLevel(picker, { "3", kBigDept }));
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(picker, "selectDeptTick_" + kBigDeptChild), kWaitMs);
        click(picker, "selectDeptTick_" + kBigDeptChild);
        const QSet<QString> chosen = storedColleagues(kBigDeptChild);
        QTRY_COMPARE(QmlDoorSteps::pickerChosen(picker), chosen);
        click(picker, "selectFinish");
        QTRY_VERIFY(!EkTest::shownWindow(farmName));
        const int last = chosen.size() - 1;
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(editor, chipPrefix + QString::number(last)), kWaitMs);
        EkTest::waitForLayout(editor);
        screenshot(editor, "orgtreeviews-long-choice-" + editorName + ".png");

        QVERIFY2(shownText(editor, label), qPrintable(label));
        const QRectF save = sceneRect(windowItem(editor, saveButton));
        QVERIFY(!save.isEmpty());
        const auto chipsClear = [&] {
            for (int i = 0; i <= last; ++i) {
                QQuickItem *chip = windowItem(editor, chipPrefix + QString::number(i));
                if (chip && EkTest::centreShown(editor, chip) && sceneRect(chip).intersects(save))
                    return false;
            }
            return true;
        };
        QVERIFY(chipsClear());
        if (!rowBelow.isEmpty())
            QVERIFY(sceneRect(windowItem(editor, rowBelow)).bottom() <= save.top());
        // Scrolled as a person does, with the wheel over the chips.
        QQuickItem *lastChip = windowItem(editor, chipPrefix + QString::number(last));
        const QPoint over = EkTest::centreOf(windowItem(editor, chipPrefix + "0"));
        for (int turn = 0; turn < 40 && !EkTest::centreShown(editor, lastChip); ++turn) {
            wheel(editor, over, -120);
            EkTest::waitForLayout(editor);
        }
        QVERIFY(chipsClear());
        QVERIFY(EkTest::centreShown(editor, lastChip));
        QVERIFY(shownText(editor, label));
        // Clicked once the list stands still, as a person does: a click on a moving list stops it.
        QQuickItem *list = lastChip->parentItem();
        while (list && !list->inherits("QQuickFlickable"))
            list = list->parentItem();
        QVERIFY(list);
        QTRY_VERIFY(!list->property("moving").toBool());
        QVERIFY(EkTest::centreShown(editor, lastChip));
        screenshot(editor, "orgtreeviews-long-choice-" + editorName + "-end.png");
        EkTest::clickItem(editor, lastChip);
        QTRY_VERIFY(!windowItem(editor, chipPrefix + QString::number(last)));
        QVERIFY(windowItem(editor, chipPrefix + QString::number(last - 1)));
        editor->close();
        QTRY_VERIFY(!EkTest::shownWindow(editorName));
        office->close();
        QTRY_VERIFY(!EkTest::shownWindow(view));
    }

    // 市场部 → 项目2组 → 项目3组 open in 通讯录 while the administrator changes the chart from a row's
    // menu there: a member edited, then one deleted. Each change rebuilds the chart, and the tab
    // shows 项目3组 again with the change; "<" still goes back level by level. (Last: it deletes one
    // of the colleagues the pickers above count.)
    void openedLevelsStayThroughChanges()
    {
        QQuickWindow *main = qmlMainWindow();
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "treeRow_dept3", "treeRow_dept" + kBigDept, "treeRow_dept" + kBigDeptChild });
        // Two colleagues whose rows show in the level.
        QStringList shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = shownRows(main, storedColleagues(kBigDeptChild))).size() >= 2, kWaitMs);
        const QString edited = shown.at(0);
        const QString deleted = shown.at(1);
        const QString name = controller()->getEmpByEkidAndOrg(1001, edited).name;
        QTRY_COMPARE(EkTest::itemText(main, "treeBackText"), QString("< 项目3组"));
        screenshot(main, "orgtreeviews-levels-before.png");

        QSignalSpy rebuilt(Core::getInstance()->getTreeModel(), &QAbstractItemModel::rowsRemoved);
        click(main, "treeRow_" + edited, Qt::RightButton);
        QVERIFY(EntryPointSteps::clickPoppedUpEntry(QStringLiteral("编辑成员")));
        QQuickWindow *form = QmlDoorSteps::waitForShownWindow("empEditView");
        QVERIFY(form);
        QVERIFY(EkTest::retypeText(form, "empPostField", QStringLiteral("调研员"), kWaitMs));
        click(form, "empOkButton");
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("empEditView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rowText(main, "treeRow_" + edited, "rowName"), name + " [调研员]", kWaitMs);
        QVERIFY(!rebuilt.isEmpty());
        QCOMPARE(EkTest::itemText(main, "treeBackText"), QString("< 项目3组"));
        screenshot(main, "orgtreeviews-levels-edited.png");

        rebuilt.clear();
        {
            MessageBoxCloser agree(true);
            click(main, "treeRow_" + deleted, Qt::RightButton);
            QVERIFY(EntryPointSteps::clickPoppedUpEntry(QStringLiteral("删除成员")));
            QTRY_VERIFY_WITH_TIMEOUT(!storedColleagues(kBigDeptChild).contains(deleted), kWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rebuilt.isEmpty() && !EkTest::windowItem(main, "treeRow_" + deleted)
                && EkTest::itemShown(main, "treeRow_" + edited),
            kWaitMs);
        QCOMPARE(EkTest::itemText(main, "treeBackText"), QString("< 项目3组"));
        screenshot(main, "orgtreeviews-levels-deleted.png");

        for (const QString &level : { QString("< 项目2组"), QString("< 市场部") }) {
            click(main, "treeBack");
            QTRY_COMPARE(EkTest::itemText(main, "treeBackText"), level);
        }
        click(main, "treeBack");
        QTRY_VERIFY(!EkTest::itemShown(main, "treeBack") && EkTest::itemShown(main, "treeRow_dept3"));
    }

private:
    static QRectF sceneRect(QQuickItem *item)
    {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

    // A text of the window reads so and its middle shows.
    static bool shownText(QQuickWindow *window, const QString &text)
    {
        QList<QQuickItem *> pending { window->contentItem() };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->isVisible() && item->property("text").toString() == text && EkTest::centreShown(window, item))
                return true;
            pending += item->childItems();
        }
        return false;
    }

    static void wheel(QQuickWindow *window, const QPoint &at, int delta)
    {
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        // A list takes the time between two turns for their speed: each turn comes later.
        static ulong timestamp = 0;
        timestamp = qMax(ulong(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff), timestamp + 50);
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(window, &event);
    }

    // The colleagues among these whose rows show in the window, by row.
    static QStringList shownRows(QQuickWindow *window, const QSet<QString> &ekids)
    {
        QList<QPair<qreal, QString>> rows;
        for (const QString &ekid : ekids) {
            QQuickItem *row = windowItem(window, "treeRow_" + ekid);
            if (row && row->isVisible() && EkTest::centreShown(window, row))
                rows.append({ row->mapToScene(QPointF(0, 0)).y(), ekid });
        }
        std::sort(rows.begin(), rows.end());
        QStringList shown;
        for (const auto &row : rows)
            shown << row.second;
        return shown;
    }

    DevServerProcess m_server;
    QString m_newcomer;
};

EK_TEST_QML_PROGRAM_MAIN(TestOrgTreeViews)
#include "tst_orgtreeviews.moc"

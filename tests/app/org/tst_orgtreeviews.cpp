#include "core.h"
#include "devserverprocess.h"
#include "ekqmlprogrammain.h"
#include "grouptranscontroller.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "treemodel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>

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
class TestOrgTreeViews : public QObject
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
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlMainWindow() && qmlMainWindow()->isExposed(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(storedColleagues(kBigDept).size(), 50, kWaitMs);

        // The administrator adds an empty department and a colleague without a post to 市场部.
        controller()->editDept(QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "parentno", "3" },
            { "deptno", kEmptyDept }, { "name", "渠道组" }, { "extra", "9" } });
        QTRY_COMPARE_WITH_TIMEOUT(controller()->getDeptNameById(kEmptyDept), QString("渠道组"), kWaitMs);
        controller()->editEmp(QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "ekid", 0 }, { "deptno", "3" },
            { "userid", kNewcomerPhone }, { "name", "赵新" }, { "phone", kNewcomerPhone }, { "password", "first-pw" },
            { "usertype", 1 }, { "extra", "0" } });
        QTRY_COMPARE_WITH_TIMEOUT(
            controller()->getEmpByUserId("1001", kNewcomerPhone).value("name").toString(), QString("赵新"), kWaitMs);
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

    // Group sending ticks whole departments up to 100 colleagues.
    void groupSendingTakesAtMostAHundred()
    {
        QmlDoorSteps::clickInMainView({ "groupSendButton" });
        QQuickWindow *group = QmlDoorSteps::waitForShownWindow("groupTransView");
        QVERIFY(group);
        for (const QString &dept : { QStringLiteral("100"), kBigDept, kBigDeptChild }) {
            showDepartment(group, dept);
            click(group, "groupDept_" + dept);
        }
        QTRY_COMPARE(EkTest::itemText(group, "groupWarning"), QString("每次选择人数仅限100人，请重新选择"));
        QVERIFY(EkTest::itemShown(group, "groupWarning"));
        QVERIFY(!windowItem(group, "groupDept_" + kBigDeptChild)->property("checked").toBool());
        QVERIFY(!GroupTransController::getInstance()->isDeptSelected(kBigDeptChild));
        QCOMPARE(EkTest::itemText(group, "groupSelectedCount"), QString("已选择 100 人"));
        screenshot(group, "orgtreeviews-groupsending.png");
        group->close();
    }

private:
    DevServerProcess m_server;
    QString m_newcomer;

    // Scrolls the group-sending window's department list to a department.
    static void showDepartment(QQuickWindow *group, const QString &deptno)
    {
        const QVariantList depts = group->property("depts").toList();
        int at = 0;
        while (at < depts.size() && depts.at(at).toMap().value("deptno").toString() != deptno)
            ++at;
        QVERIFY2(at < depts.size(), qPrintable(deptno));
        QMetaObject::invokeMethod(windowItem(group, "groupDepts"), "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 2));
        QTRY_VERIFY(EkTest::itemShown(group, "groupDept_" + deptno));
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestOrgTreeViews)
#include "tst_orgtreeviews.moc"

/*
 * Builds the organisation tree and the selection tree from one stored fixture and compares their
 * rows with expected pages, counts, presence and ticks. initTestCase writes departments and
 * employees into the two table models and initialises the controller; the slots then call the
 * controller and read the rows back as maps through the static helpers. The trees, tables,
 * presence and ticks sit in singletons that all slots share, and Qt Test runs the slots in
 * declaration order. So a slot that ticks entries or pushes changes has to undo them, or the later
 * counts no longer hold.
 */
#include "cdatabase.h"
#include "core.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "ekcontact.h"
#include "emptablemodel.h"
#include "ektestgui.h"
#include "grouptranscontroller.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "treemodel.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>

// The organisation tree and the selection tree filled page by page (50 rows) from stored
// departments and employees, with Qt's model tester watching both trees.
//
// Fixture (organisation 81000001, logged in as 1001), departments at the top level:
//   A: 30 sub-departments, 100 employees     B: 120 sub-departments, 10 employees
//   C: 50 employees (the user among them)    D: 51 employees
//   E: 200 employees by its row, 60 stored (a download not finished)
//   F: 1 sub-department, 51 employees; G: 1 sub-department, 50 employees; both as the TCP download
//      delivers departments, without a sub-department count
class TestOrgTree : public QObject
{
    Q_OBJECT

private:
    static constexpr int OrgId = 81000001;
    OrgArchController *controller() { return OrgArchController::getInstance(); }
    TreeModel *orgTree() { return Core::getInstance()->getTreeModel(); }
    TreeModel *selectionTree() { return Core::getInstance()->getSelectedTreeModel(); }

    // The two counts are what the department row claims, not a count of stored rows, which lets E
    // claim 200 employees while 60 are stored. The order goes into extra as JSON, unlike an
    // employee's extra, which is a plain number.
    static QVariantMap dept(const QString &deptno, const QString &parentno, int subDepts, int users, int order)
    {
        return { { "deptno", deptno }, { "parentno", parentno }, { "name", "部门" + deptno },
            { "usercount", users }, { "subdeptcount", subDepts }, { "edittype", 0 },
            { "extra", QString("{\"order\": %1}").arg(order) } };
    }

    // A department as the TCP download delivers it: no sub-department count.
    static QVariantMap tcpDept(const QString &deptno, const QString &parentno, int users, int order)
    {
        QVariantMap entry = dept(deptno, parentno, 0, users, order);
        // The key has to be absent: a 0 would state that there are no sub-departments, while F and
        // G each have one stored.
        entry.remove("subdeptcount");
        return entry;
    }

    // Every field follows from the index, so calling this again with the same arguments gives the
    // maps that were stored; the push test relies on that. Index 25 of A, for example, has ekid
    // 200025, userid A-25, name A025 and extra 26.
    static QVariantList employees(const QString &deptno, int count, int firstEkid)
    {
        QVariantList list;
        for (int i = 0; i < count; ++i)
            list << QVariantMap { { "ekid", QString::number(firstEkid + i) }, { "deptno", deptno },
                { "userid", QString("%1-%2").arg(deptno).arg(i) }, { "name", QString("%1%2").arg(deptno).arg(i, 3, 10, QChar('0')) },
                { "phone", "1380000" + QString::number(1000 + i) }, { "company", "公司" }, { "edittype", 0 },
                { "extra", QString::number(i + 1) } };
        return list;
    }

    // The top-level row of a department in a tree whose top level is parent.
    static QModelIndex rowOf(TreeModel *tree, const QString &deptno, const QModelIndex &parent = QModelIndex())
    {
        for (int row = 0; row < tree->rowCount(parent); ++row) {
            const QModelIndex index = tree->index(row, 0, parent);
            if (tree->data(index, TreeModel::DeptNoRole).toString() == deptno)
                return index;
        }
        // Only rows built at the moment are searched, so a department on another page, or below a
        // collapsed node, gives an invalid index too.
        return QModelIndex();
    }

    // Returns copies of the row maps, so a list taken before a rebuild can still be compared with
    // the rows after it. An invalid parent means the top level.
    static QList<QVariantMap> rows(TreeModel *tree, const QModelIndex &parent)
    {
        QList<QVariantMap> found;
        for (int row = 0; row < tree->rowCount(parent); ++row)
            found << tree->data(tree->index(row, 0, parent), TreeModel::ModelDataRole).toMap();
        return found;
    }

    static int countOf(const QList<QVariantMap> &items, const QString &nodetype)
    {
        return int(std::count_if(items.begin(), items.end(), [&](const QVariantMap &m) { return m.value("nodetype") == nodetype; }));
    }

    // The organisation tree has one group row on top with the departments below it, whereas the
    // selection tree has the departments themselves at its top level. The index is fetched on each
    // call rather than kept across rebuilds.
    QModelIndex orgGroup() { return orgTree()->index(0, 0); }

    static QString described(const QVariantMap &item)
    {
        QStringList fields;
        // The order of the keys is the order of the fields in the expected strings of the push
        // test. A key the row lacks leaves its field empty, so a department with 47 employees and
        // none on line reads "dept|C||||47|0|||".
        for (const char *key : { "nodetype", "deptno", "contactekid", "contactname", "contactphone", "usercount",
                 "onlineusercount", "userstat", "currentpage", "totalpage" })
            fields << item.value(key).toString();
        return fields.join('|');
    }

    // What the trees show: the organisation group's first page, the first page of each of its
    // departments and of A00, and the selection tree's top level; the colleagues on line as given.
    QStringList treesShown(const QStringList &onLine)
    {
        QStringList entries;
        for (const QString &ekid : onLine)
            entries << QString("{\"ekid\": %1, \"status\": 0}").arg(ekid);
        // Presence goes in before any tree is built, because the rows and the on-line counts
        // compared below carry it.
        OnlineStatController::getInstance()->slot_onRecvUserStatus(QVariantMap {
            { "json", QString("{\"type\": 1, \"userlist\": [%1]}").arg(entries.join(',')).toUtf8() } });
        QStringList shown;
        controller()->buildTreeModel("", orgGroup(), 1);
        const QList<QVariantMap> top = rows(orgTree(), orgGroup());
        for (const QVariantMap &item : top)
            shown << "top " + described(item);
        // A00 must come after A: it is a row below A and can be found only once A's first page has
        // been built.
        for (const QString &deptno : { "A", "B", "C", "D", "E", "F", "G", "A00" }) {
            const QModelIndex node = deptno == QLatin1String("A00") ? rowOf(orgTree(), deptno, rowOf(orgTree(), "A", orgGroup()))
                                                                     : rowOf(orgTree(), deptno, orgGroup());
            if (!node.isValid()) {
                // A missing department becomes an entry of its own, so two results still differ
                // visibly when only one of them shows it.
                shown << deptno + " not shown";
                continue;
            }
            controller()->buildTreeModel(deptno, node, 1);
            for (const QVariantMap &item : rows(orgTree(), node))
                shown << deptno + " " + described(item);
        }
        controller()->refreshSelectModel();
        for (const QVariantMap &item : rows(selectionTree(), QModelIndex()))
            shown << "selection " + described(item);
        return shown;
    }

    QVariantMap push(const QVariantMap &employee, int editType = 0)
    {
        QVariantMap item = employee;
        // Replaces the 0 that employees() put there, so the item and the message around it carry
        // the same edit type. The tests use 0 to add, 1 to change and 2 to delete.
        item.insert("edittype", editType);
        return { { "orgid", QString::number(OrgId) }, { "edittype", editType }, { "userid", item.value("userid") },
            { "emplist", QVariantList { item } } };
    }

private slots:
    void initTestCase()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1001));
        DataManager::getInstance()->setOrgId(QString::number(OrgId));
        auto *depts = qobject_cast<DeptTableModel *>(CDatabase::getInstance()->getModel("dept"));
        auto *emps = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        // If this fails, Qt Test runs none of the test slots, so they can rely on the stored
        // fixture.
        QVERIFY(depts && emps);
        QVariantList deptList { dept("A", "", 30, 100, 1), dept("B", "", 120, 10, 2), dept("C", "", 0, 50, 3),
            dept("D", "", 0, 51, 4), dept("E", "", 0, 200, 5), tcpDept("F", "", 51, 6), tcpDept("G", "", 50, 7),
            tcpDept("F0", "F", 0, 1), tcpDept("G0", "G", 0, 1) };
        // Sub-departments have two digits below A (A00 to A29) and three below B (B000 to B119).
        // Employee names have three digits as well, so A000 is an employee of A and A00 a
        // department.
        for (int i = 0; i < 30; ++i)
            deptList << dept(QString("A%1").arg(i, 2, 10, QChar('0')), "A", 0, 0, i + 1);
        for (int i = 0; i < 120; ++i)
            deptList << dept(QString("B%1").arg(i, 3, 10, QChar('0')), "B", 0, 0, i + 1);
        depts->updateDept(OrgId, deptList);
        QVariantList empList = employees("A", 100, 200000) + employees("B", 10, 300000) + employees("D", 51, 500000)
            + employees("E", 60, 600000) + employees("F", 51, 700000) + employees("G", 50, 800000);
        QVariantList inC = employees("C", 50, 400000);
        QVariantMap self = inC[0].toMap();
        // The user takes the place of C's first employee, so C still has 50 and no employee has
        // ekid 400000. The userid C-0 and the name C000 stay.
        self["ekid"] = "1001";
        inC[0] = self;
        emps->updateEmp(OrgId, empList + inC);
        // Shows that the employees were really written before any tree is built from them.
        QCOMPARE(emps->getEmpCount("A"), 100);

        controller()->initOrgArchModel({ { "shortname", "" }, { "orgid", QString::number(OrgId) } });
    }

    void organisationGroup()
    {
        const QModelIndex group = orgGroup();
        QCOMPARE(orgTree()->data(group, TreeModel::OrgNameRole).toString(), QString("通讯录"));
        QCOMPARE(orgTree()->data(group, TreeModel::OrgIdRole), QVariant(OrgId));
        QVERIFY(orgTree()->data(group, TreeModel::ExpandRole).toBool());
        QCOMPARE(DataManager::getInstance()->orgName(), QString("通讯录"));
    }

    void pages_data()
    {
        // A department's entries form one list, sub-departments first and then employees, cut into
        // pages of 50. A has 30 + 100 = 130 entries: page 1 holds 30 departments and employees 0
        // to 19, page 2 employees 20 to 69, page 3 employees 70 to 99.
        QTest::addColumn<QString>("deptno");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("depts");
        QTest::addColumn<int>("emps");
        QTest::addColumn<QString>("firstEmp");
        QTest::addColumn<int>("totalPages"); // 0: no page row
        QTest::newRow("30 departments, 100 employees, page 1") << "A" << 1 << 30 << 20 << "A000" << 3;
        QTest::newRow("30 departments, 100 employees, page 2") << "A" << 2 << 0 << 50 << "A020" << 3;
        QTest::newRow("30 departments, 100 employees, page 3") << "A" << 3 << 0 << 30 << "A070" << 3;
        QTest::newRow("120 departments, page 1") << "B" << 1 << 50 << 0 << "" << 3;
        QTest::newRow("120 departments, page 2") << "B" << 2 << 50 << 0 << "" << 3;
        // Page 3 covers entries 100 to 129: the last 20 of the 120 departments, then all 10
        // employees.
        QTest::newRow("120 departments, page 3") << "B" << 3 << 20 << 10 << "B000" << 3;
        QTest::newRow("exactly 50") << "C" << 1 << 0 << 50 << "" << 0;
        QTest::newRow("51, page 1") << "D" << 1 << 0 << 50 << "D000" << 2;
        QTest::newRow("51, page 2") << "D" << 2 << 0 << 1 << "D050" << 2;
        // The row's 200 employees would fill 4 pages, but page 3 starts at entry 100 and only 60
        // are stored. The node stays empty, without a page row.
        QTest::newRow("page not downloaded yet") << "E" << 3 << 0 << 0 << "" << 0;
        // Without the count the stored sub-departments count: every employee is on a page.
        QTest::newRow("no count, 1 department, 51 employees, page 1") << "F" << 1 << 1 << 49 << "F000" << 2;
        QTest::newRow("no count, 1 department, 51 employees, page 2") << "F" << 2 << 0 << 2 << "F049" << 2;
        // The boundary case: 1 + 50 = 51 entries need a second page. Were the stored
        // sub-department not counted, 50 employees would make a single page and G049 would be on
        // none.
        QTest::newRow("no count, 1 department, 50 employees, page 1") << "G" << 1 << 1 << 49 << "G000" << 2;
        QTest::newRow("no count, 1 department, 50 employees, page 2") << "G" << 2 << 0 << 1 << "G049" << 2;
    }

    void pages()
    {
        QFETCH(QString, deptno);
        QFETCH(int, page);
        QFETCH(int, depts);
        QFETCH(int, emps);
        QFETCH(QString, firstEmp);
        QFETCH(int, totalPages);
        // Watches the organisation tree until the slot returns and reports a broken model rule,
        // such as wrong row signals during a rebuild, as a test failure.
        QAbstractItemModelTester tester(orgTree(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Rebuilding the top gives each data row a fresh department node, whatever page the row
        // before it left open.
        controller()->buildTreeModel("", orgGroup(), 1);
        const QModelIndex node = rowOf(orgTree(), deptno, orgGroup());
        QVERIFY(node.isValid());
        // Built twice: the second build replaces the first.
        controller()->buildTreeModel(deptno, node, 1);
        controller()->buildTreeModel(deptno, node, page);
        const QList<QVariantMap> built = rows(orgTree(), node);
        // Rows left over from the first build would show up here as too high a count.
        QCOMPARE(countOf(built, "dept"), depts);
        QCOMPARE(countOf(built, "emp"), emps);
        QCOMPARE(countOf(built, "page"), totalPages > 0 ? 1 : 0);
        // Employees can follow departments on the same page, as after the 20 departments on B's
        // page 3, so the first one has to be searched for.
        const auto firstEmployee = std::find_if(built.begin(), built.end(), [](const QVariantMap &m) { return m.value("nodetype") == "emp"; });
        if (!firstEmp.isEmpty())
            QCOMPARE(firstEmployee->value("contactname").toString(), firstEmp);
        if (totalPages > 0) {
            // The page row comes last and on top of the 50 entries, so a full page has 51 rows.
            const QVariantMap pageRow = built.last();
            QCOMPARE(pageRow.value("nodetype").toString(), QString("page"));
            QCOMPARE(pageRow.value("currentpage").toInt(), page);
            QCOMPARE(pageRow.value("totalpage").toInt(), totalPages);
            QCOMPARE(pageRow.value("parentno").toString(), deptno);
            // The page row carries the department's number and index, the same two values that the
            // paging calls take along with a page number.
            QCOMPARE(pageRow.value("parentnode").value<QModelIndex>(), node);
        }
        if (depts > 0) {
            const QVariantMap first = built.first();
            QCOMPARE(first.value("deptname"), first.value("name"));
            // Only the organisation tree's rows have this key; selectionTreeKeepsTicks checks that
            // it is absent in the selection tree.
            QCOMPARE(first.value("itemtype").toString(), QString("org"));
            QVERIFY(first.contains("onlineusercount"));
        }
        // Paging keeps the department row itself in place.
        controller()->prePage(deptno, node, 1);
        QCOMPARE(orgTree()->data(node, TreeModel::DeptNoRole).toString(), deptno);
    }

    // A page asked for past a department's last (it shrank since the user turned to it) is built
    // as its last page, in both trees, not as an empty one without its page row.
    void pagePastTheLastIsTheLast()
    {
        controller()->buildTreeModel("", orgGroup(), 1);
        const QModelIndex node = rowOf(orgTree(), "D", orgGroup());
        QVERIFY(node.isValid());
        controller()->buildTreeModel("D", node, 3);
        controller()->refreshSelectModel();
        const QModelIndex picked = rowOf(selectionTree(), "D");
        QVERIFY(picked.isValid());
        // D has 51 entries and so 2 pages. Page 5 here and page 3 above must both end on page 2.
        controller()->prePageSelectedTreeModel("D", picked, 5);
        for (const QList<QVariantMap> &built : { rows(orgTree(), node), rows(selectionTree(), picked) }) {
            // Page 2 holds the 51st employee alone, D050, followed by the page row.
            QCOMPARE(countOf(built, "emp"), 1);
            QCOMPARE(built.first().value("contactname").toString(), QString("D050"));
            QCOMPARE(built.last().value("nodetype").toString(), QString("page"));
            QCOMPARE(built.last().value("currentpage").toInt(), 2);
            QCOMPARE(built.last().value("totalpage").toInt(), 2);
        }
    }

    void employeeRowsAndPresenceOrder()
    {
        controller()->buildTreeModel("", orgGroup(), 1);
        const QModelIndex node = rowOf(orgTree(), "C", orgGroup());
        controller()->openTreeModel("C", node);
        const QList<QVariantMap> built = rows(orgTree(), node);
        // Exactly 50 entries fit on one page, so there is no page row to count.
        QCOMPARE(built.size(), 50);
        // The user himself is on line and comes first; colleagues without presence are off line.
        QCOMPARE(built.first().value("contactekid").toString(), QString("1001"));
        // A userstat of 0 is on line and 1 is off line.
        QCOMPARE(built.first().value("userstat").toInt(), 0);
        QCOMPARE(built.at(1).value("userstat").toInt(), 1);
        // Row 1 is the employee with index 1, whose phone ends in 1000 + 1.
        QCOMPARE(built.at(1).value("contactphone").toString(), QString("13800001001"));
        QCOMPARE(built.at(1).value("contactcompany").toString(), QString("公司"));

        controller()->clearTreeModel("C", node);
        QCOMPARE(orgTree()->rowCount(node), 0);
        // A closed department has no rows but still reports children, so a view can offer to open
        // it again. A check of rowCount alone would take it for a leaf.
        QVERIFY(orgTree()->hasChildren(node));
    }

    void serialNumber()
    {
        // The highest extra among the stored employees is 100, that of A's last one; the expected
        // number is one above it.
        QCOMPARE(controller()->getSerialNumber(), 101);
    }

    void selectionTreeKeepsTicks()
    {
        QAbstractItemModelTester tester(selectionTree(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        GroupTransController *selection = GroupTransController::getInstance();
        // Despite their names, these two calls hand over the ticked employees and departments. The
        // ticks are held outside the tree's rows, which is why they can return after a rebuild.
        selection->getSelectedCount(false, { "200025" });
        selection->getSelectedDept(false, { "A03" });
        QSignalSpy filled(controller(), &OrgArchController::updateSelectedTreeModel);

        controller()->refreshSelectModel();
        // The departments A to G, with no group row above them.
        QCOMPARE(selectionTree()->rowCount(), 7);
        QModelIndex a = rowOf(selectionTree(), "A");
        controller()->openSelectedTreeModel("A", a);
        QCOMPARE(filled.last().at(0).toString(), QString("A"));
        QCOMPARE(filled.last().at(1).value<QModelIndex>(), a);
        QList<QVariantMap> page1 = rows(selectionTree(), a);
        // 30 departments, 20 employees and the page row.
        QCOMPARE(page1.size(), 51);
        QCOMPARE(countOf(page1, "dept"), 30);
        QCOMPARE(countOf(page1, "emp"), 20);
        // Departments start at A00, so A03 is row 3; row 4 shows that the tick does not spread to
        // its neighbour.
        QVERIFY(page1.at(3).value("selected").toBool());
        QVERIFY(!page1.at(4).value("selected").toBool());
        QVERIFY(!page1.first().contains("itemtype"));

        controller()->nextPageSelectedTreeModel("A", a, 2);
        QList<QVariantMap> page2 = rows(selectionTree(), a);
        QCOMPARE(page2.first().value("contactekid").toString(), QString("200020"));
        // Page 2 starts with ekid 200020, so the ticked 200025 is row 5.
        QVERIFY(page2.at(5).value("selected").toBool());
        QVERIFY(!page2.at(6).value("selected").toBool());

        // Rebuilt from the top: the department collapses, its ticks come back when opened again.
        controller()->refreshSelectModel();
        // The refresh replaced the top level, so the old index no longer names a node and A must
        // be looked up again.
        a = rowOf(selectionTree(), "A");
        QCOMPARE(selectionTree()->rowCount(a), 0);
        // Turns a collapsed department straight to page 2, without opening page 1 first.
        controller()->prePageSelectedTreeModel("A", a, 2);
        QVERIFY(rows(selectionTree(), a).at(5).value("selected").toBool());
        // Removes only the rows below the given node; the seven departments stay.
        controller()->clearSelectedTreeModel("", a);
        QCOMPARE(selectionTree()->rowCount(a), 0);
        QCOMPARE(selectionTree()->rowCount(), 7);
        // The selection outlives this slot, so empty lists take the ticks away again for the slots
        // that follow.
        selection->getSelectedCount(false, {});
        selection->getSelectedDept(false, {});
    }

    // A view's copy of a node's index, kept past a rebuild of the top, names no node: paging,
    // opening, building and closing with it change nothing.
    void staleNodesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("close") << "clear";
        QTest::newRow("open") << "open";
        QTest::newRow("build") << "build";
        QTest::newRow("previous page") << "previous";
        QTest::newRow("next page") << "next";
    }

    void staleNodesAreLeftAlone()
    {
        QFETCH(QString, call);
        controller()->refreshSelectModel();
        const QModelIndex a = rowOf(selectionTree(), "A");
        controller()->openSelectedTreeModel("A", a);
        // A second stale index, one level down, covers a node whose parent is gone as well.
        const QModelIndex a03 = rowOf(selectionTree(), "A03", a);
        controller()->openSelectedTreeModel("A03", a03);
        // From here on both a and a03 are stale.
        controller()->refreshSelectModel();
        const QList<QVariantMap> top = rows(selectionTree(), QModelIndex());
        QCOMPARE(top.size(), 7);
        // The spies start after the refresh, so they record only what the calls with stale indexes
        // cause.
        QSignalSpy filled(controller(), &OrgArchController::updateSelectedTreeModel);
        QSignalSpy removed(selectionTree(), &QAbstractItemModel::rowsRemoved);

        for (const QModelIndex &stale : { a, a03 }) {
            // Comparing two indexes looks only at their stored values and does not touch the node,
            // so it works with stale ones too.
            const QString deptno = stale == a ? "A" : "A03";
            if (call == "clear")
                controller()->clearSelectedTreeModel(deptno, stale);
            else if (call == "open")
                controller()->openSelectedTreeModel(deptno, stale);
            else if (call == "build")
                controller()->buildSelecctedTreeModel(deptno, stale, 1);
            else if (call == "previous")
                controller()->prePageSelectedTreeModel(deptno, stale, 1);
            else
                controller()->nextPageSelectedTreeModel(deptno, stale, 2);
        }
        QCOMPARE(filled.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(rows(selectionTree(), QModelIndex()), top);
        // No new department may have been opened in place of the old one.
        for (int row = 0; row < selectionTree()->rowCount(); ++row)
            QCOMPARE(selectionTree()->rowCount(selectionTree()->index(row, 0)), 0);
    }

    void canSelectWholeDepartment_data()
    {
        QTest::addColumn<QString>("deptno");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("answer");
        // The answers are 0 when the whole department can be selected, 1 when it has more
        // employees than the limit and 2 when no employee is found.
        QTest::newRow("more than the limit") << "A" << 10 << 1;
        QTest::newRow("no employees") << "A01" << 10 << 2;
        QTest::newRow("not stored") << "X" << 10 << 2;
        // The limit itself is allowed: 50 employees with a limit of 50 give 0.
        QTest::newRow("within the limit") << "C" << 50 << 0;
    }

    void canSelectWholeDepartment()
    {
        QFETCH(QString, deptno);
        QFETCH(int, limit);
        QFETCH(int, answer);
        QCOMPARE(controller()->canSelectedEmp(deptno, limit), answer);
    }

    // Pushed changes of colleagues (added, moved with their presence, renamed, deleted, moved to
    // the organisation's own level) leave the organisation group, its departments' rows and
    // counts and the selection tree as a tree built from the tables read anew builds them.
    void pushedChangesBuildWhatAReadTreeBuilds()
    {
        auto *emps = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        // Two from C, who are both moved out below, and one each from A and D, who stay where they
        // are.
        const QStringList onLine { "400001", "400002", "200003", "500004" };
        const QStringList before = treesShown(onLine);
        QVERIFY(emps->keepsDepartmentsOf(OrgId));
        const QVariantMap inC1 = employees("C", 50, 400000).at(1).toMap();
        const QVariantMap inC2 = employees("C", 50, 400000).at(2).toMap();
        const QVariantMap inC3 = employees("C", 50, 400000).at(3).toMap();
        const QVariantMap inA5 = employees("A", 100, 200000).at(5).toMap();
        const QVariantMap inD3 = employees("D", 51, 500000).at(3).toMap();
        QVariantMap newcomer = employees("D", 1, 500100).first().toMap();
        // employees() gave the newcomer the userid D-0, which D's first employee already has.
        newcomer["userid"] = "D-new";
        QVariantMap moved = inC1;
        moved["deptno"] = "A00";
        QVariantMap renamed = inA5;
        renamed["name"] = "A005改";
        QVariantMap atTop = inC2;
        atTop["deptno"] = "";
        // Set up before the first push, so the fixture is put back even when a check fails and
        // returns early. Changed colleagues are pushed with their old data, deleted ones are added
        // again and the newcomer is deleted.
        const auto restore = qScopeGuard([&] {
            for (const QVariantMap &original : { inC1, inC2, inA5 })
                controller()->slot_onRecvEmpSingle(push(original, 1));
            for (const QVariantMap &deleted : { inD3, inC3 })
                controller()->slot_onRecvEmpSingle(push(deleted, 0));
            controller()->slot_onRecvEmpSingle(push(newcomer, 2));
            OnlineStatController::getInstance()->clearOnlineStatus();
        });
        controller()->slot_onRecvEmpSingle(push(newcomer));
        controller()->slot_onRecvEmpSingle(push(moved, 1));
        controller()->slot_onRecvEmpSingle(push(renamed, 1));
        controller()->slot_onRecvEmpSingle(push(inD3, 2));
        controller()->slot_onRecvEmpSingle(push(inC3, 2));
        controller()->slot_onRecvEmpSingle(push(atTop, 1));
        // The pushes must have kept the record of where employees are. Otherwise the trees below
        // would come from a fresh read, and the comparison at the end would prove nothing.
        QVERIFY(emps->keepsDepartmentsOf(OrgId));
        const QStringList pushed = treesShown(onLine);
        // Rules out that the pushes had no effect, in which case the last comparison would hold
        // trivially.
        QVERIFY(pushed != before);
        // A counts the colleague moved on line into A00 below it; C no longer counts him, nor the
        // one moved to the top level and the one deleted; D counts the newcomer, not the deleted.
        QVERIFY(pushed.contains("top dept|A||||101|2|||"));
        QVERIFY(pushed.contains("top dept|C||||47|0|||"));
        QVERIFY(pushed.contains("top dept|D||||51|1|||"));

        // Any other write has where the employees are read anew.
        QVERIFY(QSqlQuery(CDatabase::getInstance()->connection()).exec("update emp set name = name where userid = 'D-new'"));
        QVERIFY(!emps->keepsDepartmentsOf(OrgId));
        // This call builds the trees from the tables read anew; they must match, row by row, those
        // built after the pushes.
        QCOMPARE(pushed, treesShown(onLine));
    }

    void selectedEmployeesOfDepartment()
    {
        const QVariantList items = controller()->getSelectedEmp("C");
        // Holds only because the push test put back the three colleagues it had taken out of C.
        QCOMPARE(items.size(), 50);
        const QVariantMap self = items.first().toMap();
        QCOMPARE(self.value("contactekid").toString(), QString("1001"));
        // A usertype of 1 marks the user himself and 0 a colleague.
        QCOMPARE(self.value("usertype").toInt(), 1);
        QVERIFY(self.value("isdelete").toBool());
        QCOMPARE(items.at(1).toMap().value("usertype").toInt(), 0);
        // Only the department's own employees, none of its sub-departments.
        QCOMPARE(controller()->getSelectedEmp("B").size(), 10);
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included below for the test to link.
EK_TEST_MAIN(TestOrgTree)
#include "tst_orgtree.moc"

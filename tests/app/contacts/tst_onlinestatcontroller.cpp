/*
 * Drives the presence controller by calling its slots with hand-made JSON and then compares the
 * tree rows, the kept states, the counts and the emitted signals. The controller, the tree, the
 * database and the login are shared singletons, so what one test leaves behind is visible to the
 * next. A typical test therefore sets the hiding switch, calls keep() to reset the kept states,
 * calls buildTree() to lay out the rows, and then calls push(). keep() has to come before
 * buildTree() because it replaces the tree with an empty department. In the states used here 0 is
 * on line, 1 is off line and 10 is awaiting confirmation.
 */
#include "cdatabase.h"
#include "core.h"
#include "datamanager.h"
#include "ekcontact.h"
#include "emptablemodel.h"
#include "ektestgui.h"
#include "onlinestatcontroller.h"
#include "treemodel.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>

// Presence pushes written into the organisation tree: a department node with colleague rows in
// the online block then the offline block, the department's online count, the kept states and the
// signals, with Qt's model tester watching the tree.
//
// Fixture (organisation 81000001, logged in as 1001): department 2 holds 12 (order 1), 123
// (order 2), 20 (order 3) and 21 (order 4); department 3 holds 30.
class TestOnlineStatController : public QObject
{
    Q_OBJECT

private:
    static constexpr int OrgId = 81000001;
    OnlineStatController *presence() { return OnlineStatController::getInstance(); }
    TreeModel *tree() { return Core::getInstance()->getTreeModel(); }

    // Item data for one colleague row. The sort order travels as text in "extra"; an ekid outside
    // the table, such as 30, gets an empty one. initTestCase() takes "extra" from here as well, so
    // the employee table and the tree rows agree on the order.
    static QVariantMap colleague(const QString &ekid, int state)
    {
        static const QHash<QString, QString> orders { { "12", "1" }, { "123", "2" }, { "20", "3" }, { "21", "4" } };
        return { { "nodetype", "emp" }, { "itemtype", "org" }, { "contactekid", ekid }, { "ekid", ekid },
            { "name", "同事" + ekid }, { "extra", orders.value(ekid) }, { "userstat", state } };
    }

    // Adds one row at the end of the parent and fills it. The index can be made only after
    // insertRows(), since before that the row does not exist. It takes no lock itself; buildTree()
    // holds the tree's mutex around its calls.
    QModelIndex append(const QVariantMap &item, const QModelIndex &parent)
    {
        const int row = tree()->rowCount(parent);
        tree()->insertRows(row, 1, parent);
        const QModelIndex index = tree()->index(row, 0, parent);
        tree()->setData(index, item, TreeModel::ModelDataRole);
        return index;
    }

    // The group and the department are looked up afresh on each call, because a plain QModelIndex
    // must not be held across changes to the model.
    QModelIndex group() { return tree()->index(0, 0); }
    QModelIndex department() { return tree()->index(0, 0, group()); }

    // The organisation group with the row of department 2 and, under it, the rows "ekid:state".
    void buildTree(const QStringList &rows)
    {
        // Held until the function returns, so the whole rebuild is one locked step, and released
        // before a test goes on to push().
        QMutexLocker lock(tree()->mutex);
        tree()->removeRows(0, tree()->rowCount());
        // Indexes recorded for the previous tree belong to rows that have just been removed; they
        // are dropped here and recorded anew at the end.
        presence()->clearRecordIndex();
        const QModelIndex top = append({ { "nodetype", "dept" }, { "orgname", "通讯录" } }, QModelIndex());
        // The online count is written as 0 whatever rows follow, so a tree with three colleagues
        // on line still starts at 0 and the expected count has to come from the push.
        const QModelIndex dept = append({ { "nodetype", "dept" }, { "deptno", "2" }, { "onlineusercount", 0 } }, top);
        for (const QString &row : rows) {
            if (row == "page")
                append({ { "nodetype", "page" }, { "parentno", "2" }, { "currentpage", 1 }, { "totalpage", 2 } }, dept);
            else
                append(colleague(row.section(':', 0, 0), row.section(':', 1).toInt()), dept);
        }
        // The controller is told where the rows sit, keyed by department number, with the empty
        // key for the top group.
        presence()->recordIndex("", top);
        presence()->recordIndex("2", dept);
    }

    // Reads the department's rows in tree order and in the notation buildTree() accepts, so one
    // comparison covers position, account and state together.
    QStringList shownRows()
    {
        QStringList rows;
        for (int row = 0; row < tree()->rowCount(department()); ++row) {
            const QVariantMap item = tree()->data(tree()->index(row, 0, department()), TreeModel::ModelDataRole).toMap();
            if (item.value("nodetype") == "page")
                rows << "page";
            else
                rows << item.value("contactekid").toString() + ":" + item.value("userstat").toString();
        }
        return rows;
    }

    // The kept states "ekid:state" as the views read them, of the fixture's colleagues.
    QStringList keptStates()
    {
        // Listed in a fixed order, not the order of the tree. A colleague without a kept state
        // reads as 1, which is why tests that keep only 12 still expect "123:1".
        QStringList states;
        for (const char *ekid : { "12", "123", "20", "21" })
            states << QString("%1:%2").arg(ekid).arg(presence()->getOnlineStatEkid(ekid));
        return states;
    }

    // Calls the slot directly, so the tests can compare the results as soon as this returns.
    void push(const QByteArray &json)
    {
        presence()->slot_onRecvUserStatus(QVariantMap { { "orgid", OrgId }, { "json", json } });
    }

    // A reply or a change notice of colleagues "ekid:status[:platform,platform]".
    static QByteArray pushOf(int type, const QStringList &entries)
    {
        // For example "12:0:54,3" becomes ekid 12, status 0 and two clients with platforms "54"
        // and "3" as strings. An entry without a third part still carries "statussub", as an empty
        // list; a test that needs the key absent or the platform as a number writes its JSON by
        // hand.
        QVariantList users;
        for (const QString &entry : entries) {
            QVariantList clients;
            // Skipping empty parts makes "20:0:" mean no clients instead of one client with an
            // empty platform.
            for (const QString &platform : entry.section(':', 2).split(',', Qt::SkipEmptyParts))
                clients << QVariantMap { { "platform", platform }, { "uuid", "u" + platform } };
            users << QVariantMap { { "ekid", entry.section(':', 0, 0).toLongLong() },
                { "status", entry.section(':', 1, 1).toInt() }, { "statussub", clients } };
        }
        return QJsonDocument::fromVariant(QVariantMap { { "type", type }, { "userlist", users } }).toJson();
    }

    // Starts from no kept states; states "ekid:state" are kept as a reply would have left them.
    void keep(const QStringList &states)
    {
        // The order matters: clear, announce each colleague in a reply, then set the wanted state.
        // setOnlineStatEkid() does not create an entry for an unknown colleague, as
        // ownStateAndKeptStates() shows with 77, so the reply has to introduce him first.
        presence()->clearOnlineStatus();
        // A reply needs a tree to be read past its first entry.
        buildTree({});
        QStringList entries;
        // Everyone is reported as 0 whatever state is wanted; "12:10" goes out as "12:0" and is
        // set to 10 afterwards.
        for (const QString &state : states)
            entries << state.section(':', 0, 0) + ":0";
        // With nothing to keep no reply is sent, so the controller stays without entries.
        if (!entries.isEmpty())
            presence()->slot_onRecvUserStatus(QVariantMap { { "json", pushOf(0, entries) } });
        for (const QString &state : states)
            presence()->setOnlineStatEkid(state.section(':', 0, 0), state.section(':', 1).toInt());
    }

    int departmentCount()
    {
        return tree()->data(department(), TreeModel::OnlineUserCountRole).toInt();
    }

private slots:
    void initTestCase()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1001));
        DataManager::getInstance()->setOrgId(QString::number(OrgId));
        auto *emps = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        QVERIFY(emps);
        QVariantList list;
        // These four get rows in the tree; 30 below belongs to department 3 and has no row, which
        // subDepartmentMembersCount() relies on.
        for (const char *ekid : { "12", "123", "20", "21" })
            list << QVariantMap { { "ekid", ekid }, { "userid", QString("u%1").arg(ekid) }, { "deptno", "2" },
                { "name", QString("同事%1").arg(ekid) }, { "extra", colleague(ekid, 0).value("extra") } };
        list << QVariantMap { { "ekid", "30" }, { "userid", "u30" }, { "deptno", "3" }, { "name", "同事30" } };
        emps->updateEmp(OrgId, list);
        // Attached once and owned by the test object, it checks the tree's changes in all later
        // tests, including the rebuilds in buildTree(), and reports a broken model as a test
        // failure.
        new QAbstractItemModelTester(tree(), QAbstractItemModelTester::FailureReportingMode::QtTest, this);
    }

    // Each row gives the states for keep(), the rows for buildTree(), the push, and then the
    // expected rows, kept states, department count and number of announcements. The kept states
    // and the rows may differ on purpose, to tell which of the two the push works from.
    void pushes_data()
    {
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("announced");

        const QStringList allOn { "12:0", "123:0", "20:0", "21:0" };
        const QStringList shown { "12:0", "123:0", "20:0", "21:1" };
        // 123 has order 2 and 21 has order 4, so 123 lands ahead of 21 inside the offline block,
        // and the count is the two left on line.
        QTest::newRow("notice: off line moves into the offline block")
            << QStringList { "12:0", "123:0", "20:0", "21:1" } << shown << pushOf(1, { "123:1" })
            << QStringList { "12:0", "20:0", "123:1", "21:1" } << QStringList { "12:0", "123:1", "20:0", "21:1" } << 2
            << 1;
        // Order 1 puts 12 ahead of the three already on line, not at the end of their block.
        QTest::newRow("notice: on line moves to its sorted place")
            << QStringList { "12:1", "123:0", "20:0", "21:0" } << QStringList { "123:0", "20:0", "21:0", "12:1" }
            << pushOf(1, { "12:0" }) << QStringList { "12:0", "123:0", "20:0", "21:0" } << allOn << 4 << 1;
        // Nothing moves, yet the count goes from the 0 written by buildTree() to 3 and the
        // colleague is announced again.
        QTest::newRow("notice repeating a state still runs")
            << QStringList { "12:0", "123:0", "20:0", "21:1" } << shown << pushOf(1, { "20:0" }) << shown
            << QStringList { "12:0", "123:0", "20:0", "21:1" } << 3 << 1;
        // A status of 7 ends up as 1 both in the row and in the kept state.
        QTest::newRow("unknown state kept as off line")
            << QStringList { "12:0", "123:0", "20:0", "21:1" } << shown << pushOf(1, { "20:7" })
            << QStringList { "12:0", "123:0", "20:1", "21:1" } << QStringList { "12:0", "123:0", "20:1", "21:1" } << 2
            << 1;
        // 123 stands first in the tree here, so a lookup matching only the beginning of the number
        // would hit it before reaching 12.
        QTest::newRow("exact account number: 12 never hits 123")
            << QStringList { "12:0", "123:0", "20:0", "21:1" } << QStringList { "123:0", "12:0", "20:0", "21:1" }
            << pushOf(1, { "12:1" }) << QStringList { "123:0", "20:0", "12:1", "21:1" }
            << QStringList { "12:1", "123:0", "20:0", "21:1" } << 2 << 1;
        // The kept states turn from 10 to 0 while the rows go on holding 10 and keep their places.
        // The count of 3 therefore follows the kept states, not the states stored in the rows.
        QTest::newRow("reply confirms an awaited row in place")
            << QStringList { "12:10", "123:10", "20:0", "21:1" } << QStringList { "12:10", "123:10", "20:0", "21:1" }
            << pushOf(0, { "12:0", "123:0" }) << QStringList { "12:10", "123:10", "20:0", "21:1" }
            << QStringList { "12:0", "123:0", "20:0", "21:1" } << 3 << 2;
        // 12 is confirmed; 123 and 20 were awaiting and are not named, so they become 1. That
        // makes three announcements, one for the named colleague and two for the swept ones, and a
        // count of 1.
        QTest::newRow("reply sweeps what it left awaiting")
            << QStringList { "12:10", "123:10", "20:10", "21:1" } << QStringList { "12:10", "123:10", "20:10", "21:1" }
            << pushOf(0, { "12:0" }) << QStringList { "12:10", "123:1", "20:1", "21:1" }
            << QStringList { "12:0", "123:1", "20:1", "21:1" } << 1 << 3;
        // Only the 10s are swept: 12 and 20 become 1 and join 21 in the order 1, 3, 4, while 123
        // at 0 is left alone.
        QTest::newRow("empty reply sweeps everyone awaiting")
            << QStringList { "12:10", "123:0", "20:10", "21:1" } << QStringList { "12:10", "123:0", "20:10", "21:1" }
            << pushOf(0, {}) << QStringList { "123:0", "12:1", "20:1", "21:1" }
            << QStringList { "12:1", "123:0", "20:1", "21:1" } << 1 << 2;
        // 21 has a row but no kept state; the reply creates the state and turns the row on line.
        QTest::newRow("reply for an unreported colleague updates the tree")
            << QStringList { "12:0", "123:0", "20:0" } << shown << pushOf(0, { "21:0" }) << allOn << allOn << 4 << 1;
        // The page row of a paged department stays last.
        QTest::newRow("notice: off line, last in order, stays above the page row")
            << allOn << QStringList { "12:0", "123:0", "20:0", "21:0", "page" } << pushOf(1, { "21:1" })
            << QStringList { "12:0", "123:0", "20:0", "21:1", "page" } << shown << 3 << 1;
        // 12 is the first of the offline block, so its place is after 21 and still before the page
        // row.
        QTest::newRow("notice: off line moves to the end above the page row")
            << allOn << QStringList { "12:0", "123:0", "20:0", "21:0", "page" } << pushOf(1, { "12:1" })
            << QStringList { "123:0", "20:0", "21:0", "12:1", "page" } << QStringList { "12:1", "123:0", "20:0", "21:0" }
            << 3 << 1;
        // An ignored push leaves rows and states as they were. The count of 0 in this row and the
        // next two is a filler, since pushes() skips that check when nothing is announced.
        QTest::newRow("type 2 ignored") << QStringList { "12:0" } << shown << QByteArray("{\"type\":2,\"userlist\":[]}")
                                        << shown << QStringList { "12:0", "123:1", "20:1", "21:1" } << 0 << 0;
        // The key is absent here, unlike the empty list above, which is a valid reply and sweeps.
        QTest::newRow("no userlist") << QStringList { "12:0" } << shown << QByteArray("{\"type\":1}") << shown
                                     << QStringList { "12:0", "123:1", "20:1", "21:1" } << 0 << 0;
        QTest::newRow("not JSON") << QStringList { "12:0" } << shown << QByteArray("<x>") << shown
                                  << QStringList { "12:0", "123:1", "20:1", "21:1" } << 0 << 0;
    }

    void pushes()
    {
        QFETCH(QStringList, kept);
        QFETCH(QStringList, before);
        QFETCH(QByteArray, json);
        QFETCH(QStringList, after);
        QFETCH(QStringList, states);
        QFETCH(int, count);
        QFETCH(int, announced);
        // With 0 the offline colleagues keep their rows; with 1 they are hidden, as
        // offlineColleaguesHidden() shows.
        presence()->setShieldUser(0);
        keep(kept);
        buildTree(before);
        // The spies are created after keep(), which sends a reply of its own whose signals must
        // not be counted.
        QSignalSpy pictures(presence(), &OnlineStatController::updateUserpicStatus);
        QSignalSpy changes(presence(), &OnlineStatController::userOnlineStatusChange);
        push(json);
        QCOMPARE(shownRows(), after);
        QCOMPARE(keptStates(), states);
        if (announced > 0)
            QCOMPARE(departmentCount(), count);
        // Both signals are expected once per colleague handled, swept ones included.
        QCOMPARE(pictures.size(), announced);
        QCOMPARE(changes.size(), announced);
    }

    void clientsOfAReply()
    {
        presence()->setShieldUser(0);
        keep({});
        buildTree({ "12:1", "123:1", "20:1" });
        // "54" contributes 1 and "3" contributes 2, so 12 with both reads 3 and 123 reads 2. A
        // colleague on line without clients reads 0, the same as the unknown 999.
        push(pushOf(0, { "12:0:54,3", "123:0:3", "20:0:" }));
        QCOMPARE(presence()->getPcOrPhoneStatEkid("12"), 3);
        QCOMPARE(presence()->getPcOrPhoneStatEkid("123"), 2);
        QCOMPARE(presence()->getPcOrPhoneStatEkid("20"), 0);
        QCOMPARE(presence()->getPcOrPhoneStatEkid("999"), 0);
        // A platform written as a number is a phone client.
        push("{\"type\":0,\"userlist\":[{\"ekid\":20,\"status\":0,\"statussub\":[{\"platform\":54}]}]}");
        QCOMPARE(presence()->getPcOrPhoneStatEkid("20"), 2);
    }

    // What the service told of a colleague's clients holds whether or not his row is in the
    // tree; a notice naming them is taken, one naming none keeps them, going off line drops them.
    void clientsHoldOutsideTheTree()
    {
        presence()->setShieldUser(0);
        keep({});
        // Only 12 gets a row; 77 stays outside the tree, so his values can come only from what the
        // controller keeps.
        buildTree({ "12:1" });
        push(pushOf(0, { "12:0:54", "77:0:54,3" }));
        QCOMPARE(presence()->getPcOrPhoneStatEkid("77"), 3);
        QCOMPARE(presence()->getPcOrPhoneStatEkid("12"), 1);
        const QVariantMap row = tree()->data(tree()->index(0, 0, department()), TreeModel::ModelDataRole).toMap();
        // The combined value 1 is split into two fields in the row, here 1 for the PC and 0 for
        // the phone.
        QCOMPARE(row.value("onlinepc").toInt(), 1);
        QCOMPARE(row.value("onlinephone").toInt(), 0);
        push(pushOf(1, { "77:1" }));
        QCOMPARE(presence()->getPcOrPhoneStatEkid("77"), 0);
        push(pushOf(1, { "77:0:3" }));
        QCOMPARE(presence()->getPcOrPhoneStatEkid("77"), 2);
        // Written by hand because pushOf() would add an empty "statussub"; here the key is absent,
        // and the 2 from the previous notice stays.
        push("{\"type\":1,\"userlist\":[{\"ekid\":77,\"status\":0}]}");
        QCOMPARE(presence()->getPcOrPhoneStatEkid("77"), 2);
    }

    void offlineColleaguesHidden()
    {
        // With hiding on, going off line removes the row and coming on line inserts one.
        presence()->setShieldUser(1);
        keep({ "12:0", "20:0" });
        buildTree({ "12:0", "20:0" });
        push(pushOf(1, { "12:1" }));
        QCOMPARE(shownRows(), QStringList { "20:0" });
        // 123 has neither a row nor a kept state at this point; his new row goes ahead of 20
        // because order 2 comes before order 3.
        push(pushOf(1, { "123:0" }));
        QCOMPARE(shownRows(), (QStringList { "123:0", "20:0" }));
        // A notice repeating the state finds the row shown and adds none.
        push(pushOf(1, { "123:0" }));
        QCOMPARE(shownRows(), (QStringList { "123:0", "20:0" }));
        // Row 0 is the inserted 123, which the test did not fill itself; his name matches the one
        // initTestCase() stored in the employee table.
        const QVariantMap inserted = tree()->data(tree()->index(0, 0, department()), TreeModel::ModelDataRole).toMap();
        // Compared as a QVariant because toBool() would read a missing value as false too.
        QCOMPARE(inserted.value("btnchecked"), QVariant(false));
        QCOMPARE(inserted.value("contactname").toString(), QString("同事123"));
        QCOMPARE(departmentCount(), 2);
        // A colleague coming on line last in order gets his row above the page row.
        buildTree({ "12:0", "page" });
        push(pushOf(1, { "21:0" }));
        QCOMPARE(shownRows(), (QStringList { "12:0", "21:0", "page" }));
        // subDepartmentMembersCount() builds offline rows without setting the switch itself, so it
        // has to be left at 0.
        presence()->setShieldUser(0);
    }

    void ownStateAndKeptStates()
    {
        keep({ "12:10" });
        // The logged-in account reads 0 here, and still does after setonlineStat(1) below: a
        // lookup by ekid does not follow the user's own chosen state.
        QCOMPARE(presence()->getOnlineStatEkid("1001"), 0);
        QCOMPARE(presence()->getOnlineStatEkid("12"), 10);
        // Setting a state for a colleague no reply or notice has named has no effect, so 77 still
        // reads 1.
        presence()->setOnlineStatEkid("77", 0);
        QCOMPARE(presence()->getOnlineStatEkid("77"), 1);
        presence()->setonlineStat(1);
        QCOMPARE(presence()->getOnlineStatEkid("1001"), 0);
        QSignalSpy own(presence(), &OnlineStatController::onlinestatchange);
        // The own state is already 1, so this heartbeat changes nothing and emits nothing; the
        // following 0 is a change and emits once.
        presence()->slot_HeartStat(1);
        QCOMPARE(own.size(), 0);
        presence()->slot_HeartStat(0);
        QCOMPARE(presence()->getOnlineStat(), 0);
        QCOMPARE(own.size(), 1);
        // A kept 10 is not counted on line.
        QCOMPARE(presence()->getCurOnlineCount("2"), 0);
        // 5 is neither of the two values the other tests use, and the call returns 0 for it.
        QCOMPARE(presence()->setShieldUser(5), 0);
        presence()->setShieldUser(0);
    }

    // A department counts the colleagues of its sub-departments too, as its member count does.
    void subDepartmentMembersCount()
    {
        // Builds the chain 2, 3, 4, each the parent of the next, so a count can be checked above
        // and below the colleague who changes.
        QSqlQuery insert(CDatabase::getInstance()->connection());
        QVERIFY(insert.exec(QString("insert into dept(loginekid, orgid, parentno, deptno, name, usercount) values "
                                    "('1001', '%1', '2', '3', '测试组', 1), ('1001', '%1', '3', '4', '小组', 0)")
                                .arg(OrgId)));
        // Everyone in department 2 itself is off line, so any count it shows must come from 30 in
        // department 3.
        keep({ "12:1", "123:1", "20:1", "21:1" });
        buildTree({ "12:1", "123:1", "20:1", "21:1" });
        QCOMPARE(presence()->getCurOnlineCount("2"), 0);
        // 30 has no row in the tree, yet department 2's row must show the new count. Counts pass
        // upwards only: 3 and 2 become 1 while 4, below them, stays 0.
        push(pushOf(1, { "30:0" }));
        QCOMPARE(presence()->getCurOnlineCount("3"), 1);
        QCOMPARE(presence()->getCurOnlineCount("2"), 1);
        QCOMPARE(presence()->getCurOnlineCount("4"), 0);
        QCOMPARE(departmentCount(), 1);
        push(pushOf(1, { "30:1" }));
        QCOMPARE(departmentCount(), 0);
        // The table is shared, so the departments are removed to give later tests the fixture
        // without sub-departments.
        QVERIFY(QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from dept"));
    }

    // 研发部 (5) holds 10 people, its group 6 five more and 6's team 7 three: 18 in all. Each row
    // keeps some colleagues on line ("ekid:state") and expects "on line/total" of 5, 6 and 7.
    void departmentCounts_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("expected");
        // Totals add up from the bottom: 3 for 7, 5 + 3 = 8 for 6, and 10 + 8 = 18 for 5.
        QTest::newRow("nobody on line") << QStringList {} << QStringList { "0/18", "0/8", "0/3" };
        QTest::newRow("one in the team") << QStringList { "701:0" } << QStringList { "1/18", "1/8", "1/3" };
        QTest::newRow("one in the department itself")
            << QStringList { "503:0", "600:1" } << QStringList { "1/18", "0/8", "0/3" };
        // 500 belongs to department 5 but is at 10, and 12 and 30 are on line in departments 2 and
        // 3, so all three counts stay 0.
        QTest::newRow("awaiting and elsewhere not counted")
            << QStringList { "500:10", "12:0", "30:0" } << QStringList { "0/18", "0/8", "0/3" };
        // 700 and 702 give 7 its 2, 604 raises 6 to 3, and 509 raises 5 to 4.
        QTest::newRow("one on each level")
            << QStringList { "509:0", "604:0", "700:0", "702:0" } << QStringList { "4/18", "3/8", "2/3" };
    }
    void departmentCounts()
    {
        QFETCH(QStringList, states);
        QFETCH(QStringList, expected);
        QSqlQuery insert(CDatabase::getInstance()->connection());
        insert.prepare("insert into dept(loginekid, orgid, parentno, deptno, name, usercount) values "
                       "('1001', ?, ?, ?, ?, ?)");
        // The values stand in the order of the placeholders after the organisation: parent,
        // number, name, head count. The loop below binds them by position, so reordering them
        // would fill the wrong columns.
        const QList<QVariantList> departments { { "", "5", "研发部", 10 }, { "5", "6", "平台组", 5 },
            { "6", "7", "内核小队", 3 } };
        QVariantList members;
        for (const QVariantList &dept : departments) {
            insert.addBindValue(QString::number(OrgId));
            for (const QVariant &value : dept)
                insert.addBindValue(value);
            QVERIFY(insert.exec());
            for (int i = 0; i < dept.at(3).toInt(); ++i) {
                // Numbers are the department times 100 plus a counter, giving 500 to 509, 600 to
                // 604 and 700 to 702, the accounts named in the data rows.
                const QString ekid = QString::number(dept.at(1).toInt() * 100 + i);
                members << QVariantMap { { "ekid", ekid }, { "userid", "u" + ekid }, { "deptno", dept.at(1) },
                    { "name", "同事" + ekid } };
            }
        }
        auto *emps = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        emps->updateEmp(OrgId, members);
        keep(states);
        // The results are collected before the clean-up and compared after it, because a failing
        // QCOMPARE leaves the function at once and would carry these departments and members into
        // the next data row.
        QStringList counts;
        for (const char *dept : { "5", "6", "7" })
            counts << QString("%1/%2").arg(presence()->getCurOnlineCount(dept)).arg(presence()->getDeptMemberCount(dept));
        QVERIFY(QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from dept"));
        QVERIFY(QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from emp where deptno in ('5', '6', '7')"));
        QCOMPARE(counts, expected);
    }

    void networkReturnKeepsTheUsersChoice()
    {
        // The user chose 0, and losing the network turns it into 1.
        presence()->setonlineStat(0);
        presence()->slot_onlineStateChanged(false);
        QCOMPARE(presence()->getOnlineStat(), 1);
        // Not logged in: the network's return changes nothing.
        presence()->slot_onlineStateChanged(true);
        QCOMPARE(presence()->getOnlineStat(), 1);
        // Here the user had chosen 1 already, so losing the network leaves the state as it is.
        presence()->setonlineStat(1);
        presence()->slot_onlineStateChanged(false);
        QCOMPARE(presence()->getOnlineStat(), 1);
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in this source file
// and not in a header.
EK_TEST_MAIN(TestOnlineStatController)
#include "tst_onlinestatcontroller.moc"

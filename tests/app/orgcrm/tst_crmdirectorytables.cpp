/*
 * Writes department and contact rows through two table models, then checks what was stored, partly
 * with raw SQL and partly through the models' own readers. The tests share one database and one
 * login, so both are reset before each test and a test that switches account relies on that reset.
 * Bulk lists go through a task that is run to its end before anything is read back. Answers to
 * single edits take another path: a local row is created first, and its id travels in the answer
 * to say which row to complete or remove.
 */
#include "cdatabase.h"
#include "crmdepttablemodel.h"
#include "crmemptablemodel.h"
#include "datamanager.h"
#include "ekasynctask.h"
#include "ekasynctaskmanager.h"
#include "ektest.h"
#include "ekutils.h"
#include "functiontest.h"

#include "tablefixture.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QSqlQuery>

#include <memory>

// The client-company directory over a temporary database: departments merged in list order,
// contacts in order of edit time, both run by name on a task thread; the answers to single
// edits; the sorted readers, kept to the account and organisation.
class TestCrmDirectoryTables : public QObject
{
    Q_OBJECT

private:
    static CrmDeptTableModel *depts() { return FunctionTest::table<CrmDeptTableModel>("crmdept"); }
    static CrmEmpTableModel *emps() { return FunctionTest::table<CrmEmpTableModel>("crmemp"); }

    // Builds one entry of a department list. In these tests edittype 2 deletes, and the default 0
    // adds or overwrites; parentno "0" puts the department at the top level. The fixed usercount 3
    // and deptcount 1 are the numbers that reappear in the expected rows.
    static QVariantMap dept(
        const QString &deptno, const QString &name, int edittype = 0, const QString &parentno = QStringLiteral("0"))
    {
        return { { "deptno", deptno }, { "name", name }, { "edittype", edittype }, { "parentno", parentno },
            { "usercount", 3 }, { "deptcount", 1 }, { "order", 2 }, { "editdate", "2017-01-05 10:00:00" } };
    }

    // Builds one entry of a contact list. The edit time has no default because it decides the
    // order of the merge; the default department d1 is the one the reader test queries.
    static QVariantMap contact(const QString &userid, const QString &name, const QString &editdate, int edittype = 0,
        const QString &deptno = QStringLiteral("d1"))
    {
        return { { "userid", userid }, { "name", name }, { "editdate", editdate }, { "edittype", edittype },
            { "deptno", deptno }, { "ekid", 0 }, { "usertype", 1 }, { "phone", "138" }, { "job", "经理" },
            { "order", 1 } };
    }

    // Runs a bulk merge by name on a task thread, as the system runs its table merges.
    static void mergeOnTask(QObject *model, const char *method, const QVariantList &list)
    {
        // The method is handed over as text, so the compiler cannot check it: renaming a merge
        // method means changing the strings in the callers too. The organisation is fixed at 1001,
        // whoever is logged in.
        EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(
            model, QLatin1String(method), true, Q_ARG(int, *new int(1001)), Q_ARG(QVariant, *new QVariant(list)));
        // QVERIFY in a helper returns from the helper alone. The failure is recorded, but the
        // calling test goes on and may report further mismatches.
        QVERIFY(TableFixture::runToEnd(task));
    }

    // Gives one string per row, which is why the tests glue several fields together with '|'
    // inside the SQL.
    static QStringList column(const QString &sql) { return TableFixture::column(sql); }

    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // contents. An entry without a name yields an empty string.
    static QStringList names(const QVariantList &list)
    {
        QStringList found;
        for (const QVariant &entry : list)
            found << entry.toMap().value("name").toString();
        return found;
    }

private slots:
    void init()
    {
        // Tests that expect the first created row to have id 1 depend on the tables being empty
        // here.
        FunctionTest::clearTables({ "crmdept", "crmemp", "emp" });
        FunctionTest::logInAs(10001, "1001");
    }

    // Departments go in list order: the later entry of a number wins, a delete of a missing
    // department changes nothing, a missing value keeps the stored one.
    void departmentMerge_data()
    {
        QTest::addColumn<QVariantList>("list");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("add then delete") << QVariantList { dept("d1", "销售"), dept("d1", "销售", 2) } << QStringList();
        // The delete comes first and finds nothing, then the add stores the row. The expected text
        // reads number, name, usercount, deptcount.
        QTest::newRow("delete then add") << QVariantList { dept("d1", "销售", 2), dept("d1", "销售") }
                                         << QStringList({ "d1|销售|3|1" });
        QTest::newRow("later wins") << QVariantList { dept("d1", "销售", 1), dept("d1", "市场", 0) }
                                    << QStringList({ "d1|市场|3|1" });
        QVariantMap unnamed = dept("d1", "");
        // The key is taken out rather than left empty, since the case is about a missing value.
        // The second entry then changes usercount from 3 to 9 while the name from the first stays.
        unnamed.remove("name");
        unnamed.insert("usercount", 9);
        QTest::newRow("missing name kept")
            << QVariantList { dept("d1", "销售"), unnamed } << QStringList({ "d1|销售|9|1" });
        QTest::newRow("delete of missing") << QVariantList { dept("d9", "无", 2) } << QStringList();
    }

    void departmentMerge()
    {
        QFETCH(QVariantList, list);
        QFETCH(QStringList, after);
        mergeOnTask(depts(), "updateCrmDept", list);
        QCOMPARE(column("select deptno || '|' || name || '|' || usercount || '|' || deptcount from crmdept"), after);
    }

    // Contacts go by edit time, whatever the list order.
    void contactMerge_data()
    {
        QTest::addColumn<QVariantList>("list");
        QTest::addColumn<QStringList>("after");
        // In list order the add would come last and leave a row. By time the add at 10:00:00 runs
        // first and the delete at 10:00:01 removes it.
        QTest::newRow("delete is later") << QVariantList { contact("u1", "甲", "2017-01-05 10:00:01", 2),
            contact("u1", "甲", "2017-01-05 10:00:00") }
                                         << QStringList();
        // The reverse case: the delete is a second older, so it meets no row and the later add
        // survives. The last field, -1, is the available value of a contact that came by a merge.
        QTest::newRow("add is later") << QVariantList { contact("u1", "甲", "2017-01-05 10:00:01"),
            contact("u1", "甲", "2017-01-05 10:00:00", 2) }
                                      << QStringList({ "u1|甲|-1" });
        QTest::newRow("newer name wins") << QVariantList { contact("u1", "新", "2017-01-06 10:00:00", 1),
            contact("u1", "旧", "2017-01-05 10:00:00") }
                                         << QStringList({ "u1|新|-1" });
    }

    void contactMerge()
    {
        QFETCH(QVariantList, list);
        QFETCH(QStringList, after);
        // The spy must exist before the merge, as it records just the signals sent after its
        // creation.
        QSignalSpy finished(emps(), &CrmEmpTableModel::updateCrmEmpfinish);
        mergeOnTask(emps(), "updateCrmEmp", list);
        QCOMPARE(column("select userid || '|' || name || '|' || available from crmemp"), after);
        QCOMPARE(finished.count(), 1);
        // Takes the first entry as the newest, so a new data row must list its latest edit first.
        // A delete counts too: "delete is later" leaves no contact, yet the signal carries
        // 10:00:01.
        const double newest = EKSDK_NAMESPACE::EkUtils::datetimeToDouble(
            QDateTime::fromString(list.first().toMap().value("editdate").toString(), "yyyy-MM-dd hh:mm:ss"));
        QCOMPARE(finished.first().first().toDouble(), newest);
    }

    void emptyContactListReportsNothing()
    {
        QSignalSpy finished(emps(), &CrmEmpTableModel::updateCrmEmpfinish);
        mergeOnTask(emps(), "updateCrmEmp", {});
        QCOMPARE(finished.count(), 0);
        QCOMPARE(emps()->getlastdate(), 0.0);
    }

    // The answer to one department edit: nothing written for an empty list or an unknown edit
    // type, and no transaction left open (a later write is committed).
    void departmentAnswer_data()
    {
        QTest::addColumn<QVariantList>("deptlist");
        QTest::addColumn<int>("edittype");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("after");
        // An answer names the department under "deptname", whereas a merge list uses "name".
        const QVariantList one { QVariantMap { { "deptno", "d7" }, { "deptname", "研发" } } };
        QTest::newRow("new") << one << 0 << 0 << QStringList({ "d7|研发|0|" });
        QTest::newRow("delete") << one << 2 << 2 << QStringList();
        // The row created before the answer stays as it was, with blank number, name and parent
        // and order 0, which gives "||0|".
        QTest::newRow("empty list") << QVariantList() << 0 << -1 << QStringList({ "||0|" });
        QTest::newRow("unknown edit") << one << 3 << -1 << QStringList({ "||0|" });
    }

    void departmentAnswer()
    {
        QFETCH(QVariantList, deptlist);
        QFETCH(int, edittype);
        QFETCH(int, result);
        QFETCH(QStringList, after);
        // Creates the blank row that the answer refers to by id. A successful "new" fills it with
        // d7, and a successful "delete" removes it.
        const int id = depts()->createCrmDeptRowId();
        QCOMPARE(id, 1);
        QCOMPARE(depts()->updateCrmDeptOperate(
                     QVariantMap { { "crmdeptlist", deptlist }, { "id", id }, { "editdate", "2017-01-05 10:00:00" } },
                     QVariantMap { { "edittype", edittype } }),
            result);
        // In SQL, joining text with a null gives null, so one unset field would blank the whole
        // line; ifnull keeps the other fields readable.
        QCOMPARE(column("select ifnull(deptno, '') || '|' || ifnull(name, '') || '|' || ifnull(orderno, 0) || '|' || "
                        "parentno from crmdept"),
            after);
        mergeOnTask(depts(), "updateCrmDept", { dept("d8", "后来") });
        QVERIFY(depts()->findDeptName("后来"));
    }

    // The answer to one contact edit, and the job title of local writes ("job", else "jop").
    void contactAnswerAndLocalWrites()
    {
        const int id = emps()->insertEmpLocal(QVariantMap { { "userid", "u1" }, { "name", "甲" }, { "job", "经理" } });
        QCOMPARE(id, 1);
        QCOMPARE(emps()->getCrmEmpDataByUserId("u1").value("job").toString(), QString("经理"));
        QCOMPARE(emps()->getCrmEmpDataByUserId("u1").value("available").toInt(), 0);
        // This entry has no "job", so the title comes from "jop". The local update also moves
        // available from 0, set by the insert, to 1.
        QVERIFY(emps()->updateOneCrmEmp(QVariantMap { { "userid", "u1" }, { "name", "乙" }, { "jop", "总监" } }));
        QCOMPARE(emps()->getCrmEmpDataById(id).value("job").toString(), QString("总监"));
        QCOMPARE(emps()->getCrmEmpDataById(id).value("available").toInt(), 1);
        QVERIFY(!emps()->getCrmEmpDataById(id).contains("userid"));

        QString editType = "unchanged";
        const QVariantMap reply { { "id", id }, { "editdate", "2017-01-07 10:00:00" },
            { "crmemplist",
                QVariantList { QVariantMap { { "resultcode", 0 }, { "userid", "u1" }, { "name", "丙" } } } } };
        // The two arguments are combined: the name comes from the reply, the title 主管 from the
        // request. The result is 0, and the edit type is handed back through the last argument as
        // text.
        QCOMPARE(emps()->updateCrmEmpOperate(reply, QVariantMap { { "edittype", 1 }, { "job", "主管" } }, editType), 0);
        QCOMPARE(editType, QString("1"));
        QCOMPARE(emps()->getCrmEmpDataByUserId("u1").value("job").toString(), QString("主管"));
        QCOMPARE(emps()->updateCrmEmpOperate(reply, QVariantMap { { "edittype", 3 } }, editType), -1);
        QVariantMap refused = reply;
        refused.insert("crmemplist", QVariantList { QVariantMap { { "resultcode", 5 } } });
        // Reset so that the check below can show that a refusal, which returns the reply's code 5,
        // leaves this argument untouched.
        editType = "unchanged";
        QCOMPARE(emps()->updateCrmEmpOperate(refused, QVariantMap { { "edittype", 1 } }, editType), 5);
        QCOMPARE(editType, QString("unchanged"));
        // The contact is gone by now. This check follows both the unknown edit type and the
        // refusal, so it does not tell which of them removed it.
        QCOMPARE(emps()->getCrmEmpRowId("u1"), -1);
        QCOMPARE(emps()->updateCrmEmpOperate(QVariantMap { { "id", id } }, QVariantMap(), editType), -1);
    }

    // A refused local insert keeps nothing and leaves no transaction open.
    void refusedLocalInsert()
    {
        QVERIFY(emps()->insertEmpLocal(QVariantMap { { "userid", "u1" }, { "name", "甲" } }) > 0);
        QCOMPARE(emps()->insertEmpLocal(QVariantMap { { "userid", "u1" }, { "name", "重" } }), -1);
        QCOMPARE(column("select name from crmemp"), QStringList({ "甲" }));
        // A later merge has to succeed and keep 甲 beside 乙, which shows the refused insert did not
        // block or undo other writes.
        mergeOnTask(emps(), "updateCrmEmp", { contact("u2", "乙", "2017-01-05 10:00:00") });
        QCOMPARE(column("select name from crmemp order by id"), QStringList({ "甲", "乙" }));
    }

    // Readers: sorted by name as plain text, counts made at the call, kept to the account and
    // organisation, quotes bound as values.
    void readers()
    {
        mergeOnTask(depts(), "updateCrmDept",
            { dept("d1", "wang", 0, "0"), dept("d2", "Zhao", 0, "0"), dept("d3", "子部门", 0, "d1") });
        QVariantMap negative = dept("d4", "负数");
        negative.insert("usercount", -1);
        QVariantMap unknown = dept("d5", "未知");
        unknown.remove("usercount");
        mergeOnTask(depts(), "updateCrmDept", { negative, unknown });
        mergeOnTask(emps(), "updateCrmEmp",
            { contact("u1", "wu", "2017-01-05 10:00:00"), contact("u2", "Zeng", "2017-01-05 11:00:00") });

        // Plain text order puts capital Z before small w, and Chinese names after both by
        // character code. 负数, with usercount -1, is left out here, while 未知, with no usercount, is
        // kept.
        QCOMPARE(names(depts()->getAllCrmDept("1001")), QStringList({ "Zhao", "wang", "子部门", "未知" }));
        const QVariantList top = depts()->getCrmDept("1001", "0");
        // The direct children of "0": 子部门 drops out because its parent is d1, and 负数 does appear
        // in this reader.
        QCOMPARE(names(top), QStringList({ "Zhao", "wang", "未知", "负数" }));
        QCOMPARE(top.at(1).toMap().value("usercount").toInt(), 3);
        // The figure is the 3 given by dept(). Counting d1's two contacts would give 2, and adding
        // the 3 of its child d3 would give 6.
        QCOMPARE(depts()->getUserCount("1001", "d1"), 3);
        QCOMPARE(names(emps()->getCrmEmp(1001, "d1")), QStringList({ "Zeng", "wu" }));
        QVERIFY(!emps()->getCrmEmp(1001, "d1").first().toMap().contains("id"));
        QCOMPARE(emps()->getlastdate(),
            EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime(QDate(2017, 1, 5), QTime(11, 0))));
        QVERIFY(depts()->getCrmDeptRowId("d1") > 0);
        // Pasted into the SQL text, this value would make the condition true and find a stored
        // row; as a plain value it matches no number.
        QCOMPARE(depts()->getCrmDeptRowId("x' or '1'='1"), -1);
        QVERIFY(!depts()->findDeptName("x' or '1'='1"));

        // The row ids are looked up while the owner is still logged in, so the empty results below
        // come from the change of login and not from a wrong id.
        const int deptRow = depts()->getCrmDeptRowId("d1");
        const int empRow = emps()->getCrmEmpRowId("u1");
        FunctionTest::logInAs(10002, "1001");
        QVERIFY(depts()->getCrmDeptDataById(deptRow).isEmpty());
        QVERIFY(emps()->getCrmEmpDataById(empRow).isEmpty());
        QVERIFY(depts()->getAllCrmDept("1001").isEmpty());
        QCOMPARE(emps()->getSelfName(), QString());
        FunctionTest::logInAs(10001, "1002");
        QVERIFY(depts()->getCrmDeptDataById(deptRow).isEmpty());
        QVERIFY(emps()->getCrmEmpDataByUserId("u1").isEmpty());
        FunctionTest::logInAs(10001, "1001");
        // Back under the first login the row is readable again, so the other logins hid it and did
        // not delete it.
        QCOMPARE(depts()->getCrmDeptDataById(deptRow).value("name").toString(), QString("wang"));
    }

    void modelsStayConsistent()
    {
        mergeOnTask(depts(), "updateCrmDept", { dept("d1", "销售") });
        mergeOnTask(emps(), "updateCrmEmp", { contact("u1", "甲", "2017-01-05 10:00:00") });
        for (CSqlTableModel *model :
            { static_cast<CSqlTableModel *>(depts()), static_cast<CSqlTableModel *>(emps()) }) {
            // Attached before selectAll so that it watches the signals of the reload itself. In
            // QtTest mode a broken model rule is reported as a test failure.
            QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QVERIFY(model->selectAll());
            QCOMPARE(model->rowCount(), 1);
        }
    }
};

EK_TEST_GUILESS_MAIN(TestCrmDirectoryTables)
#include "tst_crmdirectorytables.moc"

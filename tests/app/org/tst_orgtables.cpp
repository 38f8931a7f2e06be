/*
 * Drives the employee, department and organisation table models against a real SQLite database and
 * compares their answers with fixed values or with plain SQL. Rows are written either by calling a
 * model directly or through a task that names the method, the route a download takes. Two helpers
 * turn the model's view and the table's content into equally formatted, sorted texts, so that one
 * comparison covers listings, counts and account look-ups. Several tests depend on a first read
 * that makes a model keep data in memory, since they check how that data follows later writes.
 * Tables are reset before each test.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "ekasynctask.h"
#include "ekemployeerecords.h"
#include "ektest.h"
#include "tcpfulldownload.h"
#include "emptablemodel.h"
#include "enterprisetablemodel.h"
#include "mergetask.h"
#include "sqlconnections.h"
#include "sqltransaction.h"
#include "tablefixture.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

namespace {

// A merge whose statement fails, spoiling the transaction it runs in.
class FailingMerge : public CSqlTableModel
{
    Q_OBJECT

public:
    // Built on the same table name and connection as the real employee model, so that both report
    // the same database file. mergesOfADownloadFinishCommitted checks this first, because a
    // failure in another file would prove nothing about the pages merged around it.
    FailingMerge()
        : CSqlTableModel(QStringLiteral("emp"), CDatabase::getInstance()->connection(), nullptr)
    {
    }
    QHash<int, QByteArray> roleNames() const override { return { { 257, "id" } }; }
    // The task is given its method as the text "updateEmp" with an int and a list, so the name and
    // the parameter types must stay those of the real model's method, and it must remain
    // invokable.
    Q_INVOKABLE void updateEmp(int, QVariant)
    {
        SqlTransaction transaction(databaseFile());
        // The table does not exist, so the statement fails while the transaction is open. The test
        // then looks whether the pages merged before and after this one are still stored.
        writeStatement(QStringLiteral("insert into nosuchtable values(1)"));
        transaction.commit();
    }
};

} // namespace

// The organisation, department and employee tables: merges, look-ups and their confinement to
// the logged-in account and organisation.
class TestOrgTables : public QObject, public TableFixture
{
    Q_OBJECT

private:
    // The cast is not checked at run time: the name passed to getModel() must belong to the type
    // cast to, here and in the two functions below.
    static EmpTableModel *emps() { return static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp")); }
    static DeptTableModel *depts() { return static_cast<DeptTableModel *>(CDatabase::getInstance()->getModel("dept")); }
    static EnterpriseTableModel *orgs()
    {
        return static_cast<EnterpriseTableModel *>(CDatabase::getInstance()->getModel("enterprise"));
    }

    // Builds one item in the form the merge takes. The phone follows from the user number ("u1"
    // gives "139u1"), and each item gets the date 45000.5; tests that need another date or an
    // edittype set that key afterwards. The order goes in as "extra", by which a department's
    // listing is sorted. An empty ekid makes an item without an account number.
    static QVariantMap employee(const QString &userId, const QString &ekid, const QString &name, const QString &dept,
        const QVariant &order = 1)
    {
        return { { "userid", userId }, { "ekid", ekid }, { "name", name }, { "deptno", dept }, { "extra", order },
            { "phone", "139" + userId }, { "usertype", 1 }, { "lastdate", 45000.5 } };
    }

    // As the directory download runs it: by name, on a task thread.
    static void mergeOnTask(QObject *model, const char *method, int orgid, const QVariantList &list)
    {
        // The explicit QVariant selects the overload below; passing the list itself would call
        // this one again without end.
        mergeOnTask(model, method, orgid, QVariant(list));
    }
    // Takes whatever a QVariant can hold, so the same route serves lists of maps and the flat
    // EkEmployeeRecords.
    static void mergeOnTask(QObject *model, const char *method, int orgid, const QVariant &list)
    {
        // QGenericArgument holds just a type name and a bare pointer, so the values are put on the
        // heap to outlive this expression while the other thread uses them. The type names must
        // match the parameters of the method called.
        EKSDK_NAMESPACE::EkAsyncTask task(model, method, true, QGenericReturnArgument(),
            QGenericArgument("int", new int(orgid)), QGenericArgument("QVariant", new QVariant(list)));
        task.start();
        // The task lives on this stack, so its thread has to be waited for before the function
        // returns, here for at most 5 seconds. QVERIFY leaves only this helper: after a timeout
        // the test is marked as failed, but the calling test goes on.
        QVERIFY(EkTest::waitForThread(&task, 5000));
    }

    // What the model answers of where the employees are.
    static QStringList throughTheModel(const QStringList &departments, const QSet<QString> &accounts)
    {
        // Yields four kinds of text: "count" (rows per department from one call), "rows" (the
        // listing), "stored" (the count for one department) and "account" (its department).
        // byStatements() builds the same texts, so a change of format here has to be made there
        // too.
        QStringList answers;
        const QHash<QString, int> counts = emps()->countsByDepartment(1001);
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            answers << QString("count %1: %2").arg(it.key()).arg(it.value());
        for (const QString &deptno : departments) {
            QStringList rows;
            for (const QVariant &row : emps()->getEmp(1001, deptno))
                rows << row.toMap().value("ekid").toString() + " " + row.toMap().value("name").toString();
            answers << QString("rows %1: %2").arg(deptno, rows.join(", "));
            answers << QString("stored %1: %2").arg(deptno).arg(emps()->getEmpCount(deptno));
        }
        const QHash<QString, QString> of = emps()->departmentsOf(1001, accounts);
        for (auto it = of.constBegin(); it != of.constEnd(); ++it)
            answers << QString("account %1: %2").arg(it.key(), it.value());
        // QHash iterates in no fixed order, so the lines are sorted before they are compared. The
        // names within a "rows" line were joined earlier and keep the model's order, which is
        // therefore compared as well.
        answers.sort();
        return answers;
    }

    // The same read by statements over the whole table.
    static QStringList byStatements(const QStringList &departments, const QSet<QString> &accounts)
    {
        QStringList answers;
        // Reads through a query of its own, so that nothing the model keeps in memory can find its
        // way into the expected answers.
        QSqlQuery query(CDatabase::getInstance()->connection());
        QHash<QString, int> counts;
        query.exec("select deptno, count(*) from emp where loginekid = '10001' and orgid = '1001' group by deptno");
        while (query.next())
            counts.insert(query.value(0).toString(), query.value(1).toInt());
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            answers << QString("count %1: %2").arg(it.key()).arg(it.value());
        for (const QString &deptno : departments) {
            QVariantList rows;
            query.prepare("select ekid, name, extra from emp where loginekid = '10001' and orgid = '1001' and deptno = ? "
                          "order by userid, id");
            query.addBindValue(deptno);
            query.exec();
            while (query.next()) {
                // Rows without an account number are missing from the listing but still count in
                // the "stored" line below. The row "noacct" in department 7 is such a case:
                // counted, not listed.
                if (!query.value(0).toString().isEmpty())
                    rows << QVariantMap { { "ekid", query.value(0).toString() }, { "name", query.value(1) },
                        { "extra", query.value(2) } };
            }
            // The comparison is the model's own, so this checks which rows are listed and that
            // they are sorted by it, not whether the comparison itself is right;
            // departmentEmployeesComeInDisplayOrder does that.
            std::sort(rows.begin(), rows.end(), &EmpTableModel::ascendingLessThan);
            QStringList shown;
            for (const QVariant &row : rows)
                shown << row.toMap().value("ekid").toString() + " " + row.toMap().value("name").toString();
            answers << QString("rows %1: %2").arg(deptno, shown.join(", "));
            query.prepare("select count(*) from emp where loginekid = '10001' and orgid = '1001' and deptno = ?");
            query.addBindValue(deptno);
            query.exec();
            query.next();
            answers << QString("stored %1: %2").arg(deptno).arg(query.value(0).toInt());
        }
        QHash<QString, QString> of;
        // The rows come by user number and insert() replaces, so an account stored twice ends up
        // with the department of its last row: 20001, stored as u1 in 7 and as u9 in 8, gives 8.
        query.exec("select ekid, deptno from emp where loginekid = '10001' and orgid = '1001' order by userid, id");
        while (query.next()) {
            if (accounts.contains(query.value(0).toString()))
                of.insert(query.value(0).toString(), query.value(1).toString());
        }
        for (auto it = of.constBegin(); it != of.constEnd(); ++it)
            answers << QString("account %1: %2").arg(it.key(), it.value());
        answers.sort();
        return answers;
    }

    // Every column of the account's rows of an organisation, with its type and bytes, by user number.
    static QStringList storedRows(const QString &orgId)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        QSqlQuery columns(CDatabase::getInstance()->connection());
        // A query limited to no rows still describes its columns, so a column added to the table
        // later is compared without a change here.
        columns.exec("select * from emp limit 0");
        QStringList shown;
        for (int i = 0; i < columns.record().count(); ++i) {
            const QString name = columns.record().fieldName(i);
            // These two differ between rows that are otherwise the same: the id is given on
            // insertion, and one test stores the same users under organisations 1001 and 1002 to
            // compare them.
            if (name != "id" && name != "orgid")
                shown << QString("typeof(%1) || ':' || hex(%1)").arg(name);
        }
        // typeof() is needed beside hex(), because hex() gives an empty text for both null and an
        // empty text, while typeof() tells "null" from "text". It also tells a number from the
        // same digits stored as text.
        query.prepare(QString("select userid, %1 from emp where loginekid = '10001' and orgid = ? order by userid")
                          .arg(shown.join(" || '|' || ")));
        query.addBindValue(orgId);
        query.exec();
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString() + "=" + query.value(1).toString();
        return rows;
    }

    // A download's page as the library hands it over: flat records of texts of every kind.
    static EKSDK_NAMESPACE::EkEmployeeRecords randomPage(QRandomGenerator &random, int first, int count)
    {
        using R = EKSDK_NAMESPACE::EkEmployeeRecords;
        // Among the pieces are an emoji that takes two UTF-16 units, both halves of a surrogate
        // pair on their own, a line separator and a null text. These are the values on which two
        // ways of turning a text into bytes may differ.
        static const QStringList pieces { "王芳", "客户端组", "a", "13800010002", "é", "😀", QString(QChar(0xD800)),
            QString(QChar(0xDC00)), " ", "x@y.cn", "\u2028", QString() };
        R records;
        // The generator is passed by reference and moves on with each field, so the same seed and
        // the same calls give the same pages, and successive pages of one generator differ.
        for (int i = 0; i < count; ++i) {
            records.append();
            // User and account numbers follow from first + i, so pages with separate ranges never
            // share a row: first 50 and count 50 give u50 to u99 and 20050 to 20099.
            records.setText(R::UserId, QString("u%1").arg(first + i));
            records.setText(R::Ekid, QString::number(20000 + first + i));
            for (R::Field field : { R::DeptNo, R::Name, R::Phone, R::Tel, R::Post, R::Extra, R::Address, R::Email,
                     R::Company, R::Signed }) {
                // Of the ten kinds, 0 leaves the field unset, 1 sets a null text, 2 an empty one,
                // and the other seven join one to four pieces, as bounded(1, 5) leaves out 5.
                const int kind = random.bounded(10);
                if (kind == 0)
                    continue; // a field the record lacks
                QString text = kind == 1 ? QString() : kind == 2 ? QString("") : QString();
                for (int piece = kind > 2 ? random.bounded(1, 5) : 0; piece > 0; --piece)
                    text += pieces.at(random.bounded(pieces.size()));
                records.setText(field, text);
            }
            records.setNumber(R::UserType, random.bounded(3));
            records.setNumber(R::EditType, 0);
            // Eighths have an exact binary form, so the dates, from 45000 to 45124.875, go through
            // both ways of storing without any rounding that could make them differ.
            records.setDate(45000 + random.bounded(1000) / 8.0);
        }
        return records;
    }

private slots:
    // Qt Test calls this before each test function, and for data-driven ones before each row, so
    // no test sees the rows of another.
    void init() { reset({ "emp", "dept", "enterprise" }); }

    // finished() is the last a merge does with its task: the list it was given is let go before,
    // so that whoever hears finished() may delete the task at once.
    void mergeLetsItsListGoBeforeItFinishes()
    {
        const QVariantList rows { employee("lg1", "30901", "n1", "7") };
        MergeTask *task = MergeTask::create(emps(), "updateEmp", 1001, QVariant(rows));
        // Stays -1 if finished() is never heard, which neither result of the check can give. It is
        // atomic because the lambda may write it from the task's thread.
        std::atomic<int> sharedAtFinish { -1 };
        // Without a receiver object the lambda runs at once in the thread that emits finished(),
        // and so sees the list as it is at that moment. isDetached() holds only while `rows` is
        // the sole owner of its data; a copy still held by the task would make it false and store
        // 1.
        connect(task, &MergeTask::finished, [&rows, &sharedAtFinish] { sharedAtFinish = rows.isDetached() ? 0 : 1; });
        // Connected after the lambda: slots run in the order of their connection, so the value is
        // set by the time the spy has noted the signal.
        QSignalSpy done(task, &MergeTask::finished);
        task->start();
        QVERIFY(done.wait());
        QCOMPARE(sharedAtFinish.load(), 0);
        task->deleteLater();
    }

    void employeeMergeKeysOnUserNumber()
    {
        mergeOnTask(emps(), "updateEmp", 1001,
            { employee("u1", "20001", "O'Brien %1", "7"), employee("u2", "20002", "b", "7"),
                QVariantMap { { "name", "no user number" }, { "ekid", "20009" } } });
        QCOMPARE(count("emp"), 2);
        // Quotes and placeholders in values are stored and found as they are.
        QCOMPARE(emps()->getEmpNameByEkid("20001"), QString("O'Brien %1"));
        // Merging again replaces rows; an item without user number never adds a row.
        mergeOnTask(emps(), "updateEmp", 1001,
            { employee("u1", "", "renamed", "8"), QVariantMap { { "name", "no user number" } } });
        QCOMPARE(count("emp"), 2);
        // An item without account number keeps the stored one.
        QCOMPARE(emps()->getEmpNameByEkid("20001"), QString("renamed"));
        // Items carry the department as text, while EmpRecord has it as a number, so "8" is
        // compared with 8. The new department also shows that the item without an account number
        // replaced the other fields of the row.
        QCOMPARE(emps()->getEmpByEkid(1001, "20001").deptno, 8);
        // Deletion by user number; deleting an unknown one changes nothing.
        emps()->updateEmp(1001, QVariantList { QVariantMap { { "userid", "u2" }, { "edittype", 2 } },
                                    QVariantMap { { "userid", "nobody" }, { "edittype", 2 } } });
        QCOMPARE(count("emp"), 1);
    }

    void employeeLookupsFallBackToPlainValues()
    {
        emps()->updateEmp(1001, QVariantList { employee("u1", "20001", "a", "7") });
        QCOMPARE(emps()->getEmpByPhone(1001, "000"), (QVariantMap { { "phone", "000" }, { "name", "000" } }));
        QCOMPARE(emps()->getEmpByUserId(1001, "zz"), (QVariantMap { { "userid", "zz" }, { "name", "zz" } }));
        QCOMPARE(emps()->getEmpByUserId(1001, "u1").value("name").toString(), QString("a"));
        // An account that is not stored still gives a filled record: the organisation and account
        // asked for, department -1, user type 1 and an empty name.
        const EmpRecord missing = emps()->getEmpByEkid(1001, "999");
        QCOMPARE(missing.orgid, 1001);
        QCOMPARE(missing.ekid, 999);
        QCOMPARE(missing.deptno, -1);
        QCOMPARE(missing.usertype, quint16(1));
        QVERIFY(missing.name.isEmpty());
        // The whole map is compared, so a further key in the answer for an unknown account would
        // fail here, not just a wrong value.
        QCOMPARE(emps()->getEmpByEkidOld(1001, "999"),
            (QVariantMap { { "ekid", "999" }, { "orgid", 1001 }, { "name", "" } }));
        // Asks for a null text, which isEmpty() could not tell from an empty one.
        QVERIFY(emps()->getEmpNameByEkid("999").isNull());
        // Without the department stored, the account look-up still finds the employee.
        const QVariantMap found = emps()->getEmpByEkidOld(1001, "20001");
        QCOMPARE(found.value("name").toString(), QString("a"));
        QCOMPARE(found.value("deptname").toString(), QString(""));
        // The employee is not merged again after its department arrives, so the two tables may be
        // filled in either order and the name of the department is found all the same.
        depts()->updateDept(1001, QVariantList { QVariantMap { { "deptno", "7" }, { "name", "研发部" }, { "parentno", "" } } });
        QCOMPARE(emps()->getEmpByEkid(1001, "20001").deptname, QString("研发部"));
    }

    void departmentEmployeesComeInDisplayOrder()
    {
        // Order 9 comes before 10, which shows that numbers and not texts are compared, and among
        // equal orders the name decides: u3 "a" before u1 "b". u4 has no account number and is not
        // listed, yet getEmpCount("7") below gives 4. u5 belongs to another department.
        emps()->updateEmp(1001,
            QVariantList { employee("u1", "1", "b", "7", 10), employee("u2", "2", "a", "7", 9),
                employee("u3", "3", "a", "7", 10), employee("u4", "", "no account", "7", 1),
                employee("u5", "5", "x", "other", 1) });
        QStringList names;
        for (const QVariant &row : emps()->getEmp(1001, "7"))
            names << row.toMap().value("name").toString();
        QCOMPARE(names, (QStringList { "a", "a", "b" }));
        QCOMPARE(emps()->getEmp(1001, "7").first().toMap().value("extra").toString(), QString("9"));
        QCOMPARE(emps()->getMaxSerialNumber(), 10);
        QCOMPARE(emps()->getEmpCount("7"), 4);
        QCOMPARE(emps()->getLastDate("7"), 45000.5);
    }

    // Look-ups by the account number come in the order of the user numbers, as the key's index
    // gives them, whatever order the rows were stored in.
    void lookupsByAccountNumberKeepTheUserNumberOrder()
    {
        depts()->updateDept(1001,
            QVariantList { QVariantMap { { "deptno", "7" }, { "name", "d7" }, { "parentno", "" } },
                QVariantMap { { "deptno", "8" }, { "name", "d8" }, { "parentno", "" } } });
        // u9 is stored before u1 but comes after it by user number. The look-ups of one employee
        // take the first row (u1, department 7), while departmentsOf() takes the last (u9,
        // department 8).
        emps()->updateEmp(1001,
            QVariantList { employee("u9", "20001", "stored first", "8"), employee("u1", "20001", "stored last", "7"),
                employee("u5", "20005", "other", "7") });
        QCOMPARE(emps()->getEmpByEkidOld(1001, "20001").value("name").toString(), QString("stored last"));
        QCOMPARE(emps()->getEmpByEkid(1001, "20001").deptname, QString("d7"));
        // An account stored twice is counted in the department of its last row.
        const QHash<QString, QString> expected { { "20001", "8" }, { "20005", "7" } };
        QCOMPARE(emps()->departmentsOf(1001, { "20001", "20005", "29999" }), expected);
        QSet<QString> many { "20001", "20005" };
        // Brings the set to 602 accounts, 600 of them not stored. The answer must be the same as
        // for the short set above, however many accounts are asked for.
        for (int i = 0; i < 600; ++i)
            many << QString::number(30000 + i);
        QCOMPARE(emps()->departmentsOf(1001, many), expected);
        // Rows are counted here, not accounts: 20001 counts once in 7, together with u5, and once
        // in 8.
        QCOMPARE(emps()->countsByDepartment(1001), (QHash<QString, int> { { "7", 2 }, { "8", 1 } }));
    }

    // Where the employees are (each department's rows and count, each account's department) is
    // read once and then follows short merges row by row: after each one it answers what the
    // table's rows give when read by statements alone.
    void departmentsFollowShortMerges()
    {
        QVariantList stored { employee("u9", "20001", "stored first", "8"), employee("u1", "20001", "stored last", "7") };
        // i % 3 puts ten rows each into department 7, department 8 and none, so s03 and s06 start
        // in 7, s04 and s07 in 8 and s08 in none. The pushes below rely on these places.
        for (int i = 0; i < 30; ++i)
            stored << employee(QString("s%1").arg(i, 2, 10, QChar('0')), QString::number(21000 + i), "同事",
                i % 3 == 0 ? "7" : (i % 3 == 1 ? "8" : ""), i % 5);
        stored << QVariantMap { { "userid", "nodept" }, { "ekid", "20100" }, { "name", "无部门" } };
        stored << employee("noacct", "", "no account", "7");
        emps()->updateEmp(1001, stored);
        // Department 9 has no rows at first and "" stands for no department. Among the accounts,
        // 20005 is stored by the first push only, and 29999 never is.
        const QStringList departments { "7", "8", "9", "" };
        const QSet<QString> accounts { "20001", "20005", "21003", "21004", "20100", "29999", "" };
        QCOMPARE(throughTheModel(departments, accounts), byStatements(departments, accounts));
        // The comparison above made the model read where the employees are. If it did not keep
        // that, every later comparison would read the table anew and the following of merges would
        // go untested.
        QVERIFY(emps()->keepsDepartmentsOf(1001));

        const QList<QVariantList> pushes {
            // A newcomer, a move, a rename in place, a move to no department and back.
            { employee("n1", "20005", "newcomer", "9") },
            { employee("s03", "21003", "moved", "8") },
            { employee("s04", "21004", "renamed", "8", 7) },
            { QVariantMap { { "userid", "s06" }, { "ekid", "21006" }, { "name", "undepartmented" } } },
            { employee("s06", "21006", "back", "7") },
            // Deleted; an unknown one deleted; the last row of an account stored twice deleted, then
            // added again in another department.
            { QVariantMap { { "userid", "s07" }, { "edittype", 2 } }, QVariantMap { { "userid", "nobody" }, { "edittype", 2 } } },
            { QVariantMap { { "userid", "u9" }, { "edittype", 2 } } },
            { employee("u9", "20001", "back again", "9") },
            // Without an account number: the stored one stays; the same user twice in one list.
            { employee("s08", "", "kept account", "9") },
            { employee("n2", "20007", "first", "7"), employee("n2", "20008", "second", "8") },
            // An account moved to a second row of its own.
            { employee("n3", "21010", "second row", "9") },
        };
        for (const QVariantList &push : pushes) {
            // The pushes build on one another, so their order matters: the u9 deleted by one is
            // added again by the next, and s06 comes back only after it has lost its department.
            const EmpTableModel::Change change = emps()->mergeChange(1001, push);
            QVERIFY(change.exact);
            // Each push in the list changes at least one row, so the count of writes has to rise.
            // The kept departments must nevertheless stay in use, as the next check asks.
            QVERIFY(change.writesAfter > change.writesBefore);
            QVERIFY(emps()->keepsDepartmentsOf(1001));
            QCOMPARE(throughTheModel(departments, accounts), byStatements(departments, accounts));
        }
        // Any other write has them read again.
        QVERIFY(QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from emp"));
        // Has to come before the next comparison, which asks the model for its departments and so
        // makes it read and keep them again.
        QVERIFY(!emps()->keepsDepartmentsOf(1001));
        QCOMPARE(throughTheModel(departments, accounts), byStatements(departments, accounts));
        QCOMPARE(emps()->countsByDepartment(1001), (QHash<QString, int> {}));
    }

    // A row replaced after the model knew where the rows are (a merge on another thread, committed
    // between its two readings) has a new id: the department still lists the employee.
    void departmentListsARowReplacedSinceItsIdWasRead()
    {
        emps()->updateEmp(
            1001, QVariantList { employee("u1", "10006", "赵敏", "3"), employee("u2", "10003", "李娜", "3") });
        // Asking for the list is what makes the model learn the ids of the rows; without this call
        // there would be nothing out of date to test.
        QCOMPARE(emps()->getEmp(1001, "3").size(), 2);
        QVERIFY(emps()->keepsDepartmentsOf(1001));
        {
            // A writer whose write the model's count misses: the ids it keeps are then out of date, as
            // ids read just before a merge's commit are.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "otherWriter");
            other.setDatabaseName(CDatabase::getInstance()->openedFile());
            QVERIFY(other.open());
            QSqlQuery query(other);
            // Replacing removes the stored row of u1 and inserts another with the same account,
            // organisation and user number but a new id. Columns not named in the statement fall
            // back to their defaults.
            QVERIFY(query.exec("insert or replace into emp (loginekid, orgid, userid, ekid, name, deptno) "
                               "select loginekid, orgid, userid, ekid, name, deptno from emp where userid = 'u1'"));
            // SQLite counts only the inserted row here, not the one it replaced.
            QCOMPARE(query.numRowsAffected(), 1);
        }
        // Comes after the closing brace because Qt requires that no query or QSqlDatabase object
        // still uses a connection when it is removed.
        QSqlDatabase::removeDatabase("otherWriter");
        // The model has not noticed the write, so getEmp() below starts from the old id of u1 and
        // still has to list the employee.
        QVERIFY(emps()->keepsDepartmentsOf(1001));
        QStringList names;
        for (const QVariant &row : emps()->getEmp(1001, "3"))
            names << row.toMap().value("name").toString();
        // Only who is listed matters here, so the names are put into a fixed order first.
        names.sort();
        QCOMPARE(names, (QStringList { "李娜", "赵敏" }));
    }

    // Pushed employee changes move the departments' own counts (which the chart shows unless the
    // rows stored are more) as the colleagues stored before them left or joined; the kept links
    // take the change as the table does.
    void pushedChangesMoveDepartmentCounts_data()
    {
        // Each row gives the pushes in order and the counts expected after the last, written as
        // department:count. All start from 7:2 8:1 9:0.
        QTest::addColumn<QList<QVariantList>>("pushes");
        QTest::addColumn<QString>("counts");
        const QVariantMap deleted { { "userid", "u1" }, { "ekid", "20001" }, { "deptno", "7" }, { "edittype", 2 } };
        QVariantMap moved = employee("u1", "20001", "moved", "8");
        moved.insert("edittype", 1);
        QVariantMap leaving = employee("u3", "20003", "leaving", "9");
        leaving.insert("edittype", 1);
        QVariantMap renamed = employee("u2", "20002", "renamed", "7");
        renamed.insert("edittype", 1);
        QVariantMap newcomer = employee("n1", "20009", "newcomer", "9");
        newcomer.insert("edittype", 0);
        QVariantMap unknown = employee("x1", "20010", "not stored", "9");
        unknown.insert("edittype", 1);
        QTest::newRow("deletion") << QList<QVariantList> { { deleted } } << "7:1 8:1 9:0";
        // The second deletion finds no stored row, so nothing more is taken away and 7 stays at 1
        // instead of falling to 0.
        QTest::newRow("deletion told twice") << QList<QVariantList> { { deleted }, { deleted } } << "7:1 8:1 9:0";
        QTest::newRow("move") << QList<QVariantList> { { moved } } << "7:1 8:2 9:0";
        QTest::newRow("department left empty") << QList<QVariantList> { { leaving } } << "7:2 8:0 9:1";
        // The deletion still names department 7, but u1 is stored in 8 by then, so 8 goes back
        // from 2 to 1 and 7 keeps its 1. The stored department decides, not the pushed one.
        QTest::newRow("moved and deleted") << QList<QVariantList> { { moved }, { deleted } } << "7:1 8:1 9:0";
        QTest::newRow("renamed in place") << QList<QVariantList> { { renamed } } << "7:2 8:1 9:0";
        // The first push adds n1 to 9; the second finds it stored in the same department, so the
        // count stays at 1.
        QTest::newRow("newcomer") << QList<QVariantList> { { newcomer }, { newcomer } } << "7:2 8:1 9:1";
        // Marked as a change (edittype 1) of an employee who is not stored, this moves no count,
        // whereas the newcomer above, with edittype 0, does.
        QTest::newRow("changed, not stored") << QList<QVariantList> { { unknown } } << "7:2 8:1 9:0";
    }

    void pushedChangesMoveDepartmentCounts()
    {
        QFETCH(QList<QVariantList>, pushes);
        QFETCH(QString, counts);
        QVariantList departments;
        for (const auto &[deptno, users] : { std::pair { "7", 2 }, std::pair { "8", 1 }, std::pair { "9", 0 } })
            departments << QVariantMap { { "deptno", deptno }, { "name", "d" }, { "parentno", "" }, { "usercount", users } };
        depts()->updateDept(1001, departments);
        // Stores as many rows as the counts given above say. updateEmp() itself leaves usercount
        // alone: the check before the pushes still finds 7:2 8:1 9:0.
        emps()->updateEmp(1001, QVariantList { employee("u1", "20001", "a", "7"), employee("u2", "20002", "b", "7"),
                                    employee("u3", "20003", "c", "8") });
        // Returns the counts twice, first from the department links and then from getTotalCount(),
        // so that a change reaching only one of the two is seen.
        const auto shown = [] {
            QStringList kept;
            QStringList stored;
            const QHash<QString, DeptTableModel::Link> links = depts()->departmentLinks("1001");
            for (const QString deptno : { "7", "8", "9" }) {
                kept << deptno + ":" + QString::number(links.value(deptno).usercount);
                stored << deptno + ":" + depts()->getTotalCount(deptno).value("usercount").toString();
            }
            return qMakePair(kept.join(' '), stored.join(' '));
        };
        // More than a check of the start: it has the links read before the pushes, so that the
        // comparison at the end shows them following the changes.
        QCOMPARE(shown().first, QString("7:2 8:1 9:0"));
        for (const QVariantList &push : pushes) {
            const EmpTableModel::Change change = emps()->mergeChange(1001, push);
            QVERIFY(change.exact);
            // The employee merge only works out the difference for each department; the caller has
            // to hand it to the department model. This is done after each push, so the counts
            // never lag behind the rows the next push meets.
            depts()->addToUserCounts(1001, change.ownCounts);
        }
        QCOMPARE(shown().first, counts);
        QCOMPARE(shown().second, counts);
    }

    void rowsOfOtherAccountsStayApart()
    {
        emps()->updateEmp(1001, QVariantList { employee("u1", "20001", "mine", "7") });
        depts()->updateDept(1001, QVariantList { QVariantMap { { "deptno", "7" }, { "name", "d" }, { "parentno", "" } } });
        logInAs(10002);
        QVERIFY(emps()->getEmpNameByEkid("20001").isNull());
        QVERIFY(depts()->getDept("1001", "").isEmpty());
        // Both removals run while 10002 is logged in and must leave the rows of 10001 alone, which
        // the look-ups after logging in again confirm.
        emps()->cleanAllEmpInfo();
        depts()->cleanAllDeptInfo();
        logInAs(10001);
        QCOMPARE(emps()->getEmpNameByEkid("20001"), QString("mine"));
        QCOMPARE(depts()->getDeptCount(""), 1);
    }

    void ownSignatureIsStoredOnTheOwnRowOnly()
    {
        // The first row carries the account number of the login itself, 10001, which makes it the
        // own row; the second is there to show that it stays without a signature.
        emps()->updateEmp(1001, QVariantList { employee("me", "10001", "me", "7"), employee("u2", "20002", "b", "7") });
        // The quote and the %2 would spoil a statement put together from texts, so the signature
        // has to come back exactly as given.
        QVERIFY(emps()->updateEmpSign("it's %2 me"));
        QCOMPARE(emps()->getSignByEkid("10001"), QString("it's %2 me"));
        QVERIFY(emps()->getSignByEkid("20002").isEmpty());
        QVERIFY(emps()->updateCreateType(0));
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select createtype from emp where userid = 'me'");
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 0);
    }

    void departmentMerge_data()
    {
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QString>("stored");
        // The rows show how "extra" becomes the stored order: the "order" of a JSON object or a
        // plain number is taken, and anything else gives 0.
        QTest::newRow("order") << QVariant(R"({"order": 3})") << "3";
        QTest::newRow("plain number") << QVariant("3") << "3";
        QTest::newRow("not json") << QVariant("three") << "0";
        QTest::newRow("no order") << QVariant(R"({"x": 1})") << "0";
        // An invalid QVariant makes the test leave the key out of the entry altogether, which is
        // not the same as sending an empty value.
        QTest::newRow("missing") << QVariant() << "0";
    }

    void departmentMerge()
    {
        QFETCH(QVariant, extra);
        QFETCH(QString, stored);
        QVariantMap entry { { "deptno", "7" }, { "name", "d" }, { "parentno", "" }, { "usercount", 4 },
            { "subdeptcount", 2 } };
        if (extra.isValid())
            entry.insert("extra", extra);
        // Of the three items only department 7 is stored: the second has no number, and the third
        // deletes department 8, which was never there.
        mergeOnTask(depts(), "updateDept", 1001,
            { entry, QVariantMap { { "name", "no number" } }, QVariantMap { { "deptno", "8" }, { "edittype", 2 } } });
        QCOMPARE(count("dept"), 1);
        QCOMPARE(depts()->getDeptInfoById("7").value("extra").toString(), stored);
        // The total is the department's own users plus those of its subdepartments: 4 + 2 = 6.
        QCOMPARE(depts()->getTotalCount("7").value("totalcount").toInt(), 6);
        QVERIFY(depts()->getTotalCount("8").isEmpty());
        // The name of an unknown department is its number, while its counts and details are empty
        // maps.
        QCOMPARE(depts()->getDeptNameById("8"), QString("8"));
    }

    void pushedDepartmentKeepsCountsAndMoves()
    {
        depts()->updateDept(1001, QVariantList { QVariantMap { { "deptno", "7" }, { "name", "d" }, { "parentno", "" },
                                      { "usercount", 4 }, { "subdeptcount", 2 }, { "lastdate", 45000.0 } } });
        // The push carries neither counts nor a date, so those of the stored row have to survive
        // the replacement of its name, parent and order.
        depts()->updateDeptByServer_21(
            1001, QVariantMap { { "deptno", "7" }, { "name", "moved" }, { "parentno", "2" }, { "extra", "5" }, { "edittype", 1 } });
        QCOMPARE(depts()->getDept("1001", "2").size(), 1);
        QCOMPARE(depts()->getTotalCount("7").value("usercount").toInt(), 4);
        // getLastDate() takes the number of the parent: department 7 now lies under 2, so its date
        // is found there.
        QCOMPARE(depts()->getLastDate("2"), 45000.0);
        depts()->updateDeptByServer_21(1001, QVariantMap { { "deptno", "9" }, { "name", "new" }, { "edittype", 0 } });
        QCOMPARE(depts()->getTotalCount("9").value("totalcount").toInt(), 0);
        // One department is left at the top: 7 has moved under 2, and 9, pushed without a parent,
        // is listed under the empty one.
        QCOMPARE(depts()->getDept("1001", "").size(), 1);
        depts()->updateDeptByServer_21(1001, QVariantMap { { "deptno", "7" }, { "edittype", 2 } });
        QVERIFY(depts()->getDeptInfoById("7").isEmpty());
    }

    void departmentsSortByNumberThenName()
    {
        // Expected are 2, 3, 1: order 9 comes before 10, and of the two with order 10 "a" comes
        // before "b". Department 4 has an empty name and is missing from getDept(), yet
        // getAllDept() still returns it.
        depts()->updateDept(1001,
            QVariantList { QVariantMap { { "deptno", "1" }, { "name", "b" }, { "parentno", "" }, { "extra", R"({"order":10})" } },
                QVariantMap { { "deptno", "2" }, { "name", "z" }, { "parentno", "" }, { "extra", R"({"order":9})" } },
                QVariantMap { { "deptno", "3" }, { "name", "a" }, { "parentno", "" }, { "extra", R"({"order":10})" } },
                QVariantMap { { "deptno", "4" }, { "name", "" }, { "parentno", "" } } });
        QStringList numbers;
        for (const QVariant &row : depts()->getDept("1001", QString()))
            numbers << row.toMap().value("deptno").toString();
        QCOMPARE(numbers, (QStringList { "2", "3", "1" }));
        QCOMPARE(depts()->getAllDept("1001").size(), 4);
    }

    // A download's flat records go into the table bound on SQLite's handle: every column of every
    // row as the same values bound through Qt's statement store them (another organisation's rows
    // here), to the type and the byte.
    void mergedRecordsStoreWhatQtsBindingStores()
    {
        // The fixed seed makes a failure repeatable: each run compares the same 300 records.
        QRandomGenerator random(7);
        const EKSDK_NAMESPACE::EkEmployeeRecords page = randomPage(random, 0, 300);
        mergeOnTask(emps(), "updateEmp", 1001, QVariant::fromValue(page));
        using R = EKSDK_NAMESPACE::EkEmployeeRecords;
        const QString sql = "replace into emp(loginekid, orgid, userid, ekid, deptno, usertype, name, phone, tel, post, "
                            "extra, address, email, company, lastdate, signed) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                            "?, ?, ?, ?)";
        const QString file = emps()->databaseFile();
        for (int i = 0; i < page.size(); ++i) {
            // The two values here and the fourteen fields appended below must stand in the order
            // of the sixteen columns named in the statement, as they are bound by position.
            QVariantList row { "10001", "1002" };
            for (R::Field field : { R::UserId, R::Ekid, R::DeptNo, R::UserType, R::Name, R::Phone, R::Tel, R::Post,
                     R::Extra, R::Address, R::Email, R::Company, R::LastDate, R::Signed })
                row << page.value(i, field);
            QVERIFY(SqlConnections::execWrite(sql, row, file, "test"));
        }
        const QStringList merged = storedRows("1001");
        // Checked first because two empty lists would also be equal to each other.
        QCOMPARE(merged.size(), 300);
        QCOMPARE(merged, storedRows("1002"));
    }

    void fullDownloadEndsAsItsRemovalWould_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::addColumn<QString>("during");
        QTest::newRow("into an empty table") << false << "";
        QTest::newRow("over stored rows, some to remove") << true << "";
        QTest::newRow("into an empty table, a push meanwhile") << false << "push";
        QTest::newRow("into an empty table, a row written elsewhere meanwhile") << false << "write";
        QTest::newRow("into an empty table, another account's rows stored") << false << "other account";
    }

    // A download from the beginning into a table that held none of the account's employees of
    // the organisation (the first synchronisation) ends without looking for rows it did not bring;
    // every table it ends with is the one the removal of those rows leaves, row by row, whatever
    // else was stored before or meanwhile.
    void fullDownloadEndsAsItsRemovalWould()
    {
        QFETCH(bool, storedBefore);
        QFETCH(QString, during);
        // Runs one whole download from reset tables and returns the rows it leaves, or "failed" if
        // the commit did not succeed. `knowsNoneStored` decides whether the download is told that
        // the table held nothing of the account; `skipped` reports whether its ending relies on
        // that.
        auto download = [&](bool knowsNoneStored, bool *skipped) {
            reset({ "emp", "dept", "enterprise" });
            if (storedBefore)
                emps()->updateEmp(1001, QVariantList { employee("left", "20900", "gone from the service", "7"),
                                            employee("u3", "20003", "stored before", "7") });
            if (during == "other account") {
                logInAs(10002);
                emps()->updateEmp(1001, QVariantList { employee("theirs", "20800", "another account's", "7") });
                logInAs(10001);
            }
            TcpFullDownload full;
            full.start();
            quint64 writes = 0;
            quint64 merged = 0;
            // storesNoneOf() fills in the two counts along with its answer, and they are handed on
            // unchanged. The question has to be asked before the first page is merged, since
            // afterwards the account has rows.
            if (knowsNoneStored && emps()->storesNoneOf(1001, &writes, &merged))
                full.startsWithNoneStored("1001", writes, merged);
            // Seeded inside the lambda, so both runs bring the same four pages, u0 to u199, and
            // any difference between the results comes from the way they end.
            QRandomGenerator random(11);
            for (int page = 0; page < 4; ++page) {
                const EKSDK_NAMESPACE::EkEmployeeRecords records = randomPage(random, page * 50, 50);
                full.noteEmployees(QVariant::fromValue(records), true, 45000.5);
                mergeOnTask(emps(), "updateEmp", 1001, QVariant::fromValue(records));
                // The push arrives between two pages and goes through the model's merge, while the
                // write after the third page goes past it as a plain statement. No page contains
                // either row, so both must be gone at the end.
                if (page == 1 && during == "push")
                    emps()->mergeChange(1001, QVariantList { employee("pushed", "20700", "pushed meanwhile", "7") });
                if (page == 2 && during == "write")
                    SqlConnections::execWrite("insert into emp(loginekid, orgid, userid, name) values('10001', '1001', "
                                              "'written', 'written meanwhile')",
                        {}, emps()->databaseFile(), "test");
            }
            full.markerAnswered();
            const TcpFullDownload::Ending ending = full.takeEnding();
            *skipped = !ending.noneStoredIn.isEmpty();
            return TcpFullDownload::commit(ending, 10001, "1001", depts(), emps(), orgs()) ? storedRows("1001")
                                                                                           : QStringList { "failed" };
        };
        // Both flags start with the value that would fail in the first case, so a download that
        // never set them would be noticed.
        bool skipped = false;
        bool removed = true;
        const QStringList withRemoval = download(false, &removed);
        const QStringList now = download(true, &skipped);
        QVERIFY(!removed);
        QCOMPARE(skipped, !storedBefore);
        // Four pages of 50. The rows "left", "pushed" and "written" are not among them, and "u3"
        // is counted once, as the page replaced the stored row.
        QCOMPARE(now.size(), 200);
        QCOMPARE(now, withRemoval);
        // The row of account 10002 must survive the removal of what the download of 10001 did not
        // bring.
        QCOMPARE(column("select count(*) from emp where loginekid = '10002'"),
            QStringList { during == "other account" ? "1" : "0" });
    }

    // Events of a download from the beginning, as the controller hands them on: "start" (request
    // and marker sent), "page" (an employee page of the whole directory), "marker" (an answer to a
    // marker), "cut" (the connection went). `endsAt`: the events after which every page is in
    // (0: never).
    void fullDownloadEndsWithItsOwnMarker_data()
    {
        // `endsAt` counts events from 1, so 3 means that the third event completes the download.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("endsAt");
        QTest::newRow("its marker after its pages") << QStringList { "start", "page", "marker" } << 3;
        // Two starts mean two markers under way. The first answer belongs to the earlier download
        // and must not end the second, which is complete only at the sixth event.
        QTest::newRow("an earlier download's marker on the connection")
            << QStringList { "start", "page", "start", "marker", "page", "marker" } << 6;
        // The marker was still queued when the connection went; the library sends it first on the
        // next one.
        QTest::newRow("a cut-off download's marker sent on the next connection")
            << QStringList { "start", "cut", "start", "marker", "page", "marker" } << 6;
        // Here no marker arrives ahead of the page, so the first one, the fifth event, already
        // ends the download.
        QTest::newRow("a cut-off download's marker lost with its connection")
            << QStringList { "start", "cut", "start", "page", "marker" } << 5;
        QTest::newRow("cut off before its marker") << QStringList { "start", "page", "cut", "marker" } << 0;
    }

    void fullDownloadEndsWithItsOwnMarker()
    {
        QFETCH(QStringList, events);
        QFETCH(int, endsAt);
        emps()->updateEmp(1001, QVariantList { employee("u1", "20001", "stays", "7"),
                                    employee("left", "20002", "gone from the service", "7") });
        TcpFullDownload download;
        int endedAt = 0;
        // Stops at the first event that completes the download, so an end that comes too early is
        // recorded as such and not hidden by later events.
        for (int i = 0; i < events.size() && endedAt == 0; ++i) {
            const QString &event = events.at(i);
            if (event == "start")
                download.start();
            else if (event == "cut")
                download.cutOff();
            else if (event == "page")
                download.noteEmployees(QVariantList { employee("u1", "20001", "stays", "7") }, true, 45000.5);
            else if (event == "marker" && download.isRunning())
                download.markerAnswered();
            if (download.hasAllPages())
                endedAt = i + 1;
        }
        QCOMPARE(endedAt, endsAt);
        // Only a download with every page replaces the stored rows.
        QCOMPARE(download.commit(10001, "1001", depts(), emps(), orgs()), endsAt > 0);
        // "page" events only tell the download which employees exist and store nothing. The row
        // "left" is in none of them, so a completed download removes it, while an incomplete one
        // leaves both rows.
        const QStringList kept = endsAt > 0 ? QStringList { "u1" } : QStringList { "left", "u1" };
        QCOMPARE(column("select userid from emp order by userid"), kept);
    }

    // The rows that the parts of an answer stored before it broke off no longer count as fetched
    // (their date becomes 0), so that the stored date the next download asks from stays that of
    // the rows before; the rows of other dates keep theirs.
    void rowsOfABrokenAnswerAreFetchedAgain()
    {
        QVariantMap before = employee("u0", "20000", "before", "7");
        emps()->updateEmp(1001, QVariantList { before, employee("u5", "20005", "kept", "7") });
        QVariantMap changed = employee("u0", "20000", "changed", "7");
        QVariantMap added = employee("u1", "20001", "added", "7");
        // Goes through pointers because the loop has to change the two maps themselves and not
        // copies of them.
        for (QVariantMap *part : { &changed, &added })
            part->insert("lastdate", 45001.25);
        mergeOnTask(emps(), "updateEmp", 1001, QVariantList { changed, added });
        QCOMPARE(column("select max(lastdate) from emp"), QStringList { "45001.25" });
        QSignalSpy forgotten(emps(), &EmpTableModel::directoryChanged);
        // Both dates used here have an exact binary form, so telling the rows apart by date does
        // not depend on rounding.
        emps()->forgetDate(1001, 45001.25);
        QCOMPARE(forgotten.size(), 1);
        // u0 keeps its changed name and does not get its earlier date back: it becomes 0 like that
        // of the added row. So u5 alone carries the maximum of 45000.5 checked below.
        QCOMPARE(column("select userid || ':' || name || ':' || lastdate from emp order by userid"),
            (QStringList { "u0:changed:0.0", "u1:added:0.0", "u5:kept:45000.5" }));
        QCOMPARE(column("select max(lastdate) from emp"), QStringList { "45000.5" });
    }

    // Pages merged one after the other on the merge thread share commits; each page's finished()
    // comes once its rows are committed (another connection reads them), and a merge that fails
    // takes none of the others with it.
    void mergesOfADownloadFinishCommitted()
    {
        FailingMerge failing;
        QCOMPARE(failing.databaseFile(), emps()->databaseFile());
        const int pages = 8;
        const int perPage = 60;
        QList<MergeTask *> tasks;
        QList<int> seen;
        for (int page = 0; page < pages; ++page) {
            QVariantList list;
            for (int i = 0; i < perPage; ++i) {
                const QString number = QString::number(page * perPage + i);
                list << employee("p" + number, QString::number(30000 + page * perPage + i), "n" + number, "7");
            }
            // The fourth page goes to the failing model, with pages before and after it, so a
            // failure that undid a shared commit would show as missing rows.
            MergeTask *task = MergeTask::create(page == 3 ? static_cast<QObject *>(&failing) : emps(), "updateEmp",
                1001, list);
            // Queued, so the rows are counted in the test's thread and not in the one that emits
            // the signal. Later pages may be committed by then, so a count may be higher than its
            // page requires.
            connect(task, &MergeTask::finished, this, [&seen] { seen << count("emp"); }, Qt::QueuedConnection);
            tasks << task;
        }
        // Started only when all of them are connected, so no finished() can be missed.
        for (MergeTask *task : qAsConst(tasks))
            task->start();
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), pages, 20000);
        for (MergeTask *task : qAsConst(tasks))
            task->deleteLater();
        // Seven of the eight pages are stored: 7 * 60 = 420 rows.
        QCOMPARE(count("emp"), (pages - 1) * perPage);
        // The count after page n must include all good pages up to n. Pages 0 to 2 require n + 1
        // of them; from page 3 on the failing one is missing, so n are required: 180 rows at page
        // 3 and 240 at page 4. It is a lower bound because later pages may already be in.
        for (int page = 0; page < pages; ++page)
            QVERIFY2(seen.at(page) >= (page < 3 ? page + 1 : page) * perPage, qPrintable(QString::number(seen.at(page))));
    }

    void organisationRowsAndCursors()
    {
        QCOMPARE(orgs()->getFileShareLastDate(), 0.0);
        // Without a row for the organisation the update still reports success, but it adds none.
        QVERIFY(orgs()->updateFileShareLastDate(5.0));
        QCOMPARE(count("enterprise"), 0);
        for (const char *org : { "9", "10" }) {
            orgs()->insertOneRow({ { EnterpriseTableModel::LoginEkidRole, "10001" }, { EnterpriseTableModel::OrgIdRole, org },
                { EnterpriseTableModel::ExtraRole, org }, { EnterpriseTableModel::VersionRole, 1 } });
        }
        // The organisation set here decides which of the two rows the file share date is written
        // to and read from.
        DataManager::getInstance()->setOrgId("9");
        QVERIFY(orgs()->updateFileShareLastDate(5.0));
        QCOMPARE(orgs()->getFileShareLastDate(), 5.0);
        QStringList order;
        for (const QVariant &row : orgs()->getEnterprise())
            order << row.toMap().value("orgid").toString();
        // Row 9 was inserted first, yet 10 is listed first, so the list does not simply follow the
        // insertion.
        QCOMPARE(order, (QStringList { "10", "9" }));
        // Only a stored row with a lower version takes the new values: 9 has the same version and
        // keeps its empty name, 10 goes from 1 to 2 and becomes "newer", and 11 is not stored and
        // is not added either.
        orgs()->addEnterprise(QVariantList { QVariantMap { { "orgid", "9" }, { "version", 1 }, { "shortname", "same" } },
            QVariantMap { { "orgid", "10" }, { "version", 2 }, { "shortname", "newer" } },
            QVariantMap { { "orgid", "11" }, { "version", 5 }, { "shortname", "absent" } } });
        QCOMPARE(count("enterprise"), 2);
        QStringList names;
        for (const QVariant &row : orgs()->getEnterprise())
            names << row.toMap().value("shortname").toString();
        QCOMPARE(names, (QStringList { "newer", "" }));
    }
};

// The moc output is included below because the classes with Q_OBJECT are defined in this source
// file and not in a header.
EK_TEST_GUILESS_MAIN(TestOrgTables)
#include "tst_orgtables.moc"

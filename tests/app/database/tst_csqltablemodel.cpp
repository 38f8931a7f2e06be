/*
 * Runs the table-model base and the SQL helpers under it on an SQLite file in a temporary folder.
 * One connection, named after that file, is shared by the model, the transactions and the checking
 * queries of the main thread; the helpers are given the file name to find it. The item table is
 * refilled with the same three rows before each test, and most tests compare a text dump of the
 * whole table, so an unwanted change to another row shows as well. The last tests add nested
 * transactions, repeated writes and other threads.
 */
#include "csqltablemodel.h"
#include "datamanager.h"
#include "ektest.h"
#include "sqlconnections.h"
#include "sqltransaction.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

using RoleMap = CSqlTableModel::RoleMap;

namespace {

// A table whose roles do not follow its column order (name before orgid).
class ItemTableModel : public CSqlTableModel
{
public:
    explicit ItemTableModel(QSqlDatabase db)
        : CSqlTableModel("item", db, nullptr)
    {
    }
    // The columns are id, loginekid, orgid, name, note. Role 259 is therefore the fourth column,
    // not the third, and code that counted columns from 257 would swap name and orgid.
    QHash<int, QByteArray> roleNames() const override
    {
        return { { 257, "id" }, { 258, "loginekid" }, { 259, "name" }, { 260, "orgid" }, { 261, "note" } };
    }
};

// Roles that name no column, or something that is not a column name.
class BrokenItemModel : public ItemTableModel
{
public:
    using ItemTableModel::ItemTableModel;
    QHash<int, QByteArray> roleNames() const override
    {
        // The good roles stay, so a refusal can only come from 262 or 263.
        QHash<int, QByteArray> names = ItemTableModel::roleNames();
        names.insert(262, "nosuchcolumn");
        names.insert(263, "note) values('x'); drop table item; --");
        return names;
    }
};

} // namespace

// The row operations of the table-model base on a temporary database, its item-view side, and
// the transactions they run in.
class TestCSqlTableModel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Serves as the path of the database and as the name of the main thread's connection.
    QString m_file;
    QSqlDatabase m_db;
    ItemTableModel *m_model = nullptr;

    // What dump() gives right after seed(); the two must be changed together.
    static const char *seedDump() { return "1|1001|o1|a|x;2|1001|o1|b|y;3|1002|o1|a|z"; }

    // Ends the whole program on failure. A QVERIFY here would only leave this function, and the
    // test would go on with a wrong table.
    void exec(const QString &sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    }

    // Writes the table as one text in the order of ids, with NULL spelled out so that a column
    // never set differs from an empty text.
    QString dump(const QString &table = "item")
    {
        QSqlQuery query(m_db);
        query.exec("select * from " + table + " order by id");
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QString("NULL") : query.value(i).toString());
            rows << values.join('|');
        }
        return rows.join(';');
    }

    // Rows 1 and 3 share orgid and name and differ in loginekid alone, so a condition that forgets
    // the account hits both. The key 1001, o1, a of row 1 is the taken one the tests collide with.
    void seed()
    {
        exec("delete from item");
        exec("insert into item values(1, '1001', 'o1', 'a', 'x')");
        exec("insert into item values(2, '1001', 'o1', 'b', 'y')");
        exec("insert into item values(3, '1002', 'o1', 'a', 'z')");
    }

    // Connection names are listed for the whole process, so the main thread can count those of
    // other threads. Only a comparison of before and after tells something.
    static int threadConnectionCount()
    {
        int count = 0;
        for (const QString &name : QSqlDatabase::connectionNames())
            count += name.contains("#thread");
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath("items.db");
        // The name must be m_file, because the helpers and transactions are later given nothing
        // but that text.
        m_db = QSqlDatabase::addDatabase("QSQLITE", m_file);
        m_db.setDatabaseName(m_file);
        QVERIFY(SqlConnections::open(m_db));
        exec("create table item(id integer primary key not null, loginekid text, orgid text, name text, note text)");
        // Gives the tests a way to make a statement fail. SQLite treats NULLs as different in a
        // unique index, so rows without an orgid do not collide.
        exec("create unique index item_index on item(loginekid, orgid, name)");
        // The model's filter is built from this account, so it has to be set before viewSide
        // selects.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1001));
        m_model = new ItemTableModel(m_db);
    }

    // The model was made without a parent, so nothing else deletes it.
    void cleanupTestCase() { delete m_model; }

    void init() { seed(); }

    // For insert and replace, first holds the values; for update it holds the values and second
    // the condition; for delete, first is the condition. The last column is the whole table
    // afterwards.
    void writes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<RoleMap>("first");
        QTest::addColumn<RoleMap>("second");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("expected");
        const QString seeded = seedDump();

        QTest::newRow("insert") << "insert" << RoleMap { { 257, 4 }, { 258, "1001" }, { 259, "c" }, { 260, "o2" } }
                                << RoleMap() << true << seeded + ";4|1001|o2|c|NULL";
        // Without an id SQLite takes the highest plus one, here 4. The name is not given and stays
        // NULL.
        QTest::newRow("insert by role, not by column order")
            << "insert" << RoleMap { { 261, "n" }, { 260, "o9" }, { 258, "1003" } } << RoleMap() << true
            << seeded + ";4|1003|o9|NULL|n";
        // An empty insert counts as done and adds no row, whereas an empty update further down is
        // refused.
        QTest::newRow("insert nothing") << "insert" << RoleMap() << RoleMap() << true << seeded;
        QTest::newRow("insert on a taken key")
            << "insert" << RoleMap { { 258, "1001" }, { 260, "o1" }, { 259, "a" } } << RoleMap() << false << seeded;
        // Row 1 holds the key, so it is deleted and the new row comes in under id 4. Anything that
        // refers to a row by its id loses it on a replace.
        QTest::newRow("replace on a taken key")
            << "replace" << RoleMap { { 258, "1001" }, { 260, "o1" }, { 259, "a" }, { 261, "new" } } << RoleMap()
            << true << "2|1001|o1|b|y;3|1002|o1|a|z;4|1001|o1|a|new";
        QTest::newRow("hostile texts stored as they are")
            << "insert" << RoleMap { { 258, "1001" }, { 259, "x'); drop table item; --" }, { 261, "50%_\\'" } }
            << RoleMap() << true << seeded + ";4|1001|NULL|x'); drop table item; --|50%_\\'";
        QTest::newRow("update one account's rows")
            << "update" << RoleMap { { 261, "u" } } << RoleMap { { 258, "1001" } } << true
            << "1|1001|o1|a|u;2|1001|o1|b|u;3|1002|o1|a|z";
        QTest::newRow("update nothing") << "update" << RoleMap() << RoleMap { { 258, "1001" } } << false << seeded;
        // An empty condition means every row, of both accounts. The index still holds, since o3
        // with a and b for 1001 and a for 1002 are three different keys.
        QTest::newRow("update every row") << "update" << RoleMap { { 261, "all" }, { 260, "o3" } } << RoleMap() << true
                                          << "1|1001|o3|a|all;2|1001|o3|b|all;3|1002|o3|a|all";
        // No row matches, yet the result is true: it tells that the statement ran, not that it
        // changed something.
        QTest::newRow("update matching a quote-laden text")
            << "update" << RoleMap { { 261, "u" } } << RoleMap { { 259, "a' or '1'='1" } } << true << seeded;
        // The conditions are joined by "and": row 1 is also named a, but belongs to 1001 and
        // stays.
        QTest::newRow("delete one account's row") << "delete" << RoleMap { { 258, "1002" }, { 259, "a" } } << RoleMap()
                                                  << true << "1|1001|o1|a|x;2|1001|o1|b|y";
        QTest::newRow("delete without a condition refused") << "delete" << RoleMap() << RoleMap() << false << seeded;
        // One unknown role refuses the whole insert; the known part is not written without it.
        QTest::newRow("unknown role") << "insert" << RoleMap { { 258, "1005" }, { 299, "x" } } << RoleMap() << false
                                      << seeded;
    }
    void writes()
    {
        QFETCH(QString, operation);
        QFETCH(RoleMap, first);
        QFETCH(RoleMap, second);
        QFETCH(bool, result);
        QFETCH(QString, expected);
        bool done = false;
        if (operation == "insert")
            done = m_model->insertOneRow(first);
        else if (operation == "replace")
            done = m_model->replaceOneRow(first);
        else if (operation == "update")
            done = m_model->updateOneRow(first, second);
        else
            done = m_model->deleteOneRow(first);
        QCOMPARE(done, result);
        QCOMPARE(dump(), expected);
    }

    // Roles that name no column, or a text that is no column name, never reach the statement.
    void unnamedRolesRefused()
    {
        BrokenItemModel broken(m_db);
        QVERIFY(!broken.insertOneRow({ { 258, "1009" }, { 262, "x" } }));
        QVERIFY(!broken.insertOneRow({ { 263, "x" } }));
        // With an empty condition this would change every row if it ran, so the dump below would
        // show it.
        QVERIFY(!broken.updateOneRow({ { 263, "x" } }, {}));
        QVERIFY(!broken.deleteOneRow({ { 263, "x" } }));
        // An empty role list asks for all roles, 262 and 263 among them, so nothing comes back
        // although 1001 has two rows.
        QVERIFY(broken.selectOneRow({}, { { 258, "1001" } }).isEmpty());
        QCOMPARE(dump(), QString(seedDump()));
    }

    void selects()
    {
        // The answer is keyed by role, so the order in which the roles are asked for does not
        // matter.
        const RoleMap first = m_model->selectOneRow({ 261, 259 }, { { 258, "1001" }, { 259, "b" } });
        QCOMPARE(first, (RoleMap { { 259, "b" }, { 261, "y" } }));
        QVERIFY(m_model->selectOneRow({ 257 }, { { 258, "9999" } }).isEmpty());

        const QList<RoleMap> every = m_model->selectMultiRow({}, { { 258, "1001" } });
        QCOMPARE(every.size(), 2);
        for (const RoleMap &row : every)
            QCOMPARE(row.keys(), (QList<int> { 257, 258, 259, 260, 261 }));
        // Three rows means both accounts: the select functions do not add the account by
        // themselves, as the view's filter does.
        QCOMPARE(m_model->selectMultiRow({ 257 }, {}).size(), 3);
        QCOMPARE(m_model->selectMultiRow({ 257 }, { { 259, "a" } }).size(), 2);
        QVERIFY(m_model->selectMultiRow({ 257 }, { { 259, "a' or '1'='1" } }).isEmpty());
    }

    // An empty table name stands for the model's own table. The id is the highest plus one, so 1,
    // 2 and 7 give 8 and the gap at 3 is not filled. A table that cannot be read gives 1, just as
    // an empty one does.
    void createId_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty table") << "" << QStringList() << 1;
        QTest::newRow("ids 1, 2 and 7") << "" << QStringList { "1", "2", "7" } << 8;
        QTest::newRow("named table") << "item" << QStringList { "5" } << 6;
        QTest::newRow("no such table") << "nosuchtable" << QStringList { "5" } << 1;
        QTest::newRow("not a table name") << "item; drop table item" << QStringList { "5" } << 1;
    }
    void createId()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, ids);
        QFETCH(int, expected);
        exec("delete from item");
        for (const QString &id : ids)
            exec("insert into item(id, name) values(" + id + ", 'n" + id + "')");
        QCOMPARE(m_model->createId(table), expected);
        // Asking for an id reserves nothing and adds no row, so two calls without an insert
        // between them give the same id.
        QCOMPARE(m_model->selectMultiRow({ 257 }, {}).size(), ids.size());
    }

    void insertWithNewId()
    {
        QCOMPARE(m_model->insertWithNewId({ { 258, "1001" }, { 260, "o2" }, { 259, "d" } }), 4);
        // The id would be free, but the key is that of row 1: the caller gets -1 and the table
        // stays as it was.
        QCOMPARE(m_model->insertWithNewId({ { 258, "1001" }, { 260, "o1" }, { 259, "a" } }), -1);
        QCOMPARE(dump(), QString(seedDump()) + ";4|1001|o2|d|NULL");
    }

    // The item-view side: the own account's rows only; roles read columns by name.
    void viewSide()
    {
        m_model->setFilter(QString());
        // Even an empty filter keeps the account condition, and a given one is added to it with
        // "and".
        QCOMPARE(m_model->filter(), QString("loginekid = '1001'"));
        QVERIFY(m_model->select());
        QCOMPARE(m_model->rowCount(), 2);
        m_model->setFilter("name = 'b'");
        QCOMPARE(m_model->filter(), QString("loginekid = '1001' and name = 'b'"));
        QVERIFY(m_model->select());
        QCOMPARE(m_model->rowCount(), 1);

        // Column 4 is note. The display role reads the cell's own column, while a role from 257 on
        // reads the column it names, whichever cell of the row is asked.
        const QModelIndex cell = m_model->index(0, 4);
        QCOMPARE(m_model->data(cell, Qt::DisplayRole), QVariant("y"));
        QCOMPARE(m_model->data(cell, 259), QVariant("b"));
        QCOMPARE(m_model->data(m_model->index(0, 0), 260), QVariant("o1"));
        QVERIFY(!m_model->data(cell, Qt::DecorationRole).isValid());
        QVERIFY(m_model->setData(cell, "changed", 259));
        QCOMPARE(m_model->data(cell, 259), QVariant("changed"));
        // The edit lives in the model only, and the table keeps its old name until something
        // submits it.
        QCOMPARE(dump(), QString(seedDump()));

        m_model->setFilter(QString());
        m_model->select();
        QAbstractItemModelTester tester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Reloads under the tester's eyes, so that the signals of a select are checked too.
        m_model->select();
    }

    // The notes written below contain a near miss for the wildcards: unescaped, 5% would also find
    // "50", and a_b would also find "axb" and "a\b".
    void likePatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<QStringList>("matches");
        QTest::newRow("plain") << "ab"
                               << "ab" << QStringList { "xaby" };
        QTest::newRow("percent") << "5%"
                                 << "5\\%" << QStringList { "5%" };
        QTest::newRow("underscore") << "a_b"
                                    << "a\\_b" << QStringList { "a_b" };
        QTest::newRow("backslash") << "a\\b"
                                   << "a\\\\b" << QStringList { "a\\b" };
    }
    void likePatterns()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QFETCH(QStringList, matches);
        QCOMPARE(CSqlTableModel::likeEscaped(text), escaped);
        exec("delete from item");
        int id = 0;
        for (const char *note : { "xaby", "5%", "50", "a_b", "axb", "a\\b" }) {
            QSqlQuery insert(m_db);
            insert.prepare("insert into item(id, note) values(?, ?)");
            insert.addBindValue(++id);
            insert.addBindValue(QString::fromUtf8(note));
            QVERIFY(insert.exec());
        }
        QSqlQuery query(m_db);
        // The escape clause belongs to likeEscaped: SQLite's like has no escape character unless
        // one is named, and the backslashes would be searched for as text.
        query.prepare("select note from item where note like ? escape '\\' order by id");
        // The outer percent signs are added after escaping, since they are meant as wildcards.
        query.addBindValue('%' + CSqlTableModel::likeEscaped(text) + '%');
        QVERIFY(query.exec());
        QStringList found;
        while (query.next())
            found << query.value(0).toString();
        QCOMPARE(found, matches);
    }

    // A transaction with a failed statement keeps nothing.
    void failedTransactionRolledBack()
    {
        // The model is not told of the transaction; its writes fall into it because they use the
        // same file on the same thread.
        SqlTransaction transaction(m_file);
        QVERIFY(m_model->insertOneRow({ { 257, 4 }, { 258, "1001" }, { 259, "new" } }));
        QVERIFY(m_model->updateOneRow({ { 261, "changed" } }, { { 258, "1002" } }));
        // This collides with row 1. After that the commit is refused, and the insert and the
        // update that had succeeded are undone as well.
        QVERIFY(!m_model->insertOneRow({ { 258, "1001" }, { 260, "o1" }, { 259, "a" } }));
        QVERIFY(!transaction.commit());
        QCOMPARE(dump(), QString(seedDump()));
        QVERIFY(!SqlConnections::inTransaction(m_file));
    }

    void transactionEnds_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("kept");
        QTest::newRow("commit") << "commit" << true;
        QTest::newRow("rollback") << "rollback" << false;
        // No branch of the test handles this ending, so the transaction is left to its destructor,
        // which must undo the row.
        QTest::newRow("out of scope") << "scope" << false;
        QTest::newRow("inner rollback spoils the outer commit") << "inner rollback" << false;
        QTest::newRow("inner commit, outer commit") << "inner commit" << true;
    }
    void transactionEnds()
    {
        QFETCH(QString, ending);
        QFETCH(bool, kept);
        {
            SqlTransaction outer(m_file);
            QVERIFY(m_model->insertOneRow({ { 257, 4 }, { 258, "1001" }, { 259, "new" } }));
            if (ending.startsWith("inner")) {
                SqlTransaction inner(m_file);
                QVERIFY(m_model->insertOneRow({ { 257, 5 }, { 258, "1001" }, { 259, "newer" } }));
                if (ending == "inner commit")
                    QVERIFY(inner.commit());
                else
                    inner.rollback();
                // The end of the inner one, either way, leaves the outer one open; only the outer
                // commit decides.
                QVERIFY(SqlConnections::inTransaction(m_file));
                QCOMPARE(outer.commit(), kept);
            } else if (ending == "commit") {
                QVERIFY(outer.commit());
            } else if (ending == "rollback") {
                outer.rollback();
            }
        }
        QVERIFY(!SqlConnections::inTransaction(m_file));
        // The bars keep "newer", the inner row's name, from being taken for "new".
        QCOMPARE(dump().contains("|new|"), kept);
        // The writer lock is free again.
        QVERIFY(SqlConnections::writeMutex().try_lock());
        // The try has taken the lock, so it must be given back or later writes would wait for it.
        SqlConnections::writeMutex().unlock();
    }

    // A kept statement whose rows are being read stays while the reader runs more statements than
    // are kept (they used to drop every kept statement, the running one with them).
    void runningStatementOutlivesOthers()
    {
        QStringList read;
        QVariantList answers;
        QVERIFY(SqlConnections::eachRow("select id, name from item order by id", {}, m_file, "test",
            [&](const QSqlQuery &row) {
                read << row.value(0).toString() + row.value(1).toString();
                // The number is put into the text, which makes 300 different statements for each
                // row read, instead of one with 300 values.
                for (int i = 0; i < 300; ++i)
                    answers << SqlConnections::firstValue(
                        QStringLiteral("select id + %1 from item where id = ?").arg(i), { row.value(0) }, m_file, "test");
            }));
        QCOMPARE(read, (QStringList { "1a", "2b", "3a" }));
        QCOMPARE(answers.size(), 900);
        // Three rows with 300 answers each make 900. Index 299 is the last for id 1, so 1 + 299 =
        // 300; index 899 is the last for id 3, so 302.
        QCOMPARE(answers.at(299).toInt(), 1 + 299);
        QCOMPARE(answers.at(899).toInt(), 3 + 299);
        QCOMPARE(m_model->selectOneRow({ 259 }, { { 257, 2 } }), (RoleMap { { 259, "b" } }));
    }

    // The values sit where two ways of binding could part: null against empty, texts with no valid
    // UTF-8 form, a NUL that would end a C string, and numbers beyond a type's range.
    // -9007199254740993 is one past 2^53 in size and would change on a way through double;
    // 4000000000 does not fit a signed 32-bit integer.
    void repeatedWriteStoresWhatTheKeptStatementStores_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("invalid") << QVariant();
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("ASCII") << QVariant(QString("13800010002"));
        QTest::newRow("two- and three-byte characters") << QVariant(QString::fromUtf8("é王芳·客户端组\u2028"));
        QTest::newRow("a character beyond the BMP") << QVariant(QString::fromUtf8("张😀伟"));
        QTest::newRow("a lone high surrogate") << QVariant(QString(QChar(0xD800)) + "x");
        QTest::newRow("a lone low surrogate at the end") << QVariant("x" + QString(QChar(0xDC00)));
        QTest::newRow("NUL inside") << QVariant(QString::fromLatin1("a\0b", 3));
        QTest::newRow("int") << QVariant(-5);
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("double") << QVariant(45123.25);
        QTest::newRow("long long") << QVariant(Q_INT64_C(-9007199254740993));
        QTest::newRow("unsigned") << QVariant(4000000000u);
        QTest::newRow("unsigned long long") << QVariant(Q_UINT64_C(18446744073709551615));
        QTest::newRow("bytes") << QVariant(QByteArray("blob\0x", 6));
        QTest::newRow("null bytes") << QVariant(QByteArray());
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2017, 1, 18), QTime(9, 30, 15, 250)));
    }
    // The write a merge repeats for every row binds on SQLite's handle: each value stored as the
    // statement kept through Qt stores it, to the type and the byte, in a column of each affinity.
    void repeatedWriteStoresWhatTheKeptStatementStores()
    {
        QFETCH(QVariant, value);
        // The table stays from one data row to the next. The column without a type stores a value
        // as it is bound, while text and int may convert it.
        exec("create table if not exists typed(id integer primary key, plain, text text, number int)");
        exec("delete from typed");
        const QString sql = QStringLiteral("insert into typed(id, plain, text, number) values(?, ?, ?, ?)");
        // Row 1 goes through the kept statement and is the measure for rows 2 and 3.
        QVERIFY(SqlConnections::execWrite(sql, { 1, value, value, value }, m_file, "test"));
        {
            SqlTransaction transaction(m_file);
            SqlConnections::RepeatedWrite write(sql, m_file, "test");
            QVERIFY(write.run({ 2, value, value, value }));
            // The second run shows that the statement can be used again and stores the same as the
            // first.
            QVERIFY(write.run({ 3, value, value, value }));
            QVERIFY(transaction.commit());
        }
        // typeof tells a NULL from an empty text, for which hex gives nothing in both cases; hex
        // shows the stored bytes without Qt converting them.
        auto stored = [this](int id) {
            QSqlQuery query(m_db);
            query.exec(QStringLiteral("select typeof(plain), hex(plain), typeof(text), hex(text), typeof(number), "
                                      "hex(number) from typed where id = %1").arg(id));
            QStringList values;
            while (query.next()) {
                for (int i = 0; i < 6; ++i)
                    values << query.value(i).toString();
            }
            return values.join('|');
        };
        // Without this, two failed reads would count as equal.
        QVERIFY(!stored(1).isEmpty());
        QCOMPARE(stored(2), stored(1));
        QCOMPARE(stored(3), stored(1));
    }

    // A repeated write that fails (here a second row for a key) spoils its transaction as any
    // statement does; the rows before it are not kept.
    void failedRepeatedWriteSpoilsTheTransaction()
    {
        {
            SqlTransaction transaction(m_file);
            SqlConnections::RepeatedWrite write(
                "insert into item(loginekid, orgid, name) values(?, ?, ?)", m_file, "test");
            QVERIFY(write.run({ "1003", "o1", "new" }));
            // The key of row 1. The failure undoes the row for 1003 written just before it.
            QVERIFY(!write.run({ "1001", "o1", "a" }));
            QVERIFY(!transaction.commit());
        }
        QCOMPARE(dump(), QString(seedDump()));
        QVERIFY(!SqlConnections::inTransaction(m_file));
    }

    // Other threads read the last committed rows while a transaction is open, and write after it;
    // their connections go when they end.
    void otherThreads()
    {
        const int connections = threadConnectionCount();
        SqlTransaction transaction(m_file);
        QVERIFY(m_model->insertOneRow({ { 257, 4 }, { 258, "1001" }, { 259, "uncommitted" } }));

        int seen = -1;
        QThread *reader = QThread::create([&] { seen = m_model->selectMultiRow({ 257 }, {}).size(); });
        reader->start();
        QVERIFY(reader->wait(20000));
        delete reader;
        // The reader finishes while the transaction is open and counts the three seeded rows, not
        // the fourth.
        QCOMPARE(seen, 3);

        bool written = false;
        QThread *writer = QThread::create([&] {
            written = m_model->insertOneRow({ { 257, 5 }, { 258, "1002" }, { 259, "other thread" } });
        });
        writer->start();
        // The commit has to come before the wait: the writer gets its turn only when the
        // transaction ends, so waiting first would hold both up.
        QVERIFY(transaction.commit());
        QVERIFY(writer->wait(20000));
        delete writer;
        QVERIFY(written);
        QCOMPARE(dump(), QString(seedDump()) + ";4|1001|NULL|uncommitted|NULL;5|1002|NULL|other thread|NULL");
        // Both threads have ended without closing anything themselves, and the count is back to
        // what it was.
        QCOMPARE(threadConnectionCount(), connections);

        // A thread's repeated write (prepared on the driver's handle) goes with its connection.
        QThread *merger = QThread::create([&] {
            // No transaction is opened around this one, and the row is kept all the same.
            SqlConnections::RepeatedWrite write("insert into item(id, loginekid, name) values(?, ?, ?)", m_file, "test");
            written = write.run({ 6, "1002", "merged" });
        });
        merger->start();
        QVERIFY(merger->wait(20000));
        delete merger;
        QVERIFY(written);
        QVERIFY(dump().endsWith(";6|1002|NULL|merged|NULL"));
        QCOMPARE(threadConnectionCount(), connections);
    }
};

EK_TEST_GUILESS_MAIN(TestCSqlTableModel)
#include "tst_csqltablemodel.moc"

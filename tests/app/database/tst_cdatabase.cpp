/*
 * Checks the shared database from its file and query plans through its model registry and
 * transactions to heavy use by several threads at once. A message handler installed in
 * initTestCase() collects warnings from any thread, and stress() at the end demands that there are
 * none, so a warning raised in an earlier test fails it too. Rows are not cleared between tests:
 * stress() counts messages from a starting value and relies on transactionsUnderTheLock() leaving
 * the phone table empty.
 */
#include "accounttablemodel.h"
#include "cdatabase.h"
#include "contacttablemodel.h"
#include "databaseschema.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "ektest.h"
#include "msgrecordtablemodel.h"
#include "phonetablemodel.h"
#include "sqlconnections.h"

#include <QAbstractItemModelTester>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <atomic>

using EKSDK_NAMESPACE::EkAsyncTask;
using EKSDK_NAMESPACE::EkAsyncTaskManager;
using RoleMap = CSqlTableModel::RoleMap;

namespace {

// The account and organisation the tests run as. initTestCase() gives both to DataManager and
// record() writes them into its rows, so the two must stay in step.
const QString Own = QStringLiteral("10001");
const QString Org = QStringLiteral("1001");

// Every warning of the process, from any thread.
QStringList warnings;
// Guards warnings, since Qt calls the handler on whichever thread logs.
QMutex warningsMutex;
QtMessageHandler previousHandler = nullptr;

// Keeps warnings and anything more severe, then passes every message on. The lock ends with the
// inner block, so the previous handler runs without it.
void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker locker(&warningsMutex);
        warnings << text;
    }
    previousHandler(type, context, text);
}

// Fetches the shared model, also from worker threads. The cast is unchecked; registry() tests that
// "msgrecord" gives this class.
MsgRecordTableModel *records()
{
    return static_cast<MsgRecordTableModel *>(CDatabase::getInstance()->getModel("msgrecord"));
}

// Builds an unread received message from peer, with a fresh uuid. The row id is left out: a caller
// adds one from createId() or lets insertWithNewId() choose it.
RoleMap record(const QString &peer, const QString &content)
{
    return { { MsgRecordTableModel::LoginEkidRole, Own }, { MsgRecordTableModel::MsgTypeRole, 1 },
        { MsgRecordTableModel::MsgIdRole, QUuid::createUuid().toString() }, { MsgRecordTableModel::SendRole, false },
        { MsgRecordTableModel::ReadRole, false }, { MsgRecordTableModel::EkidRole, peer },
        { MsgRecordTableModel::ContentRole, content },
        { MsgRecordTableModel::DatetimeRole, QDateTime::currentDateTime() }, { MsgRecordTableModel::MsgStateRole, 0 },
        { MsgRecordTableModel::OrgIdRole, Org }, { MsgRecordTableModel::NoDisplayRole, 0 },
        { MsgRecordTableModel::CategoryRole, 0 } };
}

} // namespace

// A worker thread as the shell's database worker is one: queued calls run on its thread and use
// the shared models. Single writes, transactions under the database lock, reads and updates.
class StressWorker : public QObject
{
    Q_OBJECT

public:
    // Atomic because the worker's thread writes them and the test's thread reads them.
    std::atomic<int> inserted { 0 };
    std::atomic<int> failures { 0 };

public slots:
    // Writes, marks as read and counts under its own tag as the peer. Every tenth round writes
    // five rows in one transaction and the others write one, so 600 rounds give 60 * 5 + 540 = 840
    // rows. Contents such as "w1-10-3" and "w1-11" are all different, which lets stress() spot a
    // lost or doubled row.
    void work(const QString &tag, int rounds)
    {
        MsgRecordTableModel *model = records();
        CDatabase *database = CDatabase::getInstance();
        for (int round = 0; round < rounds; ++round) {
            const QString content = QStringLiteral("%1-%2").arg(tag).arg(round);
            if (round % 10 == 0) {
                // The bulk writers' pattern: the database lock around transaction() ... commit().
                QMutexLocker locker(&database->m_mutex);
                // The lock is held from here until after commit(), so no other thread that takes
                // it can write into this transaction. It is recursive, so model calls on this
                // thread may take it again.
                database->transaction();
                bool ok = true;
                for (int k = 0; k < 5; ++k) {
                    RoleMap row = record(tag, content + QStringLiteral("-%1").arg(k));
                    row.insert(MsgRecordTableModel::IdRole, model->createId());
                    // The insert stands before ok, so all five are tried even after one has
                    // failed.
                    ok = model->insertOneRow(row) && ok;
                }
                // commit() stands first, so the transaction is ended even when an insert failed.
                // The five rows count only if everything succeeded.
                if (database->commit() && ok)
                    inserted += 5;
                else
                    ++failures;
            } else if (model->insertWithNewId(record(tag, content)) > 0) {
                ++inserted;
            } else {
                ++failures;
            }
            // No other thread writes messages for this tag, so once they are marked as read the
            // unread count has to be 0, whatever the rest are doing.
            model->readMsgRecord(tag, 0);
            model->changeSendingToFailed(tag);
            if (model->getUnReadCount(tag, 0) != 0)
                ++failures;
        }
        emit done();
    }

signals:
    void done();
};

// The database object: the registry of table models, the file and its version, transactions, and
// every kind of thread at work on the same tables at once.
class TestCDatabase : public QObject
{
    Q_OBJECT

private:
    // Gives -1 when the statement fails or returns no row, so an error cannot pass for a count of
    // 0.
    static int count(const QString &sql)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        // Installed before the tests first reach the database, so warnings from opening it are
        // collected as well.
        previousHandler = qInstallMessageHandler(recordWarnings);
        // Account and organisation are set before CDatabase is first used, as its file has to be
        // the one DataManager names.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(Own.toUInt()));
        DataManager::getInstance()->setOrgId(Org);
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void fileAtCurrentVersion()
    {
        CDatabase *database = CDatabase::getInstance();
        QVERIFY(database->isOpen());
        QCOMPARE(database->databaseFile(), DataManager::getInstance()->getDatabaseFile());
        QCOMPARE(database->openedFile(), database->databaseFile());
        QVERIFY(QFile::exists(database->databaseFile()));
        QCOMPARE(DatabaseSchema::version(database->connection()), DatabaseSchema::CurrentVersion);
        QSqlQuery mode(database->connection());
        QVERIFY(mode.exec("PRAGMA journal_mode") && mode.next());
        QCOMPARE(mode.value(0).toString(), QString("wal"));
        // The views' connection is the one named after the file.
        const QSqlDatabase views = QSqlDatabase::database(database->databaseFile(), false);
        // The false above keeps database() from opening the connection, so this tells whether it
        // was open already.
        QVERIFY(views.isOpen());
        QCOMPARE(views.databaseName(), database->databaseFile());
    }

    // The conversation look-ups walk the index the database adds when it opens (outside the
    // versions), in its order, without sorting and (for counts) without reading the table; a
    // received message is found by its uuid without walking its conversation.
    void conversationLookupsUseTheIndex_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("plan");
        const QString conversation = " from msgrecord where loginekid = '1' and orgid = '2' and ekid = '3' and "
                                     "category = 0 and msgstate != -1 ";
        // COVERING means that the index holds every column the statement needs, nodesplay
        // included, so the table itself is not read.
        QTest::newRow("history count") << "select count(*)" + conversation + "and (nodesplay is null or nodesplay != 2)"
                                       << "COVERING INDEX msgrecord_conversation_index";
        // Both sort keys run downwards, so the index can be walked from its end; the page from the
        // oldest walks the same index forwards.
        QTest::newRow("history page from the newest")
            << "select *" + conversation + "order by datetime desc, id desc limit 30 offset 10"
            << "INDEX msgrecord_conversation_index";
        QTest::newRow("history page from the oldest") << "select *" + conversation + "order by datetime, id limit 30"
                                                      << "INDEX msgrecord_conversation_index";
        QTest::newRow("chat window") << "select *" + conversation + "and (nodesplay = 0 or nodesplay is null) "
                                                                    "order by datetime desc limit 50"
                                     << "INDEX msgrecord_conversation_index";
        QTest::newRow("received message by uuid")
            << "select id from msgrecord where loginekid = '1' and msgid = '{0f0e}' and ekid = '3' and orgid = '2' "
               "and category = 0 and send = 0"
            << "COVERING INDEX msgrecord_msgid_index";
        // The conversation list after each message or delivery state: the newest record read in
        // date order from its end, the unread ones alone (a conversation all read has none to
        // walk), whatever the conversation's length.
        const QString listed = " from msgrecord where loginekid = '1' and orgid = '2' and ifnull(nodesplay, 0) != 2 "
                               "and ifnull(category, 0) != 2 and ekid = '3' order by datetime desc, id desc limit 1";
        QTest::newRow("conversation's newest record") << "select *" + listed << "INDEX msgrecord_latest_index";
        // The word "where" occurs once in listed, so the replacement only puts read = 0 in front
        // of the other conditions.
        QTest::newRow("conversation's newest unread record")
            << "select *" + QString(listed).replace("where", "where read = 0 and") << "INDEX msgrecord_unread_index";
        // The unary plus keeps SQLite from using category to choose an index; the condition itself
        // still applies.
        QTest::newRow("conversation's unread count")
            << "select count(*) as unread from msgrecord where loginekid = '1' and read = 0 and ekid = '3' and "
               "orgid = '2' and +category = 0"
            << "COVERING INDEX msgrecord_unread_index";
    }

    void conversationLookupsUseTheIndex()
    {
        QFETCH(QString, sql);
        QFETCH(QString, plan);
        QCOMPARE(DatabaseSchema::version(CDatabase::getInstance()->connection()), DatabaseSchema::CurrentVersion);
        QSqlQuery explain(CDatabase::getInstance()->connection());
        // Only plans the statement and does not run it, so the values in it need not exist in the
        // table.
        QVERIFY(explain.exec("explain query plan " + sql));
        QStringList steps;
        // Column 3 of SQLite's query plan holds the readable text of a step.
        while (explain.next())
            steps << explain.value(3).toString();
        const QString shown = steps.join(" | ");
        // SQLite reports a sort of its own as TEMP B-TREE. An expected "INDEX name" also accepts
        // "COVERING INDEX name", but not the other way round.
        QVERIFY2(shown.contains(plan) && !shown.contains("TEMP B-TREE"), qPrintable(shown));
    }

    // An empty class name means that getModel() has to return null. "MsgRecord" is such a row, so
    // table names are matched by exact letter case.
    void registry_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("className");
        QTest::newRow("contact") << "contact"
                                 << "ContactTableModel";
        QTest::newRow("phone") << "phone"
                               << "PhoneTableModel";
        QTest::newRow("msgrecord") << "msgrecord"
                                   << "MsgRecordTableModel";
        QTest::newRow("account") << "account"
                                 << "AccountTableModel";
        QTest::newRow("other letter case") << "MsgRecord"
                                           << "";
        QTest::newRow("empty name") << ""
                                    << "";
        QTest::newRow("no such table") << "nosuchtable"
                                       << "";
    }
    void registry()
    {
        QFETCH(QString, table);
        QFETCH(QString, className);
        // A private instance over the same connection changes nothing.
        MsgRecordTableModel privateRecords(QSqlDatabase::database(CDatabase::getInstance()->databaseFile()), nullptr);
        // Asked for while the private instance is alive: building a second model must not put it
        // in the registry in place of the shared one.
        CSqlTableModel *model = CDatabase::getInstance()->getModel(table);
        if (className.isEmpty()) {
            QVERIFY(!model);
            return;
        }
        QVERIFY(model);
        QVERIFY(model != &privateRecords);
        QCOMPARE(model->tableName(), table);
        QCOMPARE(QString(model->metaObject()->className()), className);
        QVERIFY(!model->parent());
        // Checks the model against Qt's rules for item models as soon as it is built, and reports
        // a breach as a test failure.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // The database lock is recursive; a transaction nested in the caller's lock ends cleanly.
    void transactionsUnderTheLock()
    {
        CDatabase *database = CDatabase::getInstance();
        CSqlTableModel *phones = database->getModel("phone");
        {
            QMutexLocker locker(&database->m_mutex);
            QVERIFY(database->transaction());
            // A second transaction() on the same thread has to succeed inside the first, and each
            // one is closed by its own commit().
            QVERIFY(database->transaction());
            // The 1 under key 257 is how deleteOneRow() finds this row again below.
            QVERIFY(phones->insertOneRow({ { 257, 1 }, { 258, Own }, { 260, "20001" }, { 266, Org } }));
            QVERIFY(database->commit());
            QVERIFY(database->commit());
        }
        {
            QMutexLocker locker(&database->m_mutex);
            QVERIFY(database->transaction());
            QVERIFY(phones->insertOneRow({ { 257, 2 }, { 258, Own }, { 260, "20002" }, { 266, Org } }));
            // Takes back the second row, so the count below is 1 and not 2.
            database->rollback();
        }
        QCOMPARE(count("select count(*) from phone"), 1);
        // Nothing is held any more: another thread writes at once.
        bool written = false;
        // If the lock or a transaction were still held, this thread would be stuck and wait()
        // would run out. The result is read only after wait(), so the plain bool needs no lock.
        QThread *writer = QThread::create([&] { written = phones->deleteOneRow({ { 257, 1 } }); });
        writer->start();
        QVERIFY(writer->wait(20000));
        delete writer;
        QVERIFY(written);
        QCOMPARE(count("select count(*) from phone"), 0);
    }

    // The GUI thread, two worker threads and a crowd of task threads write and read the same
    // tables at once: no row lost, no statement refused, no warning.
    void stress()
    {
        const int rounds = 600;
        const int tasks = 16;
        const int picturesPerTask = 40;
        MsgRecordTableModel *model = records();
        // Messages already in the table are subtracted from the final counts.
        const int before = count("select count(*) from msgrecord");

        QThread threads[2];
        StressWorker workers[2];
        int workersDone = 0;
        for (int i = 0; i < 2; ++i) {
            workers[i].moveToThread(&threads[i]);
            // With this as the context, the lambda is queued to the test's own thread, so
            // workersDone can be a plain int.
            connect(&workers[i], &StressWorker::done, this, [&] { ++workersDone; });
            threads[i].start();
        }

        // Bulk merges and single inserts called by name on the library's task threads.
        std::atomic<int> tasksDone { 0 };
        // The call arguments below carry only the addresses of their values. These containers get
        // their full size up front and outlive the wait for the tasks, so the addresses stay good.
        QVector<QVariant> pictureLists(tasks);
        QVector<RoleMap> rows(tasks);
        bool inserts[tasks] = {};
        CSqlTableModel *phones = CDatabase::getInstance()->getModel("phone");
        const int orgid = Org.toInt();
        for (int t = 0; t < tasks; ++t) {
            QVariantList accounts;
            // The number ranges of the tasks do not overlap: task 0 has 30000 to 30039 and task 15
            // has 30600 to 30639.
            for (int p = 0; p < picturesPerTask; ++p)
                accounts << QString::number(30000 + t * picturesPerTask + p);
            pictureLists[t] = accounts;
            rows[t] = record("task", QStringLiteral("task-%1").arg(t));
            EkAsyncTask *merge = EkAsyncTaskManager::getInstance()->createEkAsyncTask(
                phones, "updateEmpPic", false, Q_ARG(int, orgid), Q_ARG(QVariant, pictureLists[t]));
            // The types are given as text because the comma in QMap<int,QVariant> would split a
            // macro argument. The result of the insert lands in inserts[t].
            EkAsyncTask *insert = EkAsyncTaskManager::getInstance()->createEkAsyncTask(model, "insertOneRow", false,
                QGenericReturnArgument("bool", &inserts[t]), QGenericArgument("QMap<int,QVariant>", &rows[t]));
            for (EkAsyncTask *task : { merge, insert }) {
                connect(task, &QThread::finished, this, [&] { ++tasksDone; });
                task->start();
            }
        }
        // Queued, so the call returns at once and work() runs in the event loop of the worker's
        // thread.
        QMetaObject::invokeMethod(&workers[0], "work", Qt::QueuedConnection, Q_ARG(QString, "w1"), Q_ARG(int, rounds));
        QMetaObject::invokeMethod(&workers[1], "work", Qt::QueuedConnection, Q_ARG(QString, "w2"), Q_ARG(int, rounds));

        // Meanwhile the GUI thread reads through a view and a chat list, and writes too.
        MsgRecordTableModel view(QSqlDatabase::database(CDatabase::getInstance()->databaseFile()), nullptr);
        // Separate instances over the views' connection, so filtering and selecting here does not
        // disturb the shared model the other threads use.
        MsgRecordTableModel chat(QSqlDatabase::database(CDatabase::getInstance()->databaseFile()), nullptr);
        int guiInserted = 0;
        int guiFailures = 0;
        QTimer gui;
        connect(&gui, &QTimer::timeout, this, [&] {
            view.setFilter(QStringLiteral("orgid = '%1'").arg(Org));
            if (!view.select())
                ++guiFailures;
            // select() fetches only a first batch from SQLite; the loop reads the rest while
            // others write.
            while (view.canFetchMore())
                view.fetchMore();
            chat.getMsgRecords("w1", Org, 0);
            // The counter rises only on success and is part of the content, so stored contents do
            // not repeat.
            if (model->insertWithNewId(record("gui", QStringLiteral("gui-%1").arg(guiInserted))) > 0)
                ++guiInserted;
            else
                ++guiFailures;
        });
        gui.start(1);
        // Runs the event loop while waiting, without which neither the timer nor the queued
        // signals would arrive. There are two tasks for each t, 32 in all.
        QTRY_VERIFY_WITH_TIMEOUT(workersDone == 2 && tasksDone == 2 * tasks, 120000);
        // Stopped before the counting, so no further row arrives from this thread.
        gui.stop();
        for (QThread &thread : threads) {
            thread.quit();
            QVERIFY(thread.wait(20000));
        }

        QCOMPARE(workers[0].failures.load() + workers[1].failures.load() + guiFailures, 0);
        for (bool inserted : inserts)
            QVERIFY(inserted);
        QVERIFY(guiInserted > 0);
        // The workers give 840 rows each and the tasks 16, so 1696 plus whatever the timer managed
        // to insert.
        const int expected = workers[0].inserted + workers[1].inserted + guiInserted + tasks;
        QCOMPARE(count("select count(*) from msgrecord") - before, expected);
        // The total shows that no row was lost; distinct contents show that none was written twice
        // in place of another.
        QCOMPARE(count("select count(distinct content) from msgrecord") - before, expected);
        // 16 * 40 = 640 numbers, each of which must have its row exactly once.
        QCOMPARE(count("select count(*) from phone where version = 1"), tasks * picturesPerTask);
        QVERIFY(chat.rowCount() >= 3);
        QMutexLocker locker(&warningsMutex);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
};

EK_TEST_GUILESS_MAIN(TestCDatabase)
#include "tst_cdatabase.moc"

#include "cdatabase.h"
#include "databaseschema.h"
#include "datamanager.h"
#include "ekpaths.h"
#include "ektest.h"

#include "sqlconnections.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlQuery>

#include <thread>

// A database file that cannot be used (built twice: a folder where the file should be, and a file
// that is no database): the error is logged, the file is left as it is, and the session runs on a
// temporary database, so every model is there. A damaged file never mends: the stand-in takes
// writes. One that cannot be opened may come back: the stand-in refuses every write (so nothing
// received is acknowledged and lost with it), and once the file can be used it is taken back.
class TestCDatabaseStandIn : public QObject
{
    Q_OBJECT

private:
    QString m_path;
    const QByteArray m_garbage = QByteArray(8192, '\x5a');

    static QString logText()
    {
        QFile log(EKSDK_NAMESPACE::EkPaths::logFolder() + "/eksdk.log");
        log.open(QIODevice::ReadOnly);
        return QString::fromUtf8(log.readAll());
    }

private slots:
    void initTestCase()
    {
        m_path = DataManager::getInstance()->getDatabaseFile();
#ifdef EKVO_STANDIN_UNOPENABLE
        QVERIFY(QDir().mkpath(m_path));
#else
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_garbage);
#endif
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
    }

    void runsOnStandIn()
    {
        CDatabase *database = CDatabase::getInstance();
        QVERIFY(!database->isOpen());
        QCOMPARE(database->databaseFile(), m_path);
        QCOMPARE(database->openedFile(), m_path);
        QVERIFY(database->fileInUse() != m_path);
        QCOMPARE(DatabaseSchema::version(database->connection()), DatabaseSchema::CurrentVersion);
#ifdef EKVO_STANDIN_UNOPENABLE
        QVERIFY(QFileInfo(m_path).isDir());
        QTRY_VERIFY(logText().contains("open database failed!"));
#else
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_garbage);
        QTRY_VERIFY(logText().contains("database file damaged, left as it is"));
#endif
    }

    void everyModelWorks_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("contact") << "contact";
        QTest::newRow("phone") << "phone";
        QTest::newRow("msgrecord") << "msgrecord";
        QTest::newRow("account") << "account";
    }
    void everyModelWorks()
    {
        QFETCH(QString, table);
        CSqlTableModel *model = CDatabase::getInstance()->getModel(table);
        QVERIFY(model);
        // Role 257 is the id and 258 the next column in all four.
#ifdef EKVO_STANDIN_UNOPENABLE
        QVERIFY(!model->insertOneRow({ { 257, 7 }, { 258, "1001" } }));
        QVERIFY(model->selectOneRow({ 258 }, { { 257, 7 } }).isEmpty());
        const int rows = 0;
#else
        QVERIFY(model->insertOneRow({ { 257, 7 }, { 258, "1001" } }));
        QCOMPARE(model->selectOneRow({ 258 }, { { 257, 7 } }).value(258), QVariant("1001"));
        const int rows = 1;
#endif
        // The views' connection reaches the same stand-in.
        QSqlQuery query(QSqlDatabase::database(m_path));
        QVERIFY(query.exec("select count(*) from " + table) && query.next());
        QCOMPARE(query.value(0).toInt(), rows);
    }

#ifdef EKVO_STANDIN_UNOPENABLE
    // The folder in the file's place goes: the probe takes the program's own file into use, and
    // the models, the views and every thread write there.
    void fileTakenBackOnceUsable()
    {
        CDatabase *database = CDatabase::getInstance();
        QSignalSpy accepted(database, &CDatabase::writesAccepted);
        QVERIFY(QDir(m_path).removeRecursively());
        QVERIFY(accepted.count() > 0 || accepted.wait(3 * CDatabase::ProbeIntervalMs));
        QVERIFY(database->isOpen());
        QCOMPARE(database->fileInUse(), m_path);
        CSqlTableModel *model = database->getModel("contact");
        QVERIFY(model->insertOneRow({ { 257, 8 }, { 258, "1002" } }));
        QSqlQuery view(QSqlDatabase::database(m_path));
        QVERIFY(view.exec("select count(*) from contact where id = 8") && view.next());
        QCOMPARE(view.value(0).toInt(), 1);
        bool written = false;
        std::thread other([&] {
            written = model->insertOneRow({ { 257, 9 }, { 258, "1003" } });
            SqlConnections::closeThreadConnections();
        });
        other.join();
        QVERIFY(written);
        database->closeConnections();
        {
            QSqlDatabase file = QSqlDatabase::addDatabase("QSQLITE", "file");
            file.setDatabaseName(m_path);
            QVERIFY(file.open());
            QSqlQuery query(file);
            QVERIFY(query.exec("select count(*) from contact where id in (8, 9)") && query.next());
            QCOMPARE(query.value(0).toInt(), 2);
        }
        QSqlDatabase::removeDatabase("file");
    }
#endif
};

EK_TEST_GUILESS_MAIN(TestCDatabaseStandIn)
#include "tst_cdatabase_standin.moc"

#include "cdatabase.h"
#include "databaseschema.h"
#include "datamanager.h"
#include "ekpaths.h"
#include "ektest.h"

#include <QDir>
#include <QSqlQuery>

// A database file that cannot be used (built twice: a folder where the file should be, and a file
// that is no database): the error is logged, the file is left as it is, and the session runs on a
// temporary database, so every model is there and works.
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
        QVERIFY(database->openedFile() != m_path);
        QCOMPARE(DatabaseSchema::version(database->connection()), DatabaseSchema::CurrentVersion);
#ifdef EKVO_STANDIN_UNOPENABLE
        QVERIFY(QFileInfo(m_path).isDir());
        QTRY_VERIFY(logText().contains("open database failed!"));
#else
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_garbage);
        QTRY_VERIFY(logText().contains("upgrade database failed!"));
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
        QVERIFY(model->insertOneRow({ { 257, 7 }, { 258, "1001" } }));
        QCOMPARE(model->selectOneRow({ 258 }, { { 257, 7 } }).value(258), QVariant("1001"));
        // The views' connection reaches the same stand-in.
        QSqlQuery query(QSqlDatabase::database(m_path));
        QVERIFY(query.exec("select count(*) from " + table) && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }
};

EK_TEST_GUILESS_MAIN(TestCDatabaseStandIn)
#include "tst_cdatabase_standin.moc"

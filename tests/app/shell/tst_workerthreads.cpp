#include "cdatabase.h"
#include "datamanager.h"
#include "ekpaths.h"
#include "ektest.h"
#include "logincontroller.h"
#include "msgrecordtablemodel.h"
#include "settingscontroller.h"
#include "threadsingleton.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>

using R = MsgRecordTableModel;

// What the program's classes send the workers, by signature as they connect.
class WorkerClient : public QObject
{
    Q_OBJECT
signals:
    void readMsgRecord(const QString, const int);
    void sig_DelSpecifiedMsg(const QString, const int, const int);
    void changeSendingToFailed(const QString, const int);
    void saveUploadPath(QString);
};

// The database worker marks records on its own thread; the settings worker stores the upload
// folder and builds the log upload.
class TestWorkerThreads : public QObject
{
    Q_OBJECT

private:
    WorkerClient m_client;

    static R *records() { return static_cast<R *>(CDatabase::getInstance()->getModel("msgrecord")); }

    static int add(const QString &peer, bool read, int state, int category = 0)
    {
        return records()->insertWithNewId(
            { { R::LoginEkidRole, "10001" }, { R::MsgTypeRole, 1 }, { R::MsgIdRole, QUuid::createUuid().toString() },
                { R::SendRole, state == 0 }, { R::ReadRole, read }, { R::EkidRole, peer }, { R::ContentRole, "hello" },
                { R::DatetimeRole, QDateTime::currentDateTime() }, { R::MsgStateRole, state }, { R::OrgIdRole, "1001" },
                { R::NoDisplayRole, 0 }, { R::CategoryRole, category } });
    }

    // "peer:read:state:nodesplay" of every record, in id order.
    static QStringList rows()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select ekid, read, msgstate, nodesplay from msgrecord order by id");
        QStringList all;
        while (query.next()) {
            all << QStringLiteral("%1:%2:%3:%4")
                       .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                           query.value(3).toString());
        }
        return all;
    }

    // Calls reach a worker in order: once a later marker call has had its effect, the earlier
    // calls have run.
    void markerRead(const QString &peer)
    {
        const int id = add(peer, false, 1);
        emit m_client.readMsgRecord(peer, 0);
        QTRY_VERIFY(records()->selectOneRow({ R::ReadRole }, { { R::IdRole, id } }).value(R::ReadRole).toInt() == 1);
        QSqlQuery remove(CDatabase::getInstance()->connection());
        remove.prepare("delete from msgrecord where id = ?");
        remove.addBindValue(id);
        QVERIFY(remove.exec());
    }

private slots:
    void initTestCase()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
        CDatabase::getInstance();
        DataBaseThread *database = &ThreadSingleton::getInstance()->m_dataBaseThread;
        QVERIFY(database->thread() != QThread::currentThread());
        QVERIFY(connect(
            &m_client, SIGNAL(readMsgRecord(QString, int)), database, SLOT(slot_onReadMsgRecord(QString, int))));
        QVERIFY(connect(&m_client, SIGNAL(sig_DelSpecifiedMsg(QString, int, int)), database,
            SLOT(slot_onDelSpecifiedMsg(QString, int, int))));
        QVERIFY(connect(&m_client, SIGNAL(changeSendingToFailed(QString, int)), database,
            SLOT(slot_onChangeSendingToFailed(QString, int))));
        QVERIFY(connect(&m_client, SIGNAL(saveUploadPath(QString)), &ThreadSingleton::getInstance()->m_settingThread,
            SLOT(writeFileSavePath(QString))));
    }

    void init() { QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from msgrecord"); }

    void readMarksOneConversation()
    {
        add("p", false, 1);
        add("p", false, 1, 2);
        add("q", false, 1);
        emit m_client.readMsgRecord("p", 0);
        QTRY_COMPARE(rows(), QStringList({ "p:1:1:0", "p:0:1:0", "q:0:1:0" }));
        // Empty id: every one-to-one conversation of the account.
        emit m_client.readMsgRecord("", 0);
        QTRY_COMPARE(rows(), QStringList({ "p:1:1:0", "p:0:1:0", "q:1:1:0" }));
    }

    void otherKindsChangeNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("circle without its model") << 1;
        QTest::newRow("unknown kind") << 7;
    }
    void otherKindsChangeNothing()
    {
        QFETCH(int, type);
        const int id = add("p", false, 0);
        emit m_client.readMsgRecord("p", type);
        emit m_client.changeSendingToFailed("p", type);
        emit m_client.sig_DelSpecifiedMsg("p", id, type);
        markerRead("marker");
        QCOMPARE(rows(), QStringList({ "p:0:0:0" }));
    }

    void deleteMarksTheRow()
    {
        add("p", true, 1);
        const int id = add("p", true, 1);
        emit m_client.sig_DelSpecifiedMsg("someone else", id, 0);
        QTRY_COMPARE(rows(), QStringList({ "p:1:1:0", "p:1:1:2" }));
    }

    void sendingBecomesFailed()
    {
        add("p", true, 0);
        add("p", true, 1);
        add("q", true, 0);
        emit m_client.changeSendingToFailed("p", 0);
        QTRY_COMPARE(rows(), QStringList({ "p:1:3:0", "p:1:1:0", "q:1:0:0" }));
    }

    void uploadFolderStored()
    {
        emit m_client.saveUploadPath("/home/ann/发送");
        QTRY_COMPARE(
            Utils::getInstance()->readConfig("uploadpath", "filetranspath").toString(), QString("/home/ann/发送"));
    }

    void uploadFields()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(0));
        QVariantMap fields = SettingThread::logUploadFields();
        QCOMPARE(fields.value("ekid"), QVariant(QString()));
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001, "13800000001"));
        fields = SettingThread::logUploadFields();
        QCOMPARE(fields.keys(), QStringList({ "createtime", "ekid", "name", "orgid", "os", "phone" }));
        QCOMPARE(fields.value("ekid").toString(), QString("10001"));
        QCOMPARE(fields.value("phone").toString(), QString("13800000001"));
        QCOMPARE(fields.value("orgid").toString(), QString("1001"));
        QVERIFY(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.\\d{3}$")
                    .match(fields.value("createtime").toString())
                    .hasMatch());
        QVERIFY(fields.value("os").toString().startsWith("cpu:" + QSysInfo::currentCpuArchitecture() + " OS:"));
        // The own name comes from the organisation's directory.
        QSqlQuery insert(CDatabase::getInstance()->connection());
        QVERIFY(
            insert.exec("insert into emp (loginekid, orgid, ekid, name) values ('10001', '1001', '10001', '安娜')"));
        QCOMPARE(SettingThread::logUploadFields().value("name").toString(), QString("安娜"));
    }

    void uploadAddress()
    {
        const QString path = "/ekvomanage/index.php?s=/home/user/webinserbuginfo";
        const QString fallback = LoginController::defaultServerAddressIn(QCoreApplication::applicationDirPath());
        QCOMPARE(SettingThread::logUploadUrl(), "http://" + fallback + ":80" + path);
        Utils::getInstance()->writeConfig("address", "login", "127.0.0.1");
        Utils::getInstance()->writeConfig("uploadport", "login", "8123");
        QCOMPARE(SettingThread::logUploadUrl(), "http://127.0.0.1:8123" + path);
    }

    // Without a crash dump and without "everything", the worker sends nothing and keeps the logs.
    void uploadWithoutCrashDump()
    {
        const QString log = EKSDK_NAMESPACE::EkPaths::logFolder() + "/ekvo-test.log";
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a line\n");
        file.close();
        QString answer;
        SettingThread *settings = &ThreadSingleton::getInstance()->m_settingThread;
        connect(settings, &SettingThread::logUploadFinished, this, [&answer](QString result) { answer = result; });
        SettingsController::getInstance()->uploadLogFiles(false);
        QTRY_COMPARE(answer, QString("没有调试信息"));
        QVERIFY(QFile::exists(log));
        disconnect(settings, &SettingThread::logUploadFinished, this, nullptr);
    }
};

EK_TEST_GUILESS_MAIN(TestWorkerThreads)
#include "tst_workerthreads.moc"

#include "cdatabase.h"
#include "core.h"
#include "datamanager.h"
#include "ekcontact.h"
#include "ekglobal.h"
#include "ektestgui.h"
#include "eklog.h"
#include "ekpaths.h"
#include "emptablemodel.h"
#include "orgarchcontroller.h"
#include "sqlconnections.h"
#include "treemodel.h"

#include <QHostInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlQuery>

#include <functional>
#include <future>
#include <thread>

#include <sqlite3.h>

namespace {

// Runs a step once, on the GUI thread, the moment its connection has finished the first look-up of
// an employee's row id (a statement ends when SQLite resets it): between the details' look-up and
// their insert.
class MergeAtLookUp
{
public:
    explicit MergeAtLookUp(std::function<void()> step)
        : m_step(std::move(step))
        , m_connection(connectionOf(CDatabase::getInstance()->connection()))
    {
        sqlite3_trace_v2(m_connection, SQLITE_TRACE_PROFILE, &MergeAtLookUp::onStatementEnd, this);
    }
    ~MergeAtLookUp() { sqlite3_trace_v2(m_connection, 0, nullptr, nullptr); }

private:
    static sqlite3 *connectionOf(const QSqlDatabase &database)
    {
        const QVariant handle = database.driver()->handle();
        return qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(handle.data()) : nullptr;
    }

    static int onStatementEnd(unsigned, void *context, void *statement, void *)
    {
        auto *self = static_cast<MergeAtLookUp *>(context);
        const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        if (self->m_step && sql.startsWith("select id from emp where")) {
            const std::function<void()> step = std::move(self->m_step);
            self->m_step = nullptr;
            step();
        }
        return 0;
    }

    std::function<void()> m_step;
    sqlite3 *m_connection;
};

} // namespace

// The organisation controller without a service: the log-in answer as the views get it, the HTTP
// query texts of the directory download, and the device group of the chart.
class TestOrgArchLocal : public QObject
{
    Q_OBJECT

private:
    static OrgArchController *controller() { return OrgArchController::getInstance(); }
    static TreeModel *tree() { return Core::getInstance()->getTreeModel(); }
    static QString ownUuid() { return EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->uuid(); }

    static QModelIndex deviceGroup() { return tree()->index(0, 0, QModelIndex()); }

    static QStringList devicePlatforms()
    {
        QStringList platforms;
        for (int row = 0; row < tree()->rowCount(deviceGroup()); ++row)
            platforms << tree()->index(row, 0, deviceGroup()).data(TreeModel::PlatformRole).toString();
        return platforms;
    }

    // A page of the TCP directory download as the library delivers it.
    static QVariantMap tcpPage(const QString &listKey, const QVariantList &list)
    {
        return { { "result", 0 }, { "orgid", 1001 }, { "lastdate", 45000.5 }, { listKey, list } };
    }

    static QVariantList tcpDepartments(int count)
    {
        QVariantList list;
        for (int i = 1; i <= count; ++i)
            list << QVariantMap { { "deptno", QString::number(i) }, { "parentno", "" }, { "name", QString("部门%1").arg(i) },
                { "usercount", 1 }, { "edittype", 0 }, { "extra", "1" } };
        return list;
    }

    static QVariantList ownEmployee()
    {
        return { QVariantMap { { "ekid", "10001" }, { "deptno", "1" }, { "userid", "zhangwei" }, { "name", "张伟" },
            { "phone", "13800010001" }, { "edittype", 0 }, { "extra", "1" } } };
    }

    static QString logText()
    {
        QFile log(EKSDK_NAMESPACE::EkPaths::logFolder() + "/eksdk.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    static QVariantMap notice(int editType, const QString &uuid, const QString &name, const QString &platform = "1")
    {
        return { { "edittype", editType }, { "uuid", uuid }, { "name", name }, { "platform", platform },
            { "ekid", "10001" }, { "orgid", "1001" } };
    }

private slots:
    void loginAnswerReachesTheViews_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QVariantMap>("added");
        const QJsonObject json { { "phone", "13800010001" }, { "editpass", 1 } };
        QTest::newRow("creator of four parts")
            << QVariantMap { { "result", 0 }, { "extra", "a:b:c:d" }, { "json", json }, { "usertype", 0 } } << 0
            << QVariantMap { { "createname", "a" }, { "createtel", "b" }, { "createphone", "c" }, { "editpass", true },
                   { "phone", "13800010001" } };
        QTest::newRow("two colons alone")
            << QVariantMap { { "result", 0 }, { "extra", "::" }, { "json", QJsonObject { { "editpass", 2 } } } } << 0
            << QVariantMap { { "createname", "" }, { "createtel", "" }, { "createphone", "" }, { "editpass", false } };
        QTest::newRow("two parts") << QVariantMap { { "result", 0 }, { "extra", "a:b" } } << 0
                                   << QVariantMap { { "editpass", false } };
        QTest::newRow("no result is a failure") << QVariantMap { { "extra", "a:b:c" } } << -1 << QVariantMap();
        QTest::newRow("refused") << QVariantMap { { "result", 3 }, { "extra", "a:b:c" } } << 3 << QVariantMap();
    }

    void loginAnswerReachesTheViews()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(int, result);
        QFETCH(QVariantMap, added);
        // Not a first log-in: only the answer is completed.
        controller()->setFirstLogin(false);
        controller()->loginOrg(QVariantMap { { "userno", "zhangwei" }, { "orgid", "1001" }, { "password", "typed-pw" } });
        QSignalSpy answers(controller(), &OrgArchController::loginOrgResult);
        controller()->slot_onLoginOrgResult(answer);
        QCOMPARE(answers.size(), 1);
        const QVariantMap emitted = answers.first().first().toMap();
        QVERIFY(!emitted.contains("password"));
        for (const QVariant &value : emitted)
            QVERIFY(value.userType() != QMetaType::QString || value.toString() != "typed-pw");
        for (auto it = added.constBegin(); it != added.constEnd(); ++it)
            QCOMPARE(emitted.value(it.key()), it.value());
        if (result != 0) {
            QCOMPARE(emitted, answer);
            QVERIFY(!emitted.contains("createname"));
        } else if (!added.contains("createname")) {
            QVERIFY(!emitted.contains("createname"));
        }
        QCOMPARE(controller()->lastLoginResult(), emitted);
        QVERIFY(controller()->isLoginPassword("typed-pw"));
        QVERIFY(!controller()->isLoginPassword("other"));
        QVERIFY(controller()->getPassword("1001").isEmpty());
    }

    void httpQueryTexts_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QString>("dateKey");
        QTest::addColumn<uint>("ekid");
        QTest::addColumn<QString>("query");
        QTest::newRow("whole chart, nothing stored")
            << QVariantMap { { "type", 2 }, { "deptno", "" }, { "deptlastdate", 0 } } << "deptlastdate" << 10001u
            << "TYPE=1&EKID=10001&ORGID=1001&PAGELIMIT=200";
        // 45000.5 is 2023-03-15 12:00:00 local time.
        QTest::newRow("department opened")
            << QVariantMap { { "type", 3 }, { "deptno", "12" }, { "deptlastdate", 45000.5 }, { "emplastdate", 0 } }
            << "deptlastdate" << 10001u
            << "TYPE=3&EKID=10001&ORGID=1001&DEPTNO=12&PAGELIMIT=200&DATETIME=2023-03-15 12:00:00";
        QTest::newRow("employee list of the same")
            << QVariantMap { { "type", 3 }, { "deptno", "12" }, { "deptlastdate", 45000.5 }, { "emplastdate", 0 } }
            << "emplastdate" << 10001u << "TYPE=3&EKID=10001&ORGID=1001&DEPTNO=12&PAGELIMIT=200";
        QTest::newRow("paged, no account") << QVariantMap { { "type", 1 }, { "deptno", "7" }, { "page", 2 } }
                                           << "deptlastdate" << 0u << "TYPE=1&EKID=&ORGID=1001&DEPTNO=7&PAGELIMIT=200&PAGE=2";
        QTest::newRow("page 0 left out") << QVariantMap { { "type", 1 }, { "deptno", "7" }, { "page", 0 } }
                                         << "deptlastdate" << 5u << "TYPE=1&EKID=5&ORGID=1001&DEPTNO=7&PAGELIMIT=200";
    }

    void httpQueryTexts()
    {
        QFETCH(QVariantMap, map);
        QFETCH(QString, dateKey);
        QFETCH(uint, ekid);
        QFETCH(QString, query);
        QCOMPARE(OrgArchController::httpQuery(map, dateKey, ekid, "1001"), query);
    }

    // A TCP download has no end marker: it is complete when an employee page is stored and no merge
    // is left, never on a department page alone, and only once every page received is stored.
    void tcpDownloadCompletesWithEveryPageStored()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
        QCOMPARE(controller()->getType(), 0);
        QSignalSpy ownRow(controller(), &OrgArchController::updateLoginEmpInfo);
        QList<int> storedAtCompletion;
        const QMetaObject::Connection watch = connect(controller(), &OrgArchController::loadCompleteResult, this,
            [&] { storedAtCompletion << controller()->getDeptFromLocal("1001", "").size(); });

        // The service is slow between the pages: the department page is stored well before the
        // first employee page arrives.
        controller()->slot_onRecvDept(tcpPage("deptlist", tcpDepartments(1)));
        QTRY_COMPARE(controller()->getDeptNameById("1"), QString("部门1"));
        // Time for the end of the department merge to come back: nothing is complete yet.
        ownRow.wait(1000);
        QVERIFY2(ownRow.isEmpty(), qPrintable("own name: " + ownRow.value(0).value(0).toMap().value("name").toString()));
        QVERIFY(storedAtCompletion.isEmpty());
        controller()->slot_onRecvEmp(tcpPage("emplist", ownEmployee()));
        QTRY_COMPARE(storedAtCompletion, QList<int> { 1 });
        QCOMPARE(ownRow.size(), 1);
        QCOMPARE(ownRow.first().first().toMap().value("name").toString(), QString("张伟"));

        // An employee page stored while a large department page still merges (a refresh started
        // during a download): the end of the department merge completes the load, once.
        ownRow.clear();
        storedAtCompletion.clear();
        controller()->slot_onRecvEmp(tcpPage("emplist", ownEmployee()));
        controller()->slot_onRecvDept(tcpPage("deptlist", tcpDepartments(1500)));
        QTRY_COMPARE_WITH_TIMEOUT(storedAtCompletion, QList<int> { 1500 }, 20000);
        QCOMPARE(ownRow.size(), 1);
        QCOMPARE(ownRow.first().first().toMap().value("name").toString(), QString("张伟"));
        disconnect(watch);
    }

    // The own details answered while a directory merge on its thread stores the same employee and
    // has not committed yet (an account's first log-in in a run that had another before): the
    // details wait for the merge and are not inserted a second time, and the merged row stays.
    void ownDetailsDuringAMergeOfTheSameEmployee()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10006));
        DataManager::getInstance()->setOrgId("1001");
        auto *emps = static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        const QString logBefore = logText();
        // The directory merge of the same employee starts the moment the details' look-up has
        // read: it commits at once when it can take the writer lock, and otherwise waits for it.
        std::thread merge;
        MergeAtLookUp atLookUp([&] {
            std::promise<void> readyOrWaiting;
            merge = std::thread([&readyOrWaiting, emps] {
                CDatabase *database = CDatabase::getInstance();
                const bool lockFree = database->m_mutex.tryLock();
                if (!lockFree) {
                    readyOrWaiting.set_value();
                    database->m_mutex.lock();
                }
                database->transaction();
                emps->updateEmp(1001, QVariantList { QVariantMap { { "ekid", "10006" }, { "deptno", "3" },
                                          { "userid", "zhaomin" }, { "name", "赵敏" }, { "edittype", 0 } } });
                database->commit();
                database->m_mutex.unlock();
                SqlConnections::closeThreadConnections();
                if (lockFree)
                    readyOrWaiting.set_value();
            });
            readyOrWaiting.get_future().wait();
        });
        controller()->slot_onRecvEmpInfo(QVariantMap { { "result", 0 }, { "orgid", "1001" }, { "getekid", 10006 },
            { "userid", "zhaomin" }, { "name", "赵敏" }, { "deptno", "3" }, { "phone", "13800010006" } });
        QVERIFY(merge.joinable());
        merge.join();
        // The model's log is written on a thread of its own: a mark after the details shows when it
        // holds what they caused.
        EkLog_Error(QStringLiteral("EmpTableModel"), QStringLiteral("details handled"));
        QTRY_VERIFY(logText().mid(logBefore.size()).contains("details handled"));
        QCOMPARE(logText().mid(logBefore.size()).count("UNIQUE constraint failed"), 0);
        QCOMPARE(controller()->getEmpByEkid(1001, "10006").value("name").toString(), QString("赵敏"));
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("select count(*) from emp where loginekid = '10006' and userid = 'zhaomin'") && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }

    // The own details, stored as a new row, reach the views as that stored row: the shape every
    // other emission of the own employee has (every column, the department's name).
    void ownDetailsReachTheViewsAsTheStoredRow()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10007));
        DataManager::getInstance()->setOrgId("1001");
        QSignalSpy ownRow(controller(), &OrgArchController::updateLoginEmpInfo);
        controller()->slot_onRecvEmpInfo(QVariantMap { { "result", 0 }, { "orgid", "1001" }, { "getekid", 10007 },
            { "userid", "newcomer7" }, { "name", "周七" }, { "deptno", "3" }, { "phone", "13800010007" } });
        QCOMPARE(ownRow.size(), 1);
        const QVariantMap emitted = ownRow.first().first().toMap();
        QCOMPARE(emitted.value("name").toString(), QString("周七"));
        QCOMPARE(emitted, static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"))->getEmpByEkidOld(1001, "10007"));
        for (const char *key : { "signed", "deptname" })
            QVERIFY2(emitted.contains(QLatin1String(key)), key);
    }

    void deviceGroupFollowsOtherLogIns()
    {
        DataManager::getInstance()->setOrgId("1001");
        QSignalSpy online(controller(), &OrgArchController::deviceOnLine);
        // Only this computer logged in: placeholder and cloud disk.
        controller()->initDeviceModel();
        QCOMPARE(tree()->rowCount(QModelIndex()), 1);
        QCOMPARE(deviceGroup().data(TreeModel::OrgNameRole).toString(), QString("我的空间"));
        QCOMPARE(devicePlatforms(), (QStringList { "-1", "5" }));

        // A phone with a long name comes on line: appended, the placeholder goes.
        const QString longName = QString(21, QChar('x'));
        controller()->slot_onRecvOnOffNotice(notice(0, "Phone-UUID", longName));
        QCOMPARE(online.size(), 1);
        QCOMPARE(devicePlatforms(), (QStringList { "5", "1" }));
        QCOMPARE(controller()->getDeviceNameByUuid("Phone-UUID"), QString(20, QChar('x')) + "...");
        // The same again is nothing new; another case of the uuid is another device; an empty
        // uuid matches nothing.
        controller()->slot_onRecvOnOffNotice(notice(0, "Phone-UUID", "again"));
        QCOMPARE(devicePlatforms().size(), 2);
        controller()->slot_onRecvOnOffNotice(notice(1, "phone-uuid", "other case"));
        controller()->slot_onRecvOnOffNotice(notice(1, "", "no uuid"));
        QCOMPARE(devicePlatforms(), (QStringList { "5", "1" }));
        QCOMPARE(controller()->getDeviceNameByUuid("phone-uuid"), QHostInfo::localHostName());
        QCOMPARE(controller()->getDeviceNameByUuid(ownUuid()), QHostInfo::localHostName());

        // A second device, then both go: the placeholder comes back at row 0 only at the end.
        controller()->slot_onRecvOnOffNotice(notice(0, "pad", "pad", "0"));
        controller()->slot_onRecvOnOffNotice(notice(1, "Phone-UUID", ""));
        QCOMPARE(devicePlatforms(), (QStringList { "5", "0" }));
        controller()->slot_onRecvOnOffNotice(notice(1, "pad", ""));
        QCOMPARE(devicePlatforms(), (QStringList { "-1", "5" }));
        QCOMPARE(online.size(), 2);
    }
};

EK_TEST_MAIN(TestOrgArchLocal)
#include "tst_orgarchlocal.moc"

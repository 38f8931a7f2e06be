#include "cdatabase.h"
#include "testscene.h"
#include "core.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "devserverprocess.h"
#include "ekenterprise.h"
#include "ekglobal.h"
#include "ekpaths.h"
#include "ektestgui.h"
#include "emptablemodel.h"
#include "mergetask.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "programsteps.h"
#include "sdkdatamanager.h"
#include "utils.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;

QStringList rows(const QString &sql)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.exec(sql);
    QStringList found;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < 6; ++i)
            values << query.value(i).toString();
        found << values.join('|');
    }
    return found;
}

QStringList employees()
{
    return rows("select userid, ekid, name, deptno, phone, post from emp order by userid");
}

QStringList departments()
{
    return rows("select deptno, parentno, name, extra, orgid, loginekid from dept order by deptno");
}

// The stored directory cursor; -1 without a row.
double cursor()
{
    const QStringList stored = rows("select lastdate from enterprise where orgid = '1001'");
    return stored.isEmpty() ? -1.0 : stored.first().section('|', 0, 0).toDouble();
}

bool containsAll(const QStringList &stored, const QStringList &expected)
{
    for (const QString &row : expected) {
        if (!stored.contains(row))
            return false;
    }
    return true;
}

} // namespace

// The organisation log-in of the program and the directory download it starts, against the
// stand-in service, in both download modes.
class TestOrgArchController : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    OrgArchController *controller() { return OrgArchController::getInstance(); }

    QVariantMap logIn(const QString &userNo, const QString &password, const QString &orgId = "1001")
    {
        return ProgramSteps::logIn(m_server, userNo, password, orgId, kWaitMs);
    }

    // Logs in from empty tables and waits for the whole download: a download still ending when
    // the next test logs out writes its cursor into the emptied tables, and the next log-in then
    // asks only for changes.
    bool logInWithDirectory(const QString &userNo)
    {
        logOut();
        QSignalSpy loaded(controller(), &OrgArchController::loadCompleteResult);
        return logIn(userNo, kPassword).value("result", -1).toInt() == 0
            && QTest::qWaitFor(
                [&] { return !loaded.isEmpty() && controller()->getEmpCountFormLocal() >= 300; }, kWaitMs);
    }

    // As the tray's log-out: the stored directory stays.
    void logOutKeepingDirectory()
    {
        EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->clearAll();
        controller()->setFirstLogin(true);
    }

    void logOut()
    {
        logOutKeepingDirectory();
        QSqlQuery query(CDatabase::getInstance()->connection());
        for (const char *table : { "emp", "dept", "enterprise" })
            query.exec(QString("delete from %1").arg(table));
    }

    // Waits until the download is complete: loadCompleteResult came and the table stopped growing.
    bool waitForDirectory(int employeeCount)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kWaitMs) {
            if (employees().size() == employeeCount)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(
            m_server.start({ "--seed-password", kPassword, "--employees", "300" }), qPrintable(m_server.errorText()));
        QSettings settings(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat);
        settings.setValue("orghttp/port", m_server.port("http"));
        settings.sync();
    }

    void refusedLogInsReachTheViews_data()
    {
        QTest::addColumn<QString>("userNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("orgId");
        QTest::addColumn<int>("result");
        QTest::newRow("left") << "chenjing" << kPassword << "1001" << 1;
        QTest::newRow("no account") << "nobody" << kPassword << "1001" << 2;
        QTest::newRow("wrong password") << "zhangwei" << "wrong" << "1001" << 3;
        QTest::newRow("no organisation") << "zhangwei" << kPassword << "9999" << 4;
    }

    void refusedLogInsReachTheViews()
    {
        QFETCH(QString, userNo);
        QFETCH(QString, password);
        QFETCH(QString, orgId);
        QFETCH(int, result);
        const QVariantMap answer = logIn(userNo, password, orgId);
        QCOMPARE(answer.value("result").toInt(), result);
        QVERIFY(!answer.contains("password"));
        QVERIFY(controller()->firstLogin());
        QCOMPARE(controller()->lastLoginResult(), answer);
    }

    void tcpAndHttpDownloadsStoreTheSameDirectory()
    {
        // TCP mode.
        QSignalSpy complete(controller(), &OrgArchController::loadCompleteResult);
        QSignalSpy ownRow(controller(), &OrgArchController::updateLoginEmpInfo);
        QVariantMap answer = logIn("zhangwei", kPassword);
        QCOMPARE(answer.value("result").toInt(), 0);
        QVERIFY(!answer.contains("password"));
        QCOMPARE(answer.value("phone").toString(), QString("13800010001"));
        QVERIFY(!controller()->firstLogin());
        QCOMPARE(Utils::getInstance()->readConfig("lastorgid", "login").toString(), QString("1001"));
        QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(employees().size() >= 300, kWaitMs);
        // The cursor row is written once the download has ended.
        QTRY_VERIFY_WITH_TIMEOUT(cursor() > 0, kWaitMs);
        const QStringList tcpEmployees = employees();
        const QStringList tcpDepartments = departments();
        QCOMPARE(controller()->getType(), 0);
        QVERIFY(tcpDepartments.size() >= 8);
        QTRY_VERIFY(!ownRow.isEmpty());
        QCOMPARE(ownRow.last().first().toMap().value("name").toString(), QString("张伟"));
        QCOMPARE(controller()->getEmpByPhone("1001", "13800010002").value("name").toString(), QString("王芳"));
        QCOMPARE(controller()->getDeptNameById("2"), QString("研发部"));
        QVERIFY(controller()->findDeptByName("研发部"));
        QCOMPARE(rows("select count(*) from enterprise").value(0).section('|', 0, 0), QString("1"));

        // The account is remembered.
        QCOMPARE(rows("select userid from account").filter("zhangwei@1001").size(), 1);

        // A department deleted on the service while nobody listened goes at the next full refresh.
        DeptTableModel *depts = static_cast<DeptTableModel *>(CDatabase::getInstance()->getModel("dept"));
        depts->updateDept(1001, QVariantList { QVariantMap { { "deptno", "999" }, { "name", "gone" }, { "parentno", "" } } });
        QCOMPARE(departments().size(), tcpDepartments.size() + 1);
        complete.clear();
        controller()->refreshBtnClicked(QString());
        QTRY_VERIFY_WITH_TIMEOUT(controller()->getDeptInfoById("999").isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(departments(), tcpDepartments, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(employees(), tcpEmployees, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), kWaitMs);

        // HTTP mode, from empty tables.
        logOut();
        QCOMPARE(m_server.control("directory-mode http").isEmpty(), false);
        const auto tcpAgain = qScopeGuard([this] { m_server.control("directory-mode tcp"); });
        complete.clear();
        answer = logIn("zhangwei", kPassword);
        QCOMPARE(answer.value("result").toInt(), 0);
        QVERIFY(waitForDirectory(tcpEmployees.size()));
        QCOMPARE(controller()->getType(), 1);
        QTRY_VERIFY(!complete.isEmpty());
        QCOMPARE(employees(), tcpEmployees);
        // The departments and the employees are two answers: either may be merged first.
        QTRY_COMPARE_WITH_TIMEOUT(departments(), tcpDepartments, kWaitMs);
    }

    // A TCP directory answer whose record for 李娜 carries its member text cut short: every other
    // employee of her batch is stored as ever, and she with her member fields empty, as reading the
    // text as a JSON document gives them.
    void oneBadMemberTextCostsThatRecordsMembers()
    {
        QVERIFY(logInWithDirectory("zhangwei"));
        const QStringList whole = employees();
        const auto members = [](const QString &ekid) {
            return rows("select address, email, company from emp where ekid = '" + ekid + "'").value(0).section('|', 0, 2);
        };
        QVERIFY(!members("10003").startsWith('|'));
        logOut();
        QCOMPARE(m_server.control("directory-member-cut 10003").value("memberTextCut").toDouble(), 10003.0);
        const auto restore = qScopeGuard([this] { m_server.control("directory-member-cut off"); });
        QSignalSpy loaded(controller(), &OrgArchController::loadCompleteResult);
        QCOMPARE(logIn("zhangwei", kPassword).value("result").toInt(), 0);
        QVERIFY(loaded.count() || loaded.wait(kWaitMs));
        QVERIFY2(waitForDirectory(whole.size()), qPrintable(QString::number(employees().size())));
        QCOMPARE(employees(), whole);
        QCOMPARE(members("10003"), QString("||"));
        QVERIFY(!members("10002").startsWith('|'));
        // The download ended: the next log-in asks for changes only.
        QTRY_VERIFY_WITH_TIMEOUT(cursor() > 0, kWaitMs);
    }

    void administratorEditsAreRefusedForEmployees()
    {
        QVERIFY(logInWithDirectory("wangfang"));
        QCOMPARE(controller()->getUserType(), 1);
        QSignalSpy deptResult(controller(), &OrgArchController::editDeptResult);
        QSignalSpy empResult(controller(), &OrgArchController::editEmpResult);
        const int line = m_server.logLines().size();
        const int dept = controller()->editDept(
            QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "deptno", "77" }, { "name", "x" } });
        const int emp = controller()->editEmp(QVariantMap { { "orgid", "1001" }, { "edittype", 2 }, { "userid", "lina" } });
        // Told once the calls have returned the numbers the refusals carry.
        QVERIFY(dept > 0 && emp > 0 && dept != emp);
        QCOMPARE(deptResult.size(), 0);
        QTRY_COMPARE(deptResult.size(), 1);
        QCOMPARE(deptResult.first().first().toMap(), (QVariantMap { { "result", 1 }, { "requestid", dept } }));
        QTRY_COMPARE(empResult.size(), 1);
        QCOMPARE(empResult.first().first().toMap(), (QVariantMap { { "result", 1 }, { "requestid", emp } }));
        // A request sent after them is answered; the refused edits never reached the service.
        QSignalSpy types(controller(), &OrgArchController::recvEnType);
        controller()->getEnType();
        QVERIFY(types.wait(kWaitMs));
        QVERIFY(!m_server.logLines().mid(line).join('\n').contains("edit ekid=10002"));
    }

    void changesPushedByAnotherClientAreStored()
    {
        QVERIFY(logInWithDirectory("wangfang"));
        PeerProcess admin(QStringLiteral("admin"));
        PeerOptions options;
        options.loginPort = m_server.loginPort();
        // Real timings: the test waits for none of the peer's timers.
        options.timingScale = 1;
        QVERIFY2(admin.start(options), qPrintable(admin.errorText()));
        QCOMPARE(OrgSteps::logIn(admin, "zhangwei", kPassword).value("result").toInt(-1), 0);

        // A new department, a new employee in it, then a rename of that employee.
        admin.invoke("EkEnterprise.editDept",
            { QJsonObject { { "orgid", "1001" }, { "edittype", 0 }, { "parentno", "3" }, { "deptno", "31" },
                { "name", "渠道组" }, { "extra", "9" } } });
        QTRY_COMPARE_WITH_TIMEOUT(controller()->getDeptNameById("31"), QString("渠道组"), kWaitMs);
        QCOMPARE(controller()->getDeptInfoById("31").value("parentno").toString(), QString("3"));
        QJsonObject employee { { "orgid", "1001" }, { "edittype", 0 }, { "ekid", 0 }, { "deptno", "31" },
            { "userid", "13911110001" }, { "name", "赵新" }, { "phone", "13911110001" }, { "password", "first-pw" },
            { "usertype", 1 }, { "extra", "0" } };
        admin.invoke("EkEnterprise.editEmp", { employee });
        QTRY_COMPARE_WITH_TIMEOUT(
            controller()->getEmpByUserId("1001", "13911110001").value("name").toString(), QString("赵新"), kWaitMs);
        QCOMPARE(controller()->getEmpFromLocal("1001", "31").size(), 1);
        employee.insert("edittype", 1);
        employee.insert("name", "赵新新");
        employee.insert("ekid", controller()->getEmpByUserId("1001", "13911110001").value("ekid").toInt());
        admin.invoke("EkEnterprise.editEmp", { employee });
        QTRY_COMPARE_WITH_TIMEOUT(
            controller()->getEmpByUserId("1001", "13911110001").value("name").toString(), QString("赵新新"), kWaitMs);
        const int stored = controller()->getEmpCountFormLocal();
        employee.insert("edittype", 2);
        admin.invoke("EkEnterprise.editEmp", { employee });
        QTRY_COMPARE_WITH_TIMEOUT(controller()->getEmpCountFormLocal(), stored - 1, kWaitMs);
        admin.invoke("EkEnterprise.editDept", { QJsonObject { { "orgid", "1001" }, { "edittype", 2 }, { "deptno", "31" } } });
        QTRY_VERIFY_WITH_TIMEOUT(controller()->getDeptInfoById("31").isEmpty(), kWaitMs);
    }

    // The root object's look-ups answer from the stored directory and the presence query from the
    // service; the context menu's "刷新" fetches the directory again.
    void rootObjectLookUpsAndRefreshEntry()
    {
        // Until the load is complete its departments may still replace the stored ones.
        QVERIFY(logInWithDirectory("zhangwei"));
        Core *core = Core::getInstance();
        QCOMPARE(core->getPhoneByEkid("10002"), QString("13800010002"));
        QCOMPARE(core->getNameByEkid("10003"), QString("李娜"));
        QCOMPARE(core->getNameByEkid("10003", "9999"), QString());
        QCOMPARE(core->getNameByPhone("13800010004", "1001"), QString("刘洋"));
        QCOMPARE(core->getEkidbyPhone("13800010004", "1001"), QString("10004"));
        QCOMPARE(core->getEkidbyPhone("13800010004", ""), QString());

        QSignalSpy state(core, &Core::recvUserState);
        core->getUserState("13800010001");
        QVERIFY(state.wait(kWaitMs));
        const QVariantMap own = state.first().first().toMap();
        QCOMPARE(own.value("phone").toString(), QString("13800010001"));
        QCOMPARE(own.value("status").toInt(), 0);

        DeptTableModel *depts = static_cast<DeptTableModel *>(CDatabase::getInstance()->getModel("dept"));
        depts->updateDept(1001, QVariantList { QVariantMap { { "deptno", "998" }, { "name", "gone" }, { "parentno", "" } } });
        QVERIFY(!controller()->getDeptInfoById("998").isEmpty());
        const int employeesBefore = employees().size();
        core->onOrgArchMenu(true, false);
        QMenu *menu = core->lastMenu();
        QAction *refresh = menu->actions().first();
        QCOMPARE(refresh->text(), QString("刷新"));
        refresh->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(controller()->getDeptInfoById("998").isEmpty(), kWaitMs);
        // The refreshed download ends before the next test clears the tables: a merge still
        // running then would leave rows (and their dates) behind for the next log-in.
        QVERIFY(waitForDirectory(employeesBefore));
        menu->hide();
        QCOMPARE(state.size(), 1);
    }

    // A refresh of the whole directory cut off after some of its batches, by a log-out while the
    // service holds back the rest or by the connection closing there, leaves the stored rows and a
    // cursor of 0; the next log-in, or the library's log-in again on a new connection, downloads it
    // from the beginning and only then removes what the service no longer has.
    void cutDownloadsLeaveTheStoredDirectory_data()
    {
        QTest::addColumn<int>("batches");
        QTest::addColumn<bool>("logOutThere");
        // 300 employees: one department batch, then three employee batches; at 4 only the end is lost.
        for (const int batches : { 0, 1, 2, 3, 4 }) {
            QTest::addRow("log-out after %d", batches) << batches << true;
            QTest::addRow("connection lost after %d", batches) << batches << false;
        }
    }

    void cutDownloadsLeaveTheStoredDirectory()
    {
        QFETCH(int, batches);
        QFETCH(bool, logOutThere);
        logOut();
        QCOMPARE(logIn("zhangwei", kPassword).value("result").toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(cursor() > 0, kWaitMs);
        const QStringList complete = employees();
        const QStringList completeDepartments = departments();
        QVERIFY(complete.size() >= 300);

        // Rows the service does not have: they go with the next complete download only.
        DeptTableModel *depts = static_cast<DeptTableModel *>(CDatabase::getInstance()->getModel("dept"));
        depts->updateDept(
            1001, QVariantList { QVariantMap { { "deptno", "999" }, { "name", "旧部门" }, { "parentno", "" } } });
        EmpTableModel *emps = static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        emps->updateEmp(1001,
            QVariantList { QVariantMap { { "userid", "left-long-ago" }, { "name", "旧员工" }, { "deptno", "999" } } });
        const QStringList stored = employees();
        QCOMPARE(stored.size(), complete.size() + 1);

        // The cursor and whether every stored row is still there, as each page has been handled.
        QList<QPair<double, bool>> seen;
        const auto look = [&] {
            seen << qMakePair(
                cursor(), containsAll(employees(), stored) && containsAll(departments(), completeDepartments));
        };
        auto *enterprise = EkSingleton<EKSDK_NAMESPACE::EkEnterprise>::getInstance();
        const QMetaObject::Connection deptPages
            = connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::recvDept, this, look);
        const QMetaObject::Connection empPages
            = connect(enterprise, &EKSDK_NAMESPACE::EkEnterprise::recvEmp, this, look);
        const auto stopLooking = qScopeGuard([&] {
            disconnect(deptPages);
            disconnect(empPages);
        });

        const QString cut = QString("directory-cut %1%2").arg(batches).arg(logOutThere ? " hold" : "");
        QCOMPARE(m_server.control(cut).value("directoryCut").toInt(), batches);
        controller()->refreshBtnClicked(QString());
        QVERIFY(m_server.waitForLog(QRegularExpression("directory changes ekid=10001 cut after"), 1, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= batches, kWaitMs);
        // The pages that came before the cut left every stored row, and a cursor that asks for everything.
        for (int page = 0; page < batches; ++page)
            QCOMPARE(seen.at(page), qMakePair(0.0, true));

        if (logOutThere) {
            logOutKeepingDirectory();
            QCOMPARE(logIn("zhangwei", kPassword).value("result").toInt(), 0);
        } else {
            // The library logs in again at the next request, or once heartbeats go unanswered.
            controller()->getEnType();
        }
        // The download from the beginning ends by replacing the stored rows and storing its cursor
        // in one transaction.
        QTRY_COMPARE_WITH_TIMEOUT(employees(), complete, kWaitMs);
        QVERIFY(cursor() > 0);
        QCOMPARE(departments(), completeDepartments);
        for (const auto &page : qAsConst(seen))
            QVERIFY(page.second);
    }

    // Over HTTP, a first download whose lists the service refused (as while the connection was
    // being lost) is told, and asked for again at the log-in that follows the lost connection.
    void refusedHttpListsAreAskedAgainAtTheNextLogIn()
    {
        logOut();
        QCOMPARE(m_server.control("directory-mode http").isEmpty(), false);
        const auto tcpAgain = qScopeGuard([this] { m_server.control("directory-mode tcp"); });
        for (const char *list : { "getorgdept", "getorguser" })
            QVERIFY(m_server.control(QString("http-refuse %1 on").arg(list)).value("refused").toBool());
        QCOMPARE(logIn("zhangwei", kPassword).value("result").toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->directoryProblem(), QString("组织架构加载失败：服务维护中"), kWaitMs);
        QCOMPARE(departments().size(), 0);
        for (const char *list : { "getorgdept", "getorguser" })
            QVERIFY(!m_server.control(QString("http-refuse %1 off").arg(list)).value("refused").toBool());
        QVERIFY(m_server.control("drop").value("dropped").toInt() > 0);
        // The library logs in again at the next request.
        controller()->getEnType();
        QTRY_VERIFY_WITH_TIMEOUT(employees().size() >= 300, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!departments().isEmpty(), kWaitMs);
        QCOMPARE(controller()->directoryProblem(), QString());
    }

    // A download from the beginning is complete, and its tree built, once its pages have all come:
    // not when the merges have caught up with the pages that came so far.
    void firstDownloadCompletesOnlyWithItsLastPage()
    {
        logOut();
        // One department batch and one employee batch come, then the service falls silent.
        QCOMPARE(m_server.control("directory-cut 2 hold").value("directoryCut").toInt(), 2);
        QSignalSpy complete(controller(), &OrgArchController::loadCompleteResult);
        QCOMPARE(logIn("zhangwei", kPassword).value("result").toInt(), 0);
        QVERIFY(m_server.waitForLog(QRegularExpression("directory changes ekid=10001 cut after 2"), 1, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!employees().isEmpty(), kWaitMs);
        const int firstPage = employees().size();
        QVERIFY(firstPage < 300);
        // Merges run one after another: once one queued now has finished, the page's merge has
        // finished and its end has been handled here.
        EmpTableModel *emps = static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        MergeTask *probe = MergeTask::create(emps, "updateEmp", 1001, QVariantList());
        bool probed = false;
        connect(probe, &MergeTask::finished, this, [&] { probed = true; }, Qt::QueuedConnection);
        probe->start();
        QTRY_VERIFY_WITH_TIMEOUT(probed, kWaitMs);
        probe->deleteLater();
        QCOMPARE(complete.count(), 0);
        QCOMPARE(employees().size(), firstPage);

        // Logged in again, the download from the beginning comes whole and completes.
        logOutKeepingDirectory();
        QCOMPARE(logIn("zhangwei", kPassword).value("result").toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(cursor() > 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), kWaitMs);
        QVERIFY(employees().size() >= 300);
    }

    // Over HTTP a directory of more employees than a part of an answer comes in parts while the
    // service still sends the rest; every employee is stored and the load completes once.
    void longHttpAnswerIsStoredWhole()
    {
        DevServerProcess large;
        QVERIFY2(large.start({ "--seed-password", kPassword, "--employees", "4500", "--directory-mode", "http" }),
            qPrintable(large.errorText()));
        QSettings settings(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat);
        settings.setValue("orghttp/port", large.port("http"));
        settings.sync();
        const auto back = qScopeGuard([this] {
            logOut();
            QSettings(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat)
                .setValue("orghttp/port", m_server.port("http"));
        });
        logOut();
        QSignalSpy pages(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::recvEmp);
        QSignalSpy complete(controller(), &OrgArchController::loadCompleteResult);
        QCOMPARE(ProgramSteps::logIn(large, "zhangwei", kPassword, "1001", kWaitMs).value("result").toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->getType(), 1, kWaitMs);
        const auto lastPage = [&pages] {
            return !pages.isEmpty() && !pages.last().first().toMap().contains("more")
                && pages.last().first().toMap().value("result").toInt() == 100;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastPage(), kWaitMs);
        int parts = 0;
        int listed = 0;
        for (const QList<QVariant> &page : qAsConst(pages)) {
            parts += page.first().toMap().value("more").toBool() ? 1 : 0;
            listed += page.first().toMap().value("emplist").toList().size();
        }
        QVERIFY(parts >= 2);
        QVERIFY(listed >= 4500);
        QTRY_COMPARE_WITH_TIMEOUT(employees().size(), listed, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), kWaitMs);
    }

    void editsOfTheAdministratorArePushedAndStored()
    {
        QVERIFY(logInWithDirectory("zhangwei"));
        QSignalSpy empResult(controller(), &OrgArchController::editEmpResult);
        // A phone change as the employee form sends it: a delete and an add of the same user.
        QVariantMap lina = controller()->getEmpByPhone("1001", "13800010003");
        QCOMPARE(lina.value("name").toString(), QString("李娜"));
        const QString userId = lina.value("userid").toString();
        const int request = controller()->editEmp(QVariantMap { { "orgid", "1001" }, { "edittype", 2 }, { "userid", userId } });
        QVariantMap changed { { "orgid", "1001" }, { "edittype", 0 }, { "ekid", lina.value("ekid").toInt() },
            { "userid", userId }, { "name", lina.value("name") }, { "phone", "13911112222" },
            { "deptno", lina.value("deptno").toString() }, { "usertype", 1 }, { "extra", lina.value("extra").toInt() },
            { "post", lina.value("post") }, { "tel", lina.value("tel") }, { "password", "" } };
        // One request: both calls give its number, which its one answer carries.
        QCOMPARE(controller()->editEmp(changed), request);
        QVERIFY(empResult.wait(kWaitMs));
        QVERIFY2(empResult.first().first().toMap().value("result").toInt() == 0,
            qPrintable(m_server.logLines().filter("edit").join('\n') + QJsonDocument::fromVariant(lina).toJson()));
        QCOMPARE(empResult.first().first().toMap().value("requestid").toInt(), request);
        // Refreshed from the service: the employee is there with the new number.
        QTRY_COMPARE_WITH_TIMEOUT(controller()->getEmpByUserId("1001", userId).value("phone").toString(),
            QString("13911112222"), kWaitMs);
    }

    // Employee edits in flight are answered under their own numbers, in the order the service
    // answers them: a new employee without a password, refused here after an edit still held,
    // is told before it under its own number; the held edit's answer carries its number.
    void editsInFlightCarryTheirNumbers()
    {
        QVERIFY(logInWithDirectory("zhangwei"));
        QSignalSpy empResult(controller(), &OrgArchController::editEmpResult);
        QVERIFY(!m_server.control("hold 87/5 on").isEmpty());
        const auto release = qScopeGuard([this] { m_server.control("hold 87/5 off"); });
        const int line = m_server.logLines().size();
        const QVariantMap newcomer { { "orgid", "1001" }, { "edittype", 0 }, { "ekid", 0 }, { "deptno", "3" },
            { "userid", "13922220009" }, { "name", "赵六" }, { "phone", "13922220009" }, { "usertype", 1 },
            { "extra", "0" } };
        QVariantMap withPassword = newcomer;
        withPassword.insert("password", "first-pw");
        const int held = controller()->editEmp(withPassword);
        QVERIFY(m_server.waitForLog(QRegularExpression("command 87/5 held")));
        const int refused = controller()->editEmp(newcomer);
        QVERIFY(held > 0 && refused > 0 && refused != held);
        QTRY_COMPARE(empResult.size(), 1);
        QCOMPARE(empResult.at(0).first().toMap(), (QVariantMap { { "result", 1 }, { "requestid", refused } }));
        QCOMPARE(m_server.control("hold 87/5 next").value("answered").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(empResult.size(), 2, kWaitMs);
        const QVariantMap answer = empResult.at(1).first().toMap();
        QCOMPARE(answer.value("result").toInt(), 0);
        QCOMPARE(answer.value("requestid").toInt(), held);
        // The one without a password never reached the service.
        QCOMPARE(m_server.logLines().mid(line).filter(QRegularExpression("command 87/5 held")).size(), 1);
    }
};

EK_TEST_MAIN(TestOrgArchController)
#include "tst_orgarchcontroller.moc"

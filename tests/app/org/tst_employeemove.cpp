#include "core.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "interfacesteps.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#include "treemodel.h"
#ifdef EMPLOYEE_MOVE_QML
#include "qmldoorsteps.h"
#else
#include "mainwindowsteps.h"
#include "mytreeview.h"
#include "userlistwidget.h"
#endif

#include <QQuickItem>
#include <QQuickWindow>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;
const QString kMarket = QStringLiteral("3");   // 市场部
const QString kResearch = QStringLiteral("2"); // 研发部
const QString kMarketLevel = QStringLiteral("< 市场部");
const QString kLiNa = QStringLiteral("10003");
const QString kZhaoMin = QStringLiteral("10006"); // stays in 市场部
#ifdef EMPLOYEE_MOVE_QML
const QString kShots = QStringLiteral("employeemove-qml-");
#else
const QString kShots = QStringLiteral("employeemove-widget-");
#endif

} // namespace

// The administrator's move of a colleague to another department from 通讯录's "编辑成员", in one
// interface (built once for each), while the stand-in hands the directory out over HTTP: the
// department she left lists her no more and the one she joined lists her, as soon as the service
// has taken the change, without the user opening either again.
class TestEmployeeMove : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

    static OrgArchController *controller() { return OrgArchController::getInstance(); }

    static QString storedDepartment(const QString &ekid)
    {
        return QString::number(controller()->getEmpByEkidAndOrg(1001, ekid).deptno);
    }

#ifdef EMPLOYEE_MOVE_QML
    static QQuickWindow *main() { return ProgramSteps::qmlMainWindow(); }

    // The tab shows that department's level, colleagues' rows and all.
    static void showLevel(const QString &deptno)
    {
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "treeRow_dept" + deptno });
    }

    static QString shownLevel() { return EkTest::itemText(main(), "treeBackText"); }

    static bool rowShown(const QString &ekid) { return EkTest::itemShown(main(), "treeRow_" + ekid); }

    static void openEditForm(const QString &ekid)
    {
        QVERIFY(EkTest::activateWindow(main(), kWaitMs));
        EkTest::click(main(), "treeRow_" + ekid, Qt::RightButton);
        QVERIFY(EntryPointSteps::clickMenuEntry(Core::getInstance()->lastMenu(), QStringLiteral("编辑成员")));
    }
#else
    static QModelIndex department(const QString &deptno)
    {
        return MainWindowSteps::rowAt({ { TreeModel::DeptNoRole, deptno } });
    }

    // The colleague's row under the department, while the department shows its rows.
    static QModelIndex colleagueRow(const QString &deptno, const QString &ekid)
    {
        const QModelIndex dept = department(deptno);
        if (!dept.isValid() || !MainWindowSteps::middle()->userList()->treeView()->isExpanded(dept))
            return {};
        return MainWindowSteps::treeRow(dept, TreeModel::ContactEkidRole, ekid);
    }

    static bool listedIn(const QString &deptno, const QString &ekid) { return colleagueRow(deptno, ekid).isValid(); }

    // The colleagues the department lists, for a failure's message.
    static QString listed(const QString &deptno)
    {
        QStringList ekids;
        const QModelIndex dept = department(deptno);
        const QAbstractItemModel *model = dept.model();
        for (int row = 0; model && row < model->rowCount(dept); ++row)
            ekids << model->index(row, 0, dept).data(TreeModel::ContactEkidRole).toString();
        return deptno + ": " + ekids.join(' ');
    }

    static void openDepartment(const QString &deptno)
    {
        QTRY_VERIFY_WITH_TIMEOUT(department(deptno).isValid(), kWaitMs);
        QVERIFY(MainWindowSteps::expandTreeRow(department(deptno), kWaitMs));
    }

    static void openEditForm(const QString &ekid)
    {
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
        MainWindowSteps::rightClickTreeRow(colleagueRow(kMarket, ekid));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(EntryPointSteps::clickMenuEntry(Core::getInstance()->lastMenu(), QStringLiteral("编辑成员")));
    }
#endif

    // The form chooses the department in its list and is confirmed.
    static void moveTo(const QString &deptno)
    {
        QQuickWindow *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = EkTest::shownWindow(QStringLiteral("empEditView"))) && form->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(form, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(form, "empDeptBox"), kWaitMs);
        EkTest::click(form, "empDeptBox");
        QTRY_VERIFY(EkTest::itemShown(form, "empDept_" + deptno));
        EkTest::click(form, "empDept_" + deptno);
        QTRY_VERIFY(!EkTest::itemShown(form, "empDept_" + deptno));
        EkTest::click(form, "empOkButton");
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow(QStringLiteral("empEditView")), kWaitMs);
    }

private slots:
    void initTestCase()
    {
        // cleanup() does not follow a failed start: what the stand-in and the program saw is told here.
        const auto told = qScopeGuard([this] {
            if (!QTest::currentTestFailed())
                return;
            m_harness.dumpLogs();
            qInfo().noquote() << EkTest::describeScene();
        });
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword, "--directory-mode", "http" }),
            qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        QVERIFY(InterfaceSteps::logInAsZhangWei(kPassword, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(storedDepartment(kLiNa), kMarket, kWaitMs);
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // 李娜 moved from 市场部 to 研发部 while 通讯录 shows 市场部 (the QML tab's level; in the widget
    // tree both departments open).
    void movedColleagueChangesDepartment()
    {
#ifdef EMPLOYEE_MOVE_QML
        showLevel(kMarket);
        QTRY_VERIFY_WITH_TIMEOUT(rowShown(kLiNa) && rowShown(kZhaoMin), kWaitMs);
        EkTest::screenshot(main(), kShots + "before.png");
        openEditForm(kLiNa);
        moveTo(kResearch);
        QTRY_COMPARE_WITH_TIMEOUT(storedDepartment(kLiNa), kResearch, kWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(shownLevel() == kMarketLevel && rowShown(kZhaoMin) && !rowShown(kLiNa),
            qPrintable(QStringLiteral("%1, 赵敏 %2, 李娜 %3").arg(shownLevel()).arg(rowShown(kZhaoMin)).arg(rowShown(kLiNa))),
            kWaitMs);
        EkTest::screenshot(main(), kShots + "left.png");
        showLevel(kResearch);
        QTRY_VERIFY_WITH_TIMEOUT(rowShown(kLiNa), kWaitMs);
        EkTest::screenshot(main(), kShots + "joined.png");
#else
        QVERIFY(MainWindowSteps::activateMainWindow(kWaitMs));
        MainWindowSteps::clickTab(2);
        openDepartment(kMarket);
        openDepartment(kResearch);
        QTRY_VERIFY_WITH_TIMEOUT(listedIn(kMarket, kLiNa) && listedIn(kMarket, kZhaoMin), kWaitMs);
        QVERIFY(!listedIn(kResearch, kLiNa));
        openEditForm(kLiNa);
        moveTo(kResearch);
        QTRY_COMPARE_WITH_TIMEOUT(storedDepartment(kLiNa), kResearch, kWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(
            listedIn(kMarket, kZhaoMin) && !listedIn(kMarket, kLiNa) && listedIn(kResearch, kLiNa),
            qPrintable(listed(kMarket) + ", " + listed(kResearch)), kWaitMs);
        QVERIFY(EntryPointSteps::saveScreenshot(MainWindowSteps::mainWindow(), kShots + "moved.png"));
#endif
    }
};

#ifdef EMPLOYEE_MOVE_QML
EK_TEST_QML_PROGRAM_MAIN(TestEmployeeMove)
#else
EK_TEST_PROGRAM_MAIN(TestEmployeeMove)
#endif
#include "tst_employeemove.moc"

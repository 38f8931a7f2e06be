#include "devserverprocess.h"
#include "testscene.h"
#include "ekqmlprogrammain.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#include "qmldoorsteps.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;

using EkTest::click;
using EkTest::findItem;
using EkTest::screenshot;
using EkTest::windowItem;
using ProgramSteps::qmlLoginWindow;
using ProgramSteps::qmlMainWindow;
} // namespace

// The QML interface against a stand-in that hands the directory out page by page over HTTP,
// closes the first requests of the departments unanswered and, from the log-in on, leaves the
// employee lists unanswered: the departments come all the same; the organisation tab waits for a
// department's rows with a busy indicator and gives up after its wait, and says when the service
// answers past its bound, cannot be reached or refuses; a picker's whole department takes the colleagues
// that arrive after it was ticked.
class TestOrgTreeLoad : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;

    static QString alertOf(QQuickWindow *window, const QString &alert)
    {
        QQuickItem *text = findItem(windowItem(window, alert), "alertText");
        return text ? text->property("text").toString() : QString();
    }

    // The organisation HTTP service leaves that list unanswered, or answers it again.
    void silence(const QString &list, bool on)
    {
        const QJsonObject answer = m_server.control(QStringLiteral("http-silence %1 %2").arg(list, on ? "on" : "off"));
        QCOMPARE(answer.value("silent").toBool(), on);
    }

    // The next requests of that list are closed without an answer (0: none).
    void cut(const QString &list, int requests)
    {
        const QJsonObject answer = m_server.control(QStringLiteral("http-cut %1 %2").arg(list).arg(requests));
        QCOMPARE(answer.value("cut").toInt(), requests);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_server.start({ "--seed-password", kPassword, "--directory-mode", "http" }), qPrintable(m_server.errorText()));
        silence("getorguser", true);
        // More than the access manager sends again by itself.
        cut("getorgdept", 3);
        ProgramSteps::useServer(m_server);
        QVERIFY(qmlLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isExposed(), 10000);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlMainWindow() && qmlMainWindow()->isExposed(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(OrgArchController::getInstance()->getDeptNameById("3"), QString("市场部"), kWaitMs);
        QVERIFY(m_server.waitForLog(QRegularExpression("http /getorguser unanswered \\(silence\\)")));
        QVERIFY(m_server.waitForLog(QRegularExpression("http /getorgdept cut unanswered")));
        QCOMPARE(OrgArchController::getInstance()->getEmpFromLocal("1001", "3").size(), 0);
    }

    // 市场部 opened while its colleagues are not stored and the service answers nothing: busy
    // until the wait runs out.
    void departmentWaitRunsOut()
    {
        silence("getorgdept", true);
        QQuickWindow *main = qmlMainWindow();
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "treeRow_dept3" });
        QTRY_VERIFY(EkTest::itemShown(main, "treeBusy"));
        screenshot(main, "orgtreeload-busy.png");
        QTRY_COMPARE_WITH_TIMEOUT(alertOf(main, "treeAlert"), QString("加载部门人员超时"), kWaitMs);
        QVERIFY(EkTest::itemShown(main, "treeAlert"));
        QVERIFY(!EkTest::itemShown(main, "treeBusy"));
        screenshot(main, "orgtreeload-timeout.png");
    }

    // Opened again while the service floods its departments' answer: the view says so above the
    // rows.
    void departmentAnswerPastItsBoundIsTold()
    {
        silence("getorgdept", false);
        QVERIFY(m_server.control("http-flood getorgdept on").value("flood").toBool());
        QQuickWindow *main = qmlMainWindow();
        QVERIFY(!EkTest::itemShown(main, "directoryStatus"));
        click(main, "treeBack");
        QmlDoorSteps::clickInMainView({ "treeRow_dept3" });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "directoryStatus"), kWaitMs);
        QCOMPARE(windowItem(main, "directoryStatusText")->property("text").toString(),
            QString("组织架构加载失败：服务器的应答过大"));
        screenshot(main, "orgtreeload-too-large.png");
        QVERIFY(!m_server.control("http-flood getorgdept off").value("flood").toBool());
    }

    void failedDepartmentsAreTold_data()
    {
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QString>("told");
        QTest::newRow("unreached") << QStringList { "http-cut getorgdept 1000" } << QString("组织架构加载失败：无法连接服务器");
        QTest::newRow("refused") << QStringList { "http-cut getorgdept off", "http-refuse getorgdept on" }
                                 << QString("组织架构加载失败：服务维护中");
    }

    // Opened again while the service closes every request of its departments unanswered (told
    // once they have been asked again), then while it refuses them: the view says why.
    void failedDepartmentsAreTold()
    {
        QFETCH(QStringList, controls);
        QFETCH(QString, told);
        for (const QString &control : qAsConst(controls))
            QVERIFY2(!m_server.control(control).contains("error"), qPrintable(control));
        QQuickWindow *main = qmlMainWindow();
        click(main, "treeBack");
        QmlDoorSteps::clickInMainView({ "treeRow_dept3" });
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(main, "directoryStatusText")->property("text").toString(), told, kWaitMs);
        QVERIFY(EkTest::itemShown(main, "directoryStatus"));
        screenshot(main, QStringLiteral("orgtreeload-%1.png").arg(QTest::currentDataTag()));
    }

    // Opened again with the service answering: the colleagues come, the indicator and the told
    // failure go.
    void departmentLoadEnds()
    {
        QVERIFY(!m_server.control("http-refuse getorgdept off").value("refused").toBool());
        silence("getorgdept", false);
        silence("getorguser", false);
        QQuickWindow *main = qmlMainWindow();
        click(main, "treeBack");
        QmlDoorSteps::clickInMainView({ "treeRow_dept3" });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "treeRow_10003"), kWaitMs);
        QTRY_VERIFY(!EkTest::itemShown(main, "treeBusy"));
        QTRY_VERIFY(!EkTest::itemShown(main, "directoryStatus"));
        screenshot(main, "orgtreeload-loaded.png");
    }

    // 研发部 ticked whole in a picker while its colleague is not stored yet: he joins when he
    // arrives.
    void pickerTakesColleaguesArrivingLater()
    {
        QCOMPARE(OrgArchController::getInstance()->getEmpFromLocal("1001", "2").size(), 0);
        QQuickWindow *picker = QmlDoorSteps::notificationRecipientPicker();
        QVERIFY(picker);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(picker, "selectDept_2"), kWaitMs);
        click(picker, "selectDeptTick_2");
        QTRY_COMPARE(alertOf(picker, "alert"), QString("选择人员仅为本部门下人员"));
        QTRY_VERIFY_WITH_TIMEOUT(QmlDoorSteps::pickerChosen(picker).contains("10004"), kWaitMs);
        QTRY_VERIFY(EkTest::itemShown(picker, "chosen_10004"));
        screenshot(picker, "orgtreeload-picker.png");
        click(picker, "selectFinish");
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestOrgTreeLoad)
#include "tst_orgtreeload.moc"

#include "cdatabase.h"
#include "core.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "functioncontroller.h"
#include "plancontroller.h"
#include "programsteps.h"
#include "qmlpeertest.h"
#include "schedulecontroller.h"

#include <QJsonArray>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
} // namespace

// Plans and schedules in the QML interface of two clients on a real X server against the
// stand-in: 张伟 (A) in this process, 王芳 (B) in ekvo-qmlpeer, both driven through their windows.
class TestPlanViews : public QmlPeerTest
{
    Q_OBJECT

private:
    // Picks a colleague of department 4 (客户端组, under 研发部) in the selection dialog that the
    // add button opens.
    void pickWangFang(QQuickWindow *editor, const QString &addButton, const QString &farmName)
    {
        click(editor, addButton);
        QQuickWindow *farm = waitForWindow(farmName);
        QVERIFY(farm);
        QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectDept_2"), kWaitMs);
        click(farm, "selectDept_2");
        QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectDept_4"), kWaitMs);
        click(farm, "selectDept_4");
        QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectRow_10002"), kWaitMs);
        click(farm, "selectRow_10002");
        QTRY_VERIFY(shown(farm, "chosen_10002"));
        screenshot(farm, QString("plans-%1.png").arg(farmName));
        click(farm, "selectFinish");
        QTRY_VERIFY(!window(farmName));
    }

    // The plan window from the main view's 应用 tab, as a person opens it.
    static QQuickWindow *openPlansFromTheMainView()
    {
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        if (!main || !EkTest::activateWindow(main, kWaitMs))
            return nullptr;
        if (!EkTest::clickNamed(main, "appTab")
            || !QTest::qWaitFor([main] { return shown(main, "appTile_项目计划"); }, kWaitMs)
            || !EkTest::clickNamed(main, "appTile_项目计划"))
            return nullptr;
        QQuickWindow *plans = waitForWindow("planView");
        return plans && EkTest::activateWindow(plans, kWaitMs) ? plans : nullptr;
    }

private slots:
    void initTestCase() { logInBoth(kPassword, EKVO_QMLPEER, "10002"); }

    void cleanupTestCase() { quitBob(); }

    // A creates a plan for B and himself; B reports progress; A sees it, changes and deletes the
    // plan; B may neither change nor delete it.
    void planTravelsBetweenTheClients()
    {
        FunctionController::getInstance()->openFunction(1, "项目计划");
        QQuickWindow *plans = waitForWindow("planView");
        QVERIFY(plans);
        QTRY_VERIFY_WITH_TIMEOUT(shown(plans, "defaultPageButton"), kWaitMs);
        QCOMPARE(text(plans, "defaultPageText"), QString("你还没有项目计划，快去创建吧！"));
        click(plans, "defaultPageButton");
        QQuickWindow *editor = waitForWindow("newPlanView");
        QVERIFY(editor);
        // The editor opens over the plans window it belongs to.
        QVERIFY2(EkTest::placementFault(editor).isEmpty(), qPrintable(EkTest::placementFault(editor)));
        QVERIFY(EkTest::typeText(editor, "planTitleField", "版本发布"));
        QVERIFY(EkTest::typeText(editor, "planContentBox", "下周<b>发布</b>新版本"));
        // 张伟 (总经办) executes it too: only an executor who created it changes or deletes it.
        click(editor, "planAddAssigned");
        QQuickWindow *farm = waitForWindow("planAssignFarm");
        QVERIFY(farm);
        pick(farm, { "1" }, "10001");
        click(farm, "selectFinish");
        QTRY_VERIFY(!window("planAssignFarm"));
        pickWangFang(editor, "planAddAssigned", "planAssignFarm");
        screenshot(editor, "plans-new-editor.png");
        click(editor, "newPlanSaveButton");
        QVERIFY(m_server.waitForLog(QRegularExpression("plan ekid=10001 edit=0 planid=\\d+ result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(!window("newPlanView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(plans, "planRowCaption"), QString("版本发布"), kWaitMs);
        QTRY_COMPARE(text(plans, "planShownContent"), QString("下周<b>发布</b>新版本"));
        // Shown as typed, the mark-up not rendered.
        QCOMPARE(property(plans, "planShownContent", "textFormat").toInt(), int(Qt::PlainText));

        // B lists it among his plans and reports progress; he may not change or delete it.
        bobCalls("Quick.openFunction", { 1 });
        QVERIFY(bobSees("planView", "planRowCaption", "版本发布"));
        QVERIFY(bobSees("planView", "planReferText", true, "visible"));
        bobCalls("Quick.type", { "planView", "planReferRateField", "50" });
        bobCalls("Quick.type", { "planView", "planReferText", "完成一半" });
        bobCalls("Quick.click", { "planView", "planReferSave" });
        QVERIFY(bobSees("planView", "alertText", "添加办理情况成功"));
        QVERIFY(bobSees("planView", "planEntryHead0", "王芳(办理中50%)"));
        QCOMPARE(bob("planView", "planEditButton", "enabled"), QJsonValue(false));
        QCOMPARE(bob("planView", "planDeleteButton", "enabled"), QJsonValue(false));
        bobCalls("Quick.screenshot", { "planView", EkTest::screenshotPath("plans-b-window.png") });

        // A reads the entry in the detail pane.
        click(plans, "planRow0");
        QTRY_COMPARE_WITH_TIMEOUT(text(plans, "planEntryHead0"), QString("王芳(办理中50%)"), kWaitMs);
        screenshot(plans, "plans-a-detail.png");

        // A makes it a weekly plan (B's window, shown later, has the keyboard), then deletes it.
        QVERIFY(property(plans, "planEditButton", "enabled").toBool());
        click(plans, "planEditButton");
        QTRY_VERIFY(shown(plans, "planEditSave"));
        QCOMPARE(text(plans, "planTitleField"), QString("版本发布"));
        click(plans, "planTypeBox");
        QTRY_VERIFY(shown(plans, "planType1"));
        click(plans, "planType1");
        const QDate today = QDate::currentDate();
        const QDate monday = today.addDays(8 - today.dayOfWeek());
        QTRY_COMPARE(text(plans, "planStartField"), monday.toString("yyyy-MM-dd") + " 00:00:00");
        screenshot(plans, "plans-a-editing.png");
        click(plans, "planEditSave");
        QVERIFY(m_server.waitForLog(QRegularExpression("plan ekid=10001 edit=1 planid=\\d+ result=0")));
        QTRY_COMPARE_WITH_TIMEOUT(text(plans, "planShownField2"), QString("类型：周计划"), kWaitMs);
        QCOMPARE(text(plans, "planShownField0"),
            QString("起止时间：%1 00:00:00 至 %2 23:59:59")
                .arg(monday.toString("yyyy-MM-dd"), monday.addDays(6).toString("yyyy-MM-dd")));
        click(plans, "planDeleteButton");
        QTRY_VERIFY(shown(plans, "messageDialogAccept"));
        click(plans, "messageDialogAccept");
        QVERIFY(m_server.waitForLog(QRegularExpression("plan ekid=10001 edit=2 planid=\\d+ result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(plans, "defaultPageButton"), kWaitMs);
    }

    // A schedule made in A for B appears in B's schedule window; "下周" fills next Monday to
    // Sunday.
    void scheduleReachesTheColleague()
    {
        FunctionController::getInstance()->openFunction(2, "日程任务");
        QQuickWindow *schedules = waitForWindow("scheduleView");
        QVERIFY(schedules);
        QTRY_VERIFY_WITH_TIMEOUT(shown(schedules, "defaultPageButton"), kWaitMs);
        click(schedules, "defaultPageButton");
        QQuickWindow *editor = waitForWindow("newScheduleView");
        QVERIFY(editor);
        QVERIFY(EkTest::typeText(editor, "scheduleContentBox", "评审需求文档"));
        click(editor, "scheduleRangeBox");
        QTRY_VERIFY(shown(editor, "scheduleRange3"));
        click(editor, "scheduleRange3");
        const QDate today = QDate::currentDate();
        const QDate monday = today.addDays(8 - today.dayOfWeek());
        QTRY_COMPARE(text(editor, "scheduleStartField"), monday.toString("yyyy-MM-dd") + " 00:00:00");
        QCOMPARE(text(editor, "scheduleEndField"), monday.addDays(6).toString("yyyy-MM-dd") + " 23:59:59");
        pickWangFang(editor, "scheduleAddAssigned", "scheduleAssignFarm");
        screenshot(editor, "schedules-new-editor.png");
        click(editor, "newScheduleSaveButton");
        QVERIFY(m_server.waitForLog(QRegularExpression("schedule ekid=10001 edit=0 msgid=\\d+ result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(!window("newScheduleView"), kWaitMs);
        // The title is the start of the content.
        QTRY_COMPARE_WITH_TIMEOUT(text(schedules, "scheduleRowCaption"), QString("评审需求文档"), kWaitMs);
        screenshot(schedules, "schedules-a-window.png");

        bobCalls("Quick.openFunction", { 2 });
        QVERIFY(bobSees("scheduleView", "scheduleRowCaption", "评审需求文档"));
        QCOMPARE(bob("scheduleView", "scheduleEditButton", "enabled"), QJsonValue(false));
        bobCalls("Quick.screenshot", { "scheduleView", EkTest::screenshotPath("schedules-b-window.png") });
    }

    // A's own schedule may be edited while it is handled; once the service lists it overdue, its
    // handling entries coming in leave "编辑" and "删除" disabled.
    void overdueOwnScheduleIsNotEditable()
    {
        QQuickWindow *schedules = waitForWindow("scheduleView");
        QVERIFY(schedules);
        const int msgid = ProgramSteps::row("select msgid from schedule where caption = ?", { "评审需求文档" }).value("msgid").toInt();
        QVERIFY(msgid > 0);
        click(schedules, "scheduleRow0");
        QTRY_VERIFY_WITH_TIMEOUT(shown(schedules, "scheduleEditButton"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(property(schedules, "scheduleEditButton", "enabled").toBool(), kWaitMs);

        QSqlQuery overdue(CDatabase::getInstance()->connection());
        QVERIFY(overdue.prepare("update schedule set editstatus = 5 where msgid = ?"));
        overdue.addBindValue(msgid);
        QVERIFY(overdue.exec());
        ScheduleController::getInstance()->refershModel();
        click(schedules, "scheduleRow0");
        QTRY_VERIFY_WITH_TIMEOUT(!property(schedules, "scheduleEditButton", "enabled").toBool(), kWaitMs);
        QVERIFY(!property(schedules, "scheduleDeleteButton", "enabled").toBool());
        screenshot(schedules, "schedules-overdue-own.png");
    }

    // A writes a plan for B alone. Its creator but none of its executors, A reads it: neither
    // "编辑" nor "删除" nor the handling form once its details are in. The window's title bar
    // shows the plan picture, and the plan picker lists the plan with its end date whole.
    void creatorWhoIsNoExecutorReadsThePlan()
    {
        QQuickWindow *plans = openPlansFromTheMainView();
        QVERIFY(plans);
        QQuickItem *picture = EkTest::windowItem(plans, "titlePicture");
        QVERIFY(picture);
        QTRY_COMPARE(picture->property("status").toInt(), 1);
        QVERIFY(picture->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(shown(plans, "defaultPageButton") || shown(plans, "planNewButton"), kWaitMs);
        click(plans, shown(plans, "defaultPageButton") ? "defaultPageButton" : "planNewButton");
        QQuickWindow *editor = waitForWindow("newPlanView");
        QVERIFY(editor);
        const QString caption = QStringLiteral("季度营销推广计划执行");
        QVERIFY(EkTest::typeText(editor, "planTitleField", caption));
        QVERIFY(EkTest::typeText(editor, "planContentBox", "由王芳执行"));
        pickWangFang(editor, "planAddAssigned", "planAssignFarm");
        click(editor, "newPlanSaveButton");
        // The second plan of the run: the first one was deleted.
        QVERIFY(m_server.waitForLog(QRegularExpression("plan ekid=10001 edit=0 planid=\\d+ result=0"), 2));
        QTRY_VERIFY_WITH_TIMEOUT(!window("newPlanView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(plans, "planShownCaption"), caption, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!property(plans, "planEditButton", "enabled").toBool(), kWaitMs);
        QVERIFY(!property(plans, "planDeleteButton", "enabled").toBool());
        QVERIFY(!shown(plans, "planReferForm"));
        QVERIFY(shown(plans, "planNewButton"));
        screenshot(plans, "plans-creator-reads.png");

        // The picker of a new plan's sources: the plan, its end date whole beside the check box.
        const QString planid = ProgramSteps::row("select planid from plan where caption = ?", { caption })
                                   .value("planid")
                                   .toString();
        QVERIFY(planid.toInt() > 0);
        // The end date as the plan window shows it.
        const QString period = text(plans, "planShownField0");
        const QString enddate = period.section(QStringLiteral(" 至 "), 1);
        QVERIFY2(enddate.size() == 19, qPrintable(period));
        click(plans, "planNewButton");
        editor = waitForWindow("newPlanView");
        QVERIFY(editor);
        click(editor, "planAddSource");
        QTRY_VERIFY(shown(editor, "planAddSourcePlan"));
        click(editor, "planAddSourcePlan");
        QQuickWindow *picker = waitForWindow("selectedPlanView");
        QVERIFY(picker);
        const QString row = "planPickerRow_" + planid;
        QTRY_VERIFY_WITH_TIMEOUT(shown(picker, row), kWaitMs);
        QQuickItem *rowItem = EkTest::windowItem(picker, row);
        QQuickItem *endDate = EkTest::findItem(rowItem, "planPickerEndDate");
        QVERIFY(endDate);
        QCOMPARE(endDate->property("text").toString(), "截止：" + enddate);
        QVERIFY(!endDate->property("truncated").toBool());
        const QRectF shownDate = endDate->mapRectToScene(QRectF(0, 0, endDate->width(), endDate->height()));
        QVERIFY(shownDate.left() >= 0 && shownDate.right() <= picker->width());
        QCOMPARE(EkTest::findItem(rowItem, "planPickerCaption")->property("text").toString(), caption);
        screenshot(picker, "plans-picker.png");
        picker->close();
        QTRY_VERIFY(!window("selectedPlanView"));
        // The new plan's window outlives the plan window it came from, and closes without a fault.
        QPointer<QQuickWindow> closing(plans);
        plans->close();
        QTRY_VERIFY(!closing);
        QVERIFY(editor->isVisible());
        closing = editor;
        click(editor, "btnClose");
        QTRY_VERIFY(!closing);
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestPlanViews)

#include "tst_planviews.moc"

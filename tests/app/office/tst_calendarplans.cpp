#include "devserverprocess.h"
#include "testscene.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "ekutils.h"
#include "entrypointsteps.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "plancontroller.h"
#include "programsteps.h"
#include "qmldoorsteps.h"

#include <QJsonArray>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;

double dayNumber(const QDate &day, const QTime &time)
{
    return EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime(day, time));
}

QString dayText(int fromToday)
{
    return QDate::currentDate().addDays(fromToday).toString("yyyyMMdd");
}
} // namespace

// Plans and schedules in the calendar of the QML interface, on a real X server against the
// stand-in. 张伟 writes them on another device (a test peer, logged in first); the program, 张伟
// too, finds them on their days, opens them, and changes them through the item window, where the
// service decides what it takes.
class TestCalendarPlans : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    PeerProcess m_other { QStringLiteral("zhangwei-2") };
    // The plans written on the other device: running today and tomorrow, today only (then
    // finished), and a second one of today and tomorrow; the schedule of today.
    int m_running = 0;
    int m_finished = 0;
    int m_second = 0;
    int m_schedule = 0;

    // A plan of the user's written on the other device, from today for that many days; its id, 0
    // when the service did not take it.
    int createPlan(const QString &caption, int days)
    {
        const QDate today = QDate::currentDate();
        const QString failure = OrgSteps::callFails(m_other, "EkProjectPlan.managePlans",
            { QJsonObject { { "orgid", 1001 }, { "edittype", 0 }, { "planid", 0 }, { "plantype", 5 },
                { "caption", caption }, { "content", caption + "的内容" },
                { "startdate", dayNumber(today, QTime(0, 0)) },
                { "enddate", dayNumber(today.addDays(days - 1), QTime(23, 59, 59)) }, { "srclist", "2:zhangwei" },
                { "userlist", "zhangwei" }, { "referlist", "" }, { "extra", "" } } });
        if (!failure.isEmpty())
            return 0;
        return OrgSteps::firstObject(m_other.waitForSignal("EkProjectPlan.manageResult", OrgSteps::with({ { "result", 0 } })))
            .value("planid")
            .toInt();
    }

    static QQuickWindow *calendar() { return EkTest::shownWindow(QStringLiteral("workCalendarFarm")); }

    // 应用 → 更多应用 → 日历, as a person opens it; the calendar, active.
    static QQuickWindow *openCalendar()
    {
        if (!EkTest::activateWindow(QmlDoorSteps::mainView(), kWaitMs))
            return nullptr;
        QmlDoorSteps::clickAppTile(QStringLiteral("更多应用"));
        EntryPointSteps::clickManagerEntry(QStringLiteral("日历"), false, kWaitMs);
        QQuickWindow *opened = QmlDoorSteps::waitForShownWindow(QStringLiteral("workCalendarFarm"));
        return opened && EkTest::activateWindow(opened, kWaitMs) ? opened : nullptr;
    }

    // The texts of the chosen day's items of a kind, in order.
    static QStringList dayItems(const QString &kind)
    {
        QStringList texts;
        for (int i = 0;; ++i) {
            QQuickItem *item = EkTest::windowItem(calendar(), QString("dayItemText_%1_%2").arg(kind).arg(i));
            if (!item)
                return texts;
            texts << item->property("text").toString();
        }
    }

    // A click on the chosen day's item of that kind and caption; the item window showing it.
    static QQuickWindow *openDayItem(const QString &kind, const QString &text, const QString &shownName)
    {
        const int at = dayItems(kind).indexOf(text);
        if (at < 0)
            return nullptr;
        EkTest::click(calendar(), QString("dayItem_%1_%2").arg(kind).arg(at));
        QQuickWindow *item = nullptr;
        const QString caption = text.startsWith(QStringLiteral("✓ ")) ? text.mid(2) : text;
        QTest::qWaitFor(
            [&] {
                item = EkTest::shownWindow(QStringLiteral("viewFrame"));
                return item && EkTest::itemText(item, shownName) == caption;
            },
            kWaitMs);
        return item && EkTest::itemText(item, shownName) == caption ? item : nullptr;
    }

    // The plan shown in the item window edited to that caption and saved.
    static void saveCaption(QQuickWindow *item, const QString &caption)
    {
        QVERIFY(EkTest::activateWindow(item, kWaitMs));
        QTRY_VERIFY(EkTest::windowItem(item, "planEditButton")->property("enabled").toBool());
        EkTest::click(item, "planEditButton");
        QTRY_VERIFY(EkTest::itemShown(item, "planEditSave"));
        QVERIFY(EkTest::retypeText(item, "planTitleField", caption));
        EkTest::click(item, "planEditSave");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        ProgramSteps::startWithOtherDevice(m_server, m_other, "zhangwei", kPassword);
        if (QTest::currentTestFailed())
            return;

        m_running = createPlan("版本发布", 2);
        m_finished = createPlan("周报", 1);
        m_second = createPlan("需求评审", 2);
        QVERIFY(m_running > 0 && m_finished > 0 && m_second > 0);
        EK_CALL(m_other, "EkProjectPlan.referPlan",
            { QJsonObject { { "orgid", 1001 }, { "planid", m_finished }, { "userid", "zhangwei" }, { "refer", "写完了" },
                { "completionrate", 100 }, { "isstatus", 1 }, { "isdiary", 0 }, { "extra", "" } } });
        QVERIFY(m_other.waitForSignal("EkProjectPlan.referResult", OrgSteps::with({ { "result", 0 } })));
        const QDate today = QDate::currentDate();
        EK_CALL(m_other, "EkSchedule.manageSchedules",
            { QJsonObject { { "orgid", 1001 }, { "edittype", 0 }, { "msgid", 0 }, { "caption", "客户拜访" },
                { "content", "拜访客户" }, { "startdate", dayNumber(today, QTime(9, 0)) },
                { "enddate", dayNumber(today, QTime(18, 0)) }, { "srclist", "2:zhangwei" }, { "userlist", "zhangwei" },
                { "important", 1 }, { "warn1", 0 }, { "warn2", 0 }, { "warn3", 0 }, { "extra", "" } } });
        m_schedule = OrgSteps::firstObject(m_other.waitForSignal("EkSchedule.manageResult")).value("msgid").toInt();
        QVERIFY(m_schedule > 0);

        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QmlDoorSteps::mainView() && QmlDoorSteps::mainView()->isExposed(), kWaitMs);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed()) {
            qInfo("%s", qPrintable(m_other.log()));
            qInfo("%s", qPrintable(m_server.timedLog()));
        }
    }

    // Each day of the month and of the week shows the plans and schedules that run on it, open and
    // finished; the chosen day lists them, and a click opens one in the item window.
    void plansAndSchedulesOnTheirDays()
    {
        QVERIFY(openCalendar());
        QTRY_COMPARE_WITH_TIMEOUT(dayItems("plan").size(), 3, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(dayItems("schedule"), QStringList { "客户拜访" }, kWaitMs);
        QVERIFY(dayItems("plan").contains("版本发布"));
        QVERIFY(dayItems("plan").contains("需求评审"));
        // The finished one comes after the open ones, ticked.
        QCOMPARE(dayItems("plan").last(), QString("✓ 周报"));
        QCOMPARE(EkTest::itemText(calendar(), "calendarDayCounts_" + dayText(0)), QString("计划3 任务1"));
        QVERIFY(!EkTest::itemText(calendar(), "calendarDayEntry_" + dayText(0)).isEmpty());
        EkTest::saveScreenshot(calendar(), "calendarplans-month.png");
        // Tomorrow holds the two open plans of two days; the day after, nothing (the month's six
        // weeks always reach that far).
        QCOMPARE(EkTest::itemText(calendar(), "calendarDayCounts_" + dayText(1)), QString("计划2"));
        QVERIFY(EkTest::windowItem(calendar(), "calendarDayEntry_" + dayText(2)));
        QCOMPARE(EkTest::itemText(calendar(), "calendarDayEntry_" + dayText(2)), QString());

        EkTest::click(calendar(), "calendarWeekMode");
        QStringList week;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                week.clear();
                for (int i = 0; EkTest::windowItem(calendar(), QString("weekEntryText_%1_%2").arg(dayText(0)).arg(i)); ++i)
                    week << EkTest::itemText(calendar(), QString("weekEntryText_%1_%2").arg(dayText(0)).arg(i));
                return week.size() == 4;
            }(),
            kWaitMs);
        QVERIFY2(week.contains("计划：版本发布") && week.contains("✓ 计划：周报") && week.contains("任务：客户拜访"),
            qPrintable(week.join(", ")));
        EkTest::saveScreenshot(calendar(), "calendarplans-week.png");
        EkTest::click(calendar(), "calendarMonthMode");

        // Opened from the finished list: shown, and not to be changed.
        QQuickWindow *item = openDayItem("plan", "✓ 周报", "planShownCaption");
        QVERIFY(item);
        QVERIFY(!EkTest::windowItem(item, "planEditButton")->property("enabled").toBool());
        EkTest::saveScreenshot(item, "calendarplans-finished-plan.png");
        QVERIFY(EkTest::activateWindow(calendar(), kWaitMs));
        item = openDayItem("schedule", "客户拜访", "scheduleShownCaption");
        QVERIFY(item);
        EkTest::saveScreenshot(item, "calendarplans-schedule.png");
        EkTest::click(item, "btnClose");
        QTRY_VERIFY(!EkTest::shownWindow("viewFrame"));
    }

    // A plan shown in the item window and deleted meanwhile on the other device: its change goes to
    // the service, which refuses it; the window says so and nothing is sent again. Opened again,
    // the calendar no longer lists it. A change of a plan the service takes is saved and reaches
    // the calendar.
    void serviceDecidesAChangeAndARefusalIsTold()
    {
        QVERIFY(calendar() && EkTest::activateWindow(calendar(), kWaitMs));
        // The plan's window, its details in (they decide whether it may be edited).
        QSignalSpy details(PlanController::getInstance(), &PlanController::recvDetails);
        QPointer<QQuickWindow> stale = openDayItem("plan", "版本发布", "planShownCaption");
        QVERIFY(stale);
        QVERIFY(QTest::qWaitFor([&] {
            for (const QList<QVariant> &answer : qAsConst(details))
                if (answer.value(0).toMap().value("planid").toInt() == m_running)
                    return true;
            return false;
        }, kWaitMs));
        EK_CALL(m_other, "EkProjectPlan.managePlans",
            { QJsonObject { { "orgid", 1001 }, { "edittype", 2 }, { "planid", m_running } } });
        QVERIFY(m_other.waitForSignal("EkProjectPlan.manageResult", OrgSteps::with({ { "planid", m_running } })));

        const QRegularExpression refused(QString("plan ekid=10001 edit=1 planid=%1 result=1").arg(m_running));
        saveCaption(stale, "发布改期");
        QVERIFY(m_server.waitForLog(refused, 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(stale, "alertText"), QString("保存失败"), kWaitMs);
        // The editor stays with what was typed.
        QCOMPARE(EkTest::itemText(stale, "planTitleField"), QString("发布改期"));
        EkTest::saveScreenshot(stale, "calendarplans-refused.png");
        EkTest::click(stale, "btnClose");
        QTRY_VERIFY(!stale);

        // Opened again, the calendar reads the plans anew: the deleted one is gone from its day.
        EkTest::click(calendar(), "btnClose");
        QTRY_VERIFY(!calendar());
        QVERIFY(openCalendar());
        QTRY_COMPARE_WITH_TIMEOUT(dayItems("plan").size(), 2, kWaitMs);
        QVERIFY(!dayItems("plan").contains("版本发布"));

        QVERIFY(EkTest::activateWindow(calendar(), kWaitMs));
        QQuickWindow *item = openDayItem("plan", "需求评审", "planShownCaption");
        QVERIFY(item);
        saveCaption(item, "需求评审会");
        QVERIFY(m_server.waitForLog(
            QRegularExpression(QString("plan ekid=10001 edit=1 planid=%1 result=0").arg(m_second)), 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(item, "alertText"), QString("保存成功"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(dayItems("plan").contains("需求评审会"), kWaitMs);
        EkTest::saveScreenshot(calendar(), "calendarplans-changed.png");
        QCOMPARE(m_server.countLogLines(refused), 1);
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestCalendarPlans)
#include "tst_calendarplans.moc"

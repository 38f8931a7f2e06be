/*
 * Runs the work board against a server started by the harness, with this process logged in as
 * zhangwei and a second program as wangfang. Plans, schedules, a shared calendar entry, a note and
 * a diary are sent through the controllers, and the board is read after the answers arrive. The
 * cases build on each other: the first creates items and keeps the id of the calendar entry, the
 * second finishes that entry, and the third checks what the first two left behind. They need their
 * declared order and a single calendar day, since the dates are counted from today.
 */
#include "calendarcontroller.h"
#include "testscene.h"
#include "diarycontroller.h"
#include "ektestgui.h"
#include "harness.h"
#include "notecontroller.h"
#include "orgsteps.h"
#include "plancontroller.h"
#include "programsteps.h"
#include "schedulecontroller.h"
#include "workboardcontroller.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

// Seeds the server and is used again for both log-ins, so all three must share this one value.
const QString kPassword = QStringLiteral("board-seed");
// Upper limit of a single wait; a wait ends as soon as its condition holds.
const int kWaitMs = 20000;

// Gives a date counted from today, with -1 for yesterday, joined to a fixed clock time. The time
// needs its seconds, as in "09:00:00", since the text is sent as it stands.
QString onDay(int days, const char *time)
{
    return QDate::currentDate().addDays(days).toString("yyyy-MM-dd ") + QLatin1String(time);
}

// Sends a request and returns the first answer that follows as a map. The spy is connected before
// sending, and the answer must arrive while wait() runs the event loop. After a timeout the map is
// empty, so callers read "result" with -1 as default and never mistake silence for the 0 of
// success.
QVariantMap answered(QObject *controller, const char *signal, const std::function<void()> &send)
{
    QSignalSpy results(controller, signal);
    send();
    if (!results.wait(kWaitMs))
        return {};
    return results.first().first().toMap();
}

// Picks one value per item and keeps the order. An item without the key adds an empty text, so
// positions still match between two fields of the same list.
QStringList field(const QVariantList &items, const char *name)
{
    QStringList values;
    for (const QVariant &item : items)
        values << item.toMap().value(QLatin1String(name)).toString();
    return values;
}

} // namespace

// One day of 张伟's work board (the program, in this process) filled through the stand-in: plans,
// schedules, a calendar entry shared with 王芳 (ekvo-programpeer), a note and a diary.
class TestWorkBoardService : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_wang = nullptr;
    // Set by openItemsInOrder() from the server's answer and needed by
    // sharedEntryDoneMovesOnTheBoard(), which stops at once if it is empty.
    QString m_calendarId;

    static WorkBoardController *board() { return WorkBoardController::getInstance(); }
    // The board takes its day without dashes, unlike the dates that onDay() builds for the
    // requests.
    static QString today() { return QDate::currentDate().toString("yyyyMMdd"); }

    // Creates a plan and succeeds only when the server answers 0 and the plan can also be read
    // locally. The request carries planid 0; the real id comes with the answer.
    static bool createPlan(const QString &caption, const QString &start, const QString &end)
    {
        const QVariantMap plan { { "orgid", "1001" }, { "edittype", 0 }, { "planid", 0 }, { "plantype", 5 },
            { "caption", caption }, { "content", caption }, { "startdate", start }, { "enddate", end },
            { "srclist", "2:zhangwei" }, { "userlist", "zhangwei" }, { "referlist", "" }, { "extra", "" } };
        const QVariantMap result = answered(PlanController::getInstance(), SIGNAL(manageResult(QVariant)),
            [&] { PlanController::getInstance()->managePlans(plan); });
        const int id = result.value("planid").toInt();
        // A refused request returns at once, as the wait for the local copy is only reached after
        // result 0. Without that wait the board could be read before the plan is there.
        return result.value("result", -1).toInt() == 0
            && QTest::qWaitFor([id] { return !PlanController::getInstance()->getOnePlanById(0, id).isEmpty(); }, kWaitMs);
    }

    // Follows the same two steps as createPlan(), with the id under "msgid" in both request and
    // answer.
    static bool createSchedule(const QString &caption, const QString &start, const QString &end)
    {
        const QVariantMap schedule { { "orgid", "1001" }, { "edittype", 0 }, { "msgid", 0 }, { "caption", caption },
            { "content", caption }, { "startdate", start }, { "enddate", end }, { "srclist", "2:zhangwei" },
            { "userlist", "zhangwei" }, { "important", 0 }, { "warn1", 0 }, { "warn2", 0 }, { "warn3", 0 },
            { "extra", "" } };
        const QVariantMap result = answered(ScheduleController::getInstance(), SIGNAL(manageResult(QVariant)),
            [&] { ScheduleController::getInstance()->manageSchedules(schedule); });
        const int id = result.value("msgid").toInt();
        return result.value("result", -1).toInt() == 0
            && QTest::qWaitFor(
                [id] { return !ScheduleController::getInstance()->getScheduleById(0, id).isEmpty(); }, kWaitMs);
    }

private slots:
    // The server has to be up before the peer and this process can log in to it. The controllers
    // are refreshed after the log-in, so that they read for the account now in use.
    void initTestCase()
    {
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        m_wang = ProgramSteps::addProgramPeer(m_harness, EKVO_PROGRAMPEER, "wangfang", kPassword, kWaitMs);
        QVERIFY(m_wang);
        const QVariantMap login = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword, "1001", kWaitMs);
        QCOMPARE(login.value("result", -1).toInt(), 0);
        PlanController::getInstance()->refershModel();
        ScheduleController::getInstance()->refershModel();
        CalendarController::getInstance()->refershModel();
    }

    void cleanupTestCase()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // Open items of every kind, in the board's order of their time texts.
    void openItemsInOrder()
    {
        // The clock times sit close to midnight to give a fixed order at whatever hour the test
        // runs: a start at 00:05 or 00:10 shows as such, and the end at 23:50 ranks above them.
        // What spans the whole of today shows 今日 for a plan and 全天 for the calendar entry.
        QVERIFY(createPlan("跨天计划", onDay(-1, "09:00:00"), onDay(1, "18:00:00")));
        QVERIFY(createPlan("今天的计划", onDay(0, "00:05:00"), onDay(2, "18:00:00")));
        QVERIFY(createSchedule("今晚截止", onDay(-1, "10:00:00"), onDay(0, "23:50:00")));
        QVERIFY(createSchedule("今早开始", onDay(0, "00:10:00"), onDay(1, "10:00:00")));
        const QVariantMap entry = answered(CalendarController::getInstance(), SIGNAL(manageResult(QVariant)), [] {
            CalendarController::getInstance()->manageCalendars(QVariantMap { { "orgid", "1001" }, { "edittype", 0 },
                { "msgid", 0 }, { "content", "共享待办\n第二行" }, { "startdate", onDay(-1, "09:00:00") },
                { "enddate", onDay(1, "23:00:00") }, { "editstatus", 0 }, { "sharetype", 2 },
                { "sharelist", "10002;" }, { "important", 0 }, { "warn", "" }, { "extra", "" } });
        });
        QCOMPARE(entry.value("result", -1).toInt(), 0);
        // The entry's id comes back under "schedule", not under the "msgid" sent with the request.
        m_calendarId = entry.value("schedule").toString();
        QTRY_VERIFY_WITH_TIMEOUT(
            !CalendarController::getInstance()->getOneCalendarById(0, m_calendarId).isEmpty(), kWaitMs);

        const QVariantList open = board()->getUnhandleWorks(today()).value("list").toList();
        QCOMPARE(field(open, "time"), (QStringList { "全天", "今日", "23:50", "00:10", "00:05" }));
        QCOMPARE(field(open, "type"), (QStringList { "calendar", "plan", "schedule", "schedule", "plan" }));
        // The calendar entry was sent with two lines, and only the first is shown as its content.
        QCOMPARE(field(open, "content"), (QStringList { "共享待办", "跨天计划", "今晚截止", "今早开始", "今天的计划" }));
        QCOMPARE(open.first().toMap().value("caption").toString(), QString("日程Todo-待办"));
        QCOMPARE(open.first().toMap().value("msgid").toString(), m_calendarId);
    }

    // 王芳 sees the shared entry pending; 张伟 marks it done and the board moves it.
    void sharedEntryDoneMovesOnTheBoard()
    {
        QVERIFY(!m_calendarId.isEmpty());
        // The peer refreshes its own list and asks for the organisation's entries; the loop below
        // then polls until the shared entry has reached it.
        EK_CALL(*m_wang, "CalendarController.refershModel", {});
        EK_CALL(*m_wang, "CalendarController.getCalendars", { "1001" });
        QVERIFY(EkTest::waitUntil(
            [&] {
                // Reads the entry inside the other process. Only the beginning is compared, as the
                // stored content also holds the second line.
                return m_wang->invoke("CalendarController.getOneCalendarById", { 0, m_calendarId })
                    .result.toObject()
                    .value("content")
                    .toString()
                    .startsWith("共享待办");
            },
            kWaitMs));

        const QVariantMap done = answered(CalendarController::getInstance(), SIGNAL(manageResult(QVariant)),
            [&] { CalendarController::getInstance()->updateStatus(0, m_calendarId); });
        QCOMPARE(done.value("result", -1).toInt(), 0);
        // The entry is now found under 1 where it was found under 0 before; the board is read only
        // after this change has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(
            !CalendarController::getInstance()->getOneCalendarById(1, m_calendarId).isEmpty(), kWaitMs);
        // The suite creates a single calendar entry, so once it is done no calendar item may be
        // left open.
        const QStringList openTypes = field(board()->getUnhandleWorks(today()).value("list").toList(), "type");
        QVERIFY(!openTypes.contains("calendar"));
        const QVariantList handled = board()->getHandledWorks(today()).value("list").toList();
        QVERIFY(field(handled, "caption").contains("日程Todo-完成"));
    }

    // The done list of the day: what was created, finished or written today, latest first.
    void handledItemsOfEveryKind()
    {
        QSignalSpy noteAnswer(NoteController::getInstance(), &NoteController::manageResult);
        QVERIFY(NoteController::getInstance()->addOneNote(QVariantMap { { "edittype", 0 }, { "msgid", 0 },
            { "msgtype", 0 }, { "caption", "会议记录" }, { "content", "要点" }, { "extra", "" } }));
        // Calls the slot directly, so that the case need not wait for a timer before the answer.
        NoteController::getInstance()->slot_timerout();
        QVERIFY(noteAnswer.wait(kWaitMs));
        // The answer is followed by a list merge that rewrites the note's row: read until it shows.
        const auto noteListed = [] {
            // Refreshes on each poll, since one refresh may have read the row before the merge was
            // through.
            NoteController::getInstance()->refershModel();
            return field(board()->getHandledWorks(today()).value("list").toList(), "type").contains("note");
        };
        QTRY_VERIFY_WITH_TIMEOUT(noteListed(), kWaitMs);
        const QVariantMap diary = answered(DiaryController::getInstance(), SIGNAL(manageResult(QVariant)), [] {
            DiaryController::getInstance()->saveDiary(
                QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "diaryid", 0 }, { "msgtype", 0 },
                    { "caption", "今日日报" }, { "content", "完成看板" }, { "userlist", "13800010002" },
                    { "circlelist", "" }, { "extra", "" } },
                QVariantMap { { "dailylogtype", 0 } });
        });
        QCOMPARE(diary.value("result", -1).toInt(), 0);

        const QVariantMap result = board()->getHandledWorks(today());
        const QVariantList handled = result.value("list").toList();
        QCOMPARE(result.value("count").toInt(), handled.size());
        const QStringList types = field(handled, "type");
        for (const char *kind : { "plan", "schedule", "calendar", "note", "diary" })
            QVERIFY2(types.contains(kind), qPrintable(types.join(',')));
        QVERIFY(field(handled, "caption").contains("日程Todo-完成"));
        // Only what started today is created today: one plan and one schedule.
        QCOMPARE(types.count("plan"), 1);
        QCOMPARE(types.count("schedule"), 1);
        const QStringList times = field(handled, "time");
        // Neighbours may be equal, as several items can fall within the same minute. Comparing
        // texts is enough because hh:mm has leading zeros.
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times.at(i - 1) >= times.at(i), qPrintable(times.join(',')));
        // Done items must show a real clock time; 全天 and 今日 belong to open items.
        for (const QString &time : times)
            QVERIFY2(QTime::fromString(time, "hh:mm").isValid(), qPrintable(time));
    }
};

EK_TEST_MAIN(TestWorkBoardService)
#include "tst_workboardservice.moc"

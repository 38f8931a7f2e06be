/*
 * Takes one calendar entry through its life: created and shared, fetched by the colleague, marked
 * done, then checked in the local models, on the work board and at the colleague's side. Requests
 * are asynchronous, so managed() sends one and waits for manageResult, while peerFetch() and
 * fetched() pick the same entry out of what the colleague receives. The tests share one harness,
 * login and store, set up in initTestCase(). The last test counts lines in the server log, because
 * it checks that a request was not sent.
 */
#include "calendarcontroller.h"
#include "testscene.h"
#include "calendarlistmodel.h"
#include "calendartablemodel.h"
#include "ektestgui.h"
#include "harness.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "workboardcontroller.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// The server is started with this password and both accounts log in with it.
const QString kPassword = QStringLiteral("calendar-seed");
// Limit in milliseconds for one wait, not for a whole test.
const int kWaitMs = 20000;

// The date format ends in a space, so "09:00:00" becomes for example "2030-01-03 09:00:00".
QString today(const char *time)
{
    return QDate::currentDate().toString("yyyy-MM-dd ") + QLatin1String(time);
}

// The entry of a fetch answer the peer reported, by its id; empty when it is not in the answer.
QJsonObject fetched(const std::optional<QJsonArray> &args, const QString &schedule)
{
    const QJsonObject answer = OrgSteps::firstObject(args);
    for (const QJsonValue &value : answer.value("calendardata").toObject().value("data").toArray()) {
        if (value.toObject().value("schedule").toString() == schedule)
            return value.toObject();
    }
    // Reading status from this empty object with a default of -1 matches neither 0 nor 1, so a
    // missing entry fails the caller's comparison.
    return {};
}

} // namespace

// The shared calendar of the program (张伟, in this process) against the stand-in, with a test
// peer (王芳) as the colleague an entry is shared with.
class TestCalendarService : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    static CalendarController *calendar() { return CalendarController::getInstance(); }

    // wait() counts emissions made after it starts, so send must be a request whose result arrives
    // through the event loop. On a timeout the map is empty and callers read the result as -1
    // instead of the 0 they expect.
    static QVariantMap managed(std::function<void()> send)
    {
        QSignalSpy results(calendar(), &CalendarController::manageResult);
        send();
        if (!results.wait(kWaitMs))
            return {};
        return results.first().first().toMap();
    }

    std::optional<QJsonArray> peerFetch()
    {
        PeerProcess &wang = m_harness.peer(0);
        if (!OrgSteps::callFails(wang, "EkEnterprise.getCalendars", { QJsonObject { { "orgid", "1001" } } }).isEmpty())
            return std::nullopt;
        return wang.waitForSignal("EkEnterprise.recvCalendars", {}, kWaitMs);
    }

    // The space after the id keeps longer ids such as 100012 out of the count.
    static int ownManageRequests(const DevServerProcess &server)
    {
        return server.countLogLines(QRegularExpression("^calendar sub=56 ekid=10001 "));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }, Harness::realTimings()), qPrintable(m_harness.errorText()));
        QCOMPARE(OrgSteps::logIn(m_harness.peer(0), "wangfang", kPassword).value("result").toInt(-1), 0);
        const QVariantMap login = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword, "1001", kWaitMs);
        QCOMPARE(login.value("result", -1).toInt(), 0);
        calendar()->refershModel();
    }

    void cleanupTestCase()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // Created with a fresh id and shared with a colleague, marked done, seen done on both sides.
    void sharedEntryIsDone()
    {
        QSignalSpy refreshed(calendar(), &CalendarController::refreshOwnCals);
        const QVariantMap created = managed([] {
            calendar()->manageCalendars(QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "msgid", 0 },
                { "content", "季度评审\n- [ ] 议程" }, { "startdate", today("09:00:00") },
                { "enddate", today("23:00:00") }, { "editstatus", 0 }, { "sharetype", 2 }, { "sharelist", "10002;" },
                { "important", 1 }, { "warn", "0;2;" }, { "extra", "" } });
        });
        QCOMPARE(created.value("result", -1).toInt(), 0);
        const QString id = created.value("schedule").toString();
        // QUuid prints lower case with braces, so the round trip accepts just that form. Text it
        // cannot parse becomes the null id, and the second check refuses the null id itself.
        QVERIFY2(QUuid(id).toString() == id && !QUuid(id).isNull(), qPrintable(id));
        QVERIFY(refreshed.wait(kWaitMs));
        QCOMPARE(calendar()->getOneCalendarById(0, id).value("content").toString(), QString("季度评审\n- [ ] 议程"));
        // The share list was sent with a closing semicolon, which must not produce an empty second
        // user.
        QCOMPARE(calendar()->getUserList(), QStringList { "10002" });

        // The colleague hears of it and fetches it, still pending.
        QVERIFY(m_harness.peer(0).waitForSignal("EkEnterprise.recvPushSystemNotifications", [](const QJsonArray &args) {
            // The default of -1 keeps a notification without a type from passing as type 0.
            return args.at(0).toObject().value("datajson").toObject().value("type").toInt(-1) == 0;
        }));
        QCOMPARE(fetched(peerFetch(), id).value("status").toInt(-1), 0);

        // The board takes the day without dashes. The entry runs from 09:00 to 23:00 today, so it
        // belongs to this day's list.
        const QString date = QDate::currentDate().toString("yyyyMMdd");
        const QVariantList open = WorkBoardController::getInstance()->getUnhandleWorks(date).value("list").toList();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().toMap().value("caption").toString(), QString("日程Todo-待办"));

        // Done: a record line under the text, moved to the done list after the next fetch.
        const QVariantMap done = managed([&] { calendar()->updateStatus(0, id); });
        QCOMPARE(done.value("result", -1).toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!calendar()->getOneCalendarById(1, id).isEmpty(), kWaitMs);
        QCOMPARE(calendar()->pendingModel()->rowCount(), 0);
        const QString content = calendar()->getOneCalendarById(1, id).value("content").toString();
        // The agenda box stays unticked and the record becomes the last line, for example
        // "-[*]01-03 14:05 张伟 确定完成". The digits are matched by shape because the time is that of
        // the run.
        QVERIFY2(QRegularExpression("^季度评审\n- \\[ \\] 议程\n-\\[\\*\\]\\d\\d-\\d\\d \\d\\d:\\d\\d 张伟 确定完成$")
                     .match(content)
                     .hasMatch(),
            qPrintable(content));
        const QVariantList handled = WorkBoardController::getInstance()->getHandledWorks(date).value("list").toList();
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first().toMap().value("caption").toString(), QString("日程Todo-完成"));
        QCOMPARE(handled.first().toMap().value("msgid").toString(), id);
        QVERIFY(WorkBoardController::getInstance()->getUnhandleWorks(date).value("list").toList().isEmpty());
        const QJsonObject seen = fetched(peerFetch(), id);
        QCOMPARE(seen.value("status").toInt(-1), 1);
        QVERIFY(seen.value("content").toString().endsWith(" 确定完成"));
    }

    // Marking an entry that is not stored sends nothing; the next fetch is answered after it.
    void unknownEntryIsNotSent()
    {
        // The log keeps growing and may already hold requests of the test before, so the count is
        // compared with this baseline and not with zero.
        const int before = ownManageRequests(m_harness.server());
        calendar()->updateStatus(0, "{00000000-0000-0000-0000-000000000000}");
        QSignalSpy refreshed(calendar(), &CalendarController::refreshOwnCals);
        calendar()->getCalendars("1001");
        QVERIFY(refreshed.wait(kWaitMs));
        QCOMPARE(ownManageRequests(m_harness.server()), before);
    }
};

EK_TEST_MAIN(TestCalendarService)
#include "tst_calendarservice.moc"

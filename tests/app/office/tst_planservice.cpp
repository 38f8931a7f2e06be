#include "cdatabase.h"
#include "testscene.h"
#include "datamanager.h"
#include "ekutils.h"
#include "ektestgui.h"
#include "harness.h"
#include "orgsteps.h"
#include "plancontroller.h"
#include "planlistmodel.h"
#include "plantablemodel.h"
#include "programsteps.h"
#include "schedulecontroller.h"
#include "schedulelistmodel.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// Given to the server as the seed password and used again for both logins, so the three uses have
// to stay the same.
const QString kPassword = QStringLiteral("plan-seed");
const int kWaitMs = 20000;

// Local time shifted by whole days, as the text form the controllers are given; negative values
// lie in the past. With -1 and 1 as start and end, an entry spans the present moment.
QString inDays(int days)
{
    return QDateTime::currentDateTime().addDays(days).toString("yyyy-MM-dd hh:mm:ss");
}

// The cursor ("after=") of every list request of a kind the stand-in logged, in order.
QList<double> cursors(const DevServerProcess &server, const QString &kind)
{
    // The pattern is tied to ekid 10001, the user of this process, so list requests made by the
    // peer are left out. The kind goes into the expression unescaped and must be plain text such
    // as "plan". The list is empty when nothing matched, so callers make sure a request was logged
    // before they take first() or last().
    QList<double> found;
    const QRegularExpression line(kind + " list ekid=10001 .*after=(\\S+)");
    for (const QString &text : server.logLines()) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            found << match.captured(1).toDouble();
    }
    return found;
}

} // namespace

// Plans and schedules of the program (张伟, in this process) against the stand-in, with a test
// peer (王芳) as the colleague they are given to.
class TestPlanService : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    static PlanController *plans() { return PlanController::getInstance(); }
    static ScheduleController *schedules() { return ScheduleController::getInstance(); }

    // Sends one edit and returns the first argument of the first result signal, or an empty map
    // when none comes within kWaitMs. The signal is passed as a SIGNAL() string so that one helper
    // serves both controllers.
    static QVariantMap managed(QObject *controller, const char *signal, std::function<void()> send)
    {
        // The spy has to exist before send() runs, otherwise an early answer would not be
        // recorded. wait() runs the event loop, which lets the answer arrive.
        QSignalSpy results(controller, signal);
        send();
        if (!results.wait(kWaitMs))
            return {};
        return results.first().first().toMap();
    }

    // Fields of a plan edit: type 0 creates (with planid 0), 1 changes and 2 deletes. The default
    // dates run from yesterday to tomorrow, so the plan covers today, which the handling entries
    // in planRoundTrip depend on. The peer's user stands first in userlist, and that test checks
    // the first name.
    static QVariantMap planEdit(int editType, int planid, const QString &caption, const QString &end = inDays(1))
    {
        return { { "orgid", "1001" }, { "edittype", editType }, { "planid", planid }, { "plantype", 5 },
            { "caption", caption }, { "content", caption + "的内容" }, { "startdate", inDays(-1) }, { "enddate", end },
            { "srclist", "2:zhangwei" }, { "userlist", "wangfang;zhangwei" }, { "referlist", "lina" }, { "extra", "" } };
    }

    // Same edit types as planEdit, with msgid in place of planid. The peer's user is in userlist,
    // so the notice of a new schedule reaches the peer.
    static QVariantMap scheduleEdit(int editType, int msgid, const QString &caption)
    {
        return { { "orgid", "1001" }, { "edittype", editType }, { "msgid", msgid }, { "caption", caption },
            { "content", caption + "的内容" }, { "startdate", inDays(-1) }, { "enddate", inDays(1) },
            { "srclist", "2:zhangwei" }, { "userlist", "wangfang" }, { "important", 1 }, { "warn1", 0 },
            { "warn2", 0 }, { "warn3", 1 }, { "extra", "" } };
    }

    // A plan created through the controller, listed back; its id.
    int createPlan(const QString &caption, const QString &end = inDays(1))
    {
        const QVariantMap result = managed(plans(), SIGNAL(manageResult(QVariant)),
            [&] { plans()->managePlans(planEdit(0, 0, caption, end)); });
        // The result is tested first, so a refused creation returns -1 at once instead of waiting
        // for a row that will not come. On success the id is handed out only after the model holds
        // the row, and callers can read it straight away.
        const int id = result.value("planid").toInt();
        if (result.value("result").toInt() != 0
            || !QTest::qWaitFor([id] { return !plans()->getOnePlanById(0, id).isEmpty(); }, kWaitMs))
            return -1;
        return id;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }, Harness::realTimings()), qPrintable(m_harness.errorText()));
        // The default of -1 keeps a missing result from reading as 0, which is the value for
        // success.
        QCOMPARE(OrgSteps::logIn(m_harness.peer(0), "wangfang", kPassword).value("result").toInt(-1), 0);
        const QVariantMap login = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword, "1001", kWaitMs);
        // An empty map would give 0 for "result" as well, so emptiness is checked before the
        // value.
        QVERIFY(!login.isEmpty());
        QCOMPARE(login.value("result").toInt(), 0);
        // Loads the models for the user who has just logged in and waits until no merge is
        // running, so that the tests start from a settled list.
        plans()->refershModel();
        QTRY_COMPARE(plans()->runningMerges(), 0);
    }

    void cleanupTestCase()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // Created, listed, fetched again from its cursor, changed only by the creator before its end,
    // deleted; the colleagues it names hear of each step.
    void planRoundTrip()
    {
        const int id = createPlan("季度目标");
        QVERIFY(id > 0);
        // Holds only while no other test has created a plan, so this test has to stay ahead of the
        // others that do.
        QCOMPARE(plans()->planmodel()->rowCount(), 1);
        const QVariantMap row = plans()->getOnePlanById(0, id);
        QCOMPARE(row.value("caption").toString(), QString("季度目标"));
        QCOMPARE(row.value("userlist").toList().first().toMap().value("name").toString(), QString("王芳"));
        QCOMPARE(row.value("referlist").toList().first().toMap().value("name").toString(), QString("李娜"));
        const auto notice = m_harness.peer(0).waitForSignal("EkEnterprise.recvPushSystemNotifications");
        QVERIFY(notice);
        const QJsonObject data = OrgSteps::firstObject(notice).value("datajson").toObject();
        QCOMPARE(data.value("type").toInt(), 1);
        const QJsonObject entry = data.value("data").toArray().first().toObject();
        QCOMPARE(entry.value("projectid").toInt(), id);
        QCOMPARE(entry.value("usertype").toInt(), 0);
        QCOMPARE(entry.value("sname").toString(), QString("季度目标"));
        QCOMPARE(entry.value("createekid").toInt(), 10001);

        // The next request starts from the row's change date.
        const double stored = ownLastDate();
        // Nothing has changed since the stored row, so a request that carries its change date must
        // come back with count=0. A cursor that stayed at 0 would fetch the plan again.
        QSignalSpy listed(plans(), &PlanController::refreshOwnPlans);
        plans()->getPlans("1001");
        QVERIFY(listed.wait(kWaitMs));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("plan list ekid=10001 sub=1 count=0"), 1, kWaitMs));
        // The first request was made with nothing stored and so starts at 0; the latest must carry
        // the date read from the table before the call. QCOMPARE allows doubles a tiny relative
        // difference, which absorbs rounding in the logged text.
        QCOMPARE(cursors(m_harness.server(), "plan").first(), 0.0);
        QCOMPARE(cursors(m_harness.server(), "plan").last(), stored);

        // Handling entries of the day, one request per own plan that runs on it.
        const int second = createPlan("第二个计划");
        // Both plans run today, so asking for the day's details must give two answers, although an
        // entry is written for the first plan only.
        QSignalSpy referred(plans(), &PlanController::referResult);
        plans()->referPlan(QVariantMap { { "orgid", 1001 }, { "planid", id }, { "userid", "zhangwei" },
            { "refer", "完成一半" }, { "completionrate", 50 }, { "isstatus", 0 }, { "isdiary", 0 }, { "extra", "" } });
        QVERIFY(referred.wait(kWaitMs));
        QCOMPARE(referred.first().first().toMap().value("result").toInt(), 0);
        QSignalSpy details(plans(), &PlanController::recvDetails);
        plans()->referAllDetails(QDate::currentDate().toString("yyyyMMdd"));
        QTRY_COMPARE_WITH_TIMEOUT(details.size(), 2, kWaitMs);
        // The details are counted with SQL below, so the merges have to finish first.
        QTRY_COMPARE(plans()->runningMerges(), 0);
        QCOMPARE(ProgramSteps::count("select count(*) from workinformation where type = 0 and msgid = ? and refer = ?",
                     { QString::number(id), "完成一半" }),
            1);
        // The second plan was asked for too but has no entry, so no row may be stored under its
        // id.
        QCOMPARE(ProgramSteps::count("select count(*) from workinformation where msgid = ?", { QString::number(second) }), 0);

        // Deleted by its creator: gone from the list.
        QCOMPARE(managed(plans(), SIGNAL(manageResult(QVariant)), [&] { plans()->managePlans(planEdit(2, second, "")); })
                     .value("result")
                     .toInt(),
            0);
        // The answer to the deletion can come before the list is updated, hence the wait. The
        // first plan must survive, which leaves one row.
        QTRY_VERIFY_WITH_TIMEOUT(plans()->getOnePlanById(0, second).isEmpty(), kWaitMs);
        QCOMPARE(plans()->planmodel()->rowCount(), 1);
    }

    void expiredPlanIsNotChanged()
    {
        // The plan ends yesterday, yet creating it is accepted; only the later change is refused.
        const int id = createPlan("过期的计划", inDays(-1) );
        QVERIFY(id > 0);
        // This edit carries the default end of tomorrow, so the refusal with 2 shows that the end
        // already stored decides, not the one being sent. The row here is expected to have
        // editstatus 5.
        const QVariantMap result
            = managed(plans(), SIGNAL(manageResult(QVariant)), [&] { plans()->managePlans(planEdit(1, id, "改")); });
        QCOMPARE(result.value("result").toInt(), 2);
        QCOMPARE(plans()->getOnePlanById(0, id).value("editstatus").toInt(), 5);
    }

    void scheduleRoundTrip()
    {
        const QVariantMap created = managed(schedules(), SIGNAL(manageResult(QVariant)),
            [&] { schedules()->manageSchedules(scheduleEdit(0, 0, "周会")); });
        QCOMPARE(created.value("result").toInt(), 0);
        const int id = created.value("msgid").toInt();
        QTRY_VERIFY_WITH_TIMEOUT(!schedules()->getScheduleById(0, id).isEmpty(), kWaitMs);
        QCOMPARE(schedules()->schemodel()->rowCount(), 1);
        QCOMPARE(schedules()->getScheduleById(0, id).value("caption").toString(), QString("周会"));
        // Plans created earlier also sent notices to this peer, with type 1, so the filter waits
        // for one of type 2.
        const auto notice = m_harness.peer(0).waitForSignal("EkEnterprise.recvPushSystemNotifications",
            [](const QJsonArray &args) { return args.at(0).toObject().value("datajson").toObject().value("type").toInt() == 2; });
        QVERIFY(notice);
        const QJsonObject entry
            = OrgSteps::firstObject(notice).value("datajson").toObject().value("data").toArray().first().toObject();
        QCOMPARE(entry.value("jobid").toInt(), id);
        QCOMPARE(entry.value("sname").toString(), QString("周会"));

        const QVariantMap stored = schedules()->getScheduleById(0, id);
        QSignalSpy refreshed(schedules(), &ScheduleController::refreshOwnSches);
        schedules()->getSchedules("1001");
        QVERIFY(refreshed.wait(kWaitMs));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("schedule list ekid=10001 count=0"), 1, kWaitMs));
        // A cursor above 0 shows that the stored schedule moved it on; the next check ties it to
        // the exact change date in the table.
        QVERIFY(cursors(m_harness.server(), "schedule").last() > 0.0);
        QCOMPARE(cursors(m_harness.server(), "schedule").last(), scheduleLastDate());

        QCOMPARE(managed(schedules(), SIGNAL(manageResult(QVariant)),
                     [&] { schedules()->manageSchedules(scheduleEdit(2, id, "")); })
                     .value("result")
                     .toInt(),
            0);
        QTRY_COMPARE_WITH_TIMEOUT(schedules()->schemodel()->rowCount(), 0, kWaitMs);
        QVERIFY(!stored.isEmpty());
    }

    // The service decides who changes a plan or a schedule, whatever the table holds here: a
    // colleague's, which lists the user as executor, is refused by it; the user's own that is not
    // stored here any more is changed, and comes back with the next list.
    void serviceDecidesWhoChanges()
    {
        PeerProcess &wang = m_harness.peer(0);
        // The peer's calls take dates as numbers, whereas the controllers in this process are
        // given text.
        const double now = EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime::currentDateTime());
        EK_CALL(wang, "EkProjectPlan.managePlans",
            { QJsonObject { { "orgid", 1001 }, { "edittype", 0 }, { "planid", 0 }, { "plantype", 5 },
                { "caption", "王芳的计划" }, { "content", "一起做" }, { "startdate", now - 1 }, { "enddate", now + 1 },
                { "srclist", "2:wangfang" }, { "userlist", "wangfang;zhangwei" }, { "referlist", "" }, { "extra", "" } } });
        const int theirs = OrgSteps::firstObject(wang.waitForSignal("EkProjectPlan.manageResult")).value("planid").toInt();
        QVERIFY(theirs > 0);
        EK_CALL(wang, "EkSchedule.manageSchedules",
            { QJsonObject { { "orgid", 1001 }, { "edittype", 0 }, { "msgid", 0 }, { "caption", "王芳的日程" },
                { "content", "一起开会" }, { "startdate", now - 1 }, { "enddate", now + 1 }, { "srclist", "2:wangfang" },
                { "userlist", "zhangwei" }, { "important", 0 }, { "warn1", 0 }, { "warn2", 0 }, { "warn3", 0 },
                { "extra", "" } } });
        const int theirSchedule
            = OrgSteps::firstObject(wang.waitForSignal("EkSchedule.manageResult")).value("msgid").toInt();
        QVERIFY(theirSchedule > 0);
        // The colleague's entries are fetched and waited for first, so the refusals below happen
        // while both rows are present in the local tables.
        plans()->getPlans("1001");
        schedules()->getSchedules("1001");
        QTRY_VERIFY_WITH_TIMEOUT(!plans()->getOnePlanById(0, theirs).isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!schedules()->getScheduleById(0, theirSchedule).isEmpty(), kWaitMs);

        // Tries a change, then a deletion. As the change is refused, the entry is still there for
        // the deletion to be refused as well.
        for (int editType : { 1, 2 }) {
            QCOMPARE(managed(plans(), SIGNAL(manageResult(QVariant)),
                         [&] { plans()->managePlans(planEdit(editType, theirs, "改别人的")); })
                         .value("result")
                         .toInt(),
                1);
            // The log line proves that the request reached the service and was refused there, not
            // stopped in this process. For planid 7 and a change, it looks for "plan ekid=10001
            // edit=1 planid=7 result=1".
            QVERIFY(m_harness.server().waitForLog(
                QRegularExpression(QString("plan ekid=10001 edit=%1 planid=%2 result=1").arg(editType).arg(theirs))));
            QCOMPARE(managed(schedules(), SIGNAL(manageResult(QVariant)),
                         [&] { schedules()->manageSchedules(scheduleEdit(editType, theirSchedule, "改别人的")); })
                         .value("result")
                         .toInt(),
                1);
            QVERIFY(m_harness.server().waitForLog(QRegularExpression(
                QString("schedule ekid=10001 edit=%1 msgid=%2 result=1").arg(editType).arg(theirSchedule))));
        }
        // The refused edits carried another caption, so the old one shows that nothing of them was
        // applied here.
        QCOMPARE(plans()->getOnePlanById(0, theirs).value("caption").toString(), QString("王芳的计划"));

        const int own = createPlan("这里没有存的计划");
        QVERIFY(own > 0);
        // Removes the row behind the controller's back. The model still holds the plan until
        // refershModel() reloads it, so the deletion has to come first and the check has to wait.
        QSqlQuery forget(CDatabase::getInstance()->connection());
        QVERIFY(forget.prepare("delete from plan where planid = ?"));
        forget.addBindValue(own);
        QVERIFY(forget.exec());
        plans()->refershModel();
        QTRY_VERIFY(plans()->getOnePlanById(0, own).isEmpty());
        // The plan ends tomorrow, so the refusal for expired plans does not apply, and the missing
        // local row must not prevent the change. The new caption can only have come back from the
        // service.
        QCOMPARE(managed(plans(), SIGNAL(manageResult(QVariant)),
                     [&] { plans()->managePlans(planEdit(1, own, "服务端改了")); })
                     .value("result")
                     .toInt(),
            0);
        QTRY_COMPARE_WITH_TIMEOUT(plans()->getOnePlanById(0, own).value("caption").toString(), QString("服务端改了"), kWaitMs);
    }

private:
    // The change date that the next plan request is expected to send as its cursor. The model
    // registered under "plan" must be a PlanTableModel, because the cast gives null for any other
    // type.
    static double ownLastDate()
    {
        auto *table = qobject_cast<PlanTableModel *>(CDatabase::getInstance()->getModel("plan"));
        return table->getLastDate("1001", 1);
    }

    // Reads the first row without a filter or an order, so it is meaningful only while a single
    // schedule is stored, as in scheduleRoundTrip. With no row it returns -1, which cannot equal a
    // cursor already checked to be above 0.
    static double scheduleLastDate()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select lastdate from schedule");
        return query.next() ? query.value(0).toDouble() : -1.0;
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included at
// the end for the meta-object code to be built.
EK_TEST_MAIN(TestPlanService)
#include "tst_planservice.moc"

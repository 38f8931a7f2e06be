/*
 * Feeds hand-built plan and schedule lists to the controllers and checks what ends up in the
 * tables, the list models and the records the controllers return. The usual path is that a helper
 * builds an entry map, a merge helper passes it to a receiving slot and runs the event loop until
 * the controller announces a refresh, and the result is then read by SQL, by model role or by
 * look-up. Controllers and database are singletons that outlive a single test, so the tables are
 * emptied and the default account is logged in again before each one. The date range tests use
 * none of this and work from a given "today".
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "experiencecontroller.h"
#include "ekutils.h"
#include "functiontest.h"
#include "officedateranges.h"
#include "plancontroller.h"
#include "planlistmodel.h"
#include "plantablemodel.h"
#include "schedulecontroller.h"
#include "schedulelistmodel.h"
#include "scheduletablemodel.h"
#include "workinfotablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

using EKSDK_NAMESPACE::EkUtils;

// Plans, schedules and their handling entries over a temporary database, without a service:
// lists are handed to the controllers' slots as the facades would.
class TestPlans : public QObject
{
    Q_OBJECT

private:
    static PlanController *plans() { return PlanController::getInstance(); }
    static ScheduleController *schedules() { return ScheduleController::getInstance(); }
    static PlanTableModel *planTable() { return FunctionTest::table<PlanTableModel>("plan"); }

    // Turns a readable local time into the day number that entries carry in their date fields, so
    // expectations can be written as dates. The text must match the format exactly, seconds
    // included.
    static double day(const QString &text)
    {
        return EkUtils::datetimeToDouble(QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss"));
    }

    // Builds a complete plan entry that a test alters through more. The change date grows with the
    // id (plan 1 has 45001, plan 2 has 45002), so in a list sorted by newest change the higher id
    // comes first unless lastdate is overridden. Tests that read row 0 depend on this.
    static QVariantMap plan(int planid, const QString &caption, const QVariantMap &more = {})
    {
        QVariantMap entry { { "edittype", 0 }, { "planid", planid }, { "plantype", 0 }, { "createekid", 10001u },
            { "caption", caption }, { "content", caption + " text" }, { "startdate", day("2030-01-01 00:00:00") },
            { "enddate", day("2030-01-05 23:59:59") }, { "srclist", "" }, { "userlist", "wangfang" },
            { "referlist", "" }, { "completionrate", 0 }, { "editstatus", 0 }, { "createdate", 45000.0 },
            { "lastdate", 45000.0 + planid }, { "referstatus", 0 }, { "extra", "" } };
        // insert() replaces the default under the same key. An override of QVariant() therefore
        // leaves the key present with an invalid value, which is not the same as a missing key; a
        // test that needs the key gone has to remove it itself.
        for (auto it = more.begin(); it != more.end(); ++it)
            entry.insert(it.key(), it.value());
        return entry;
    }

    // Schedule counterpart of plan(), with msgid as the id and the same growing change date, 45000
    // plus the id. The default period matches the plan's, which lets days() expect the same counts
    // from both.
    static QVariantMap schedule(int msgid, const QString &caption, const QVariantMap &more = {})
    {
        QVariantMap entry { { "edittype", 0 }, { "msgid", msgid }, { "createekid", 10001u }, { "caption", caption },
            { "content", caption + " text" }, { "startdate", day("2030-01-01 00:00:00") },
            { "enddate", day("2030-01-05 23:59:59") }, { "srclist", "" }, { "userlist", "wangfang" },
            { "editstatus", 0 }, { "createdate", 45000.0 }, { "lastdate", 45000.0 + msgid }, { "important", 0 },
            { "warn1", 0 }, { "warn2", 0 }, { "warn3", 1 }, { "extra", "" } };
        for (auto it = more.begin(); it != more.end(); ++it)
            entry.insert(it.key(), it.value());
        return entry;
    }

    // Hands over a list of the account's own plans and returns once the controller has refreshed,
    // so the caller can read tables and models straight away. A failed QVERIFY leaves only this
    // helper: the test is marked as failed, but the calling function carries on.
    static void mergeOwn(const QVariantList &list, int orgid = 1001)
    {
        // The spy's wait() counts only signals that arrive while it waits. Passing here thus also
        // requires the refresh to come through the event loop after the slot has returned.
        QSignalSpy refreshed(plans(), &PlanController::refreshOwnPlans);
        plans()->slot_onRecvPlans(QVariantMap { { "orgid", orgid }, { "planlist", list } });
        QVERIFY(refreshed.wait(5000));
    }

    // Hands over colleagues' plans, which are stored with datasrc 2 where own plans get 1. The
    // controller announces them with the same refreshOwnPlans signal, hence the same spy as in
    // mergeOwn().
    static void mergeOther(const QVariantList &list)
    {
        QSignalSpy refreshed(plans(), &PlanController::refreshOwnPlans);
        plans()->slot_onRecvOtherPlans(QVariantMap { { "orgid", 1001 }, { "planlist", list } });
        QVERIFY(refreshed.wait(5000));
    }

    static void mergeSchedules(const QVariantList &list, int orgid = 1001)
    {
        QSignalSpy refreshed(schedules(), &ScheduleController::refreshOwnSches);
        schedules()->slot_onRecvSchedules(QVariantMap { { "orgid", orgid }, { "schelist", list } });
        QVERIFY(refreshed.wait(5000));
    }

    // Returns one string per row with the column values joined by '|', so a whole result can be
    // compared in one step. Null is written as NULL to keep it apart from an empty string or a
    // zero: a row of "new" and null reads "new|NULL".
    static QStringList stored(const QString &sql)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec(sql);
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.value(i).isNull() ? QString("NULL") : query.value(i).toString());
            rows << values.join('|');
        }
        return rows;
    }

    // Adds a colleague to the address data of account 10001 in organisation 1001. Both are fixed,
    // so these rows belong to the account and organisation that init() logs in.
    static void addEmployee(const QString &userid, const QString &ekid, const QString &name, const QString &phone)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) values('10001', "
                      "'1001', '1', ?, 0, ?, ?, ?)");
        query.addBindValue(userid);
        query.addBindValue(ekid);
        query.addBindValue(name);
        query.addBindValue(phone);
        QVERIFY(query.exec());
    }

    // Reads a value by role name, as a view would, through a reverse search of roleNames(). Rows
    // outside the model are allowed and are used on purpose to check what data() returns for an
    // invalid index.
    static QVariant role(QAbstractItemModel *model, int row, const char *name)
    {
        return model->data(model->index(row, 0), model->roleNames().key(name));
    }

private slots:
    void initTestCase()
    {
        CDatabase::getInstance();
        plans();
        schedules();
    }

    // Qt Test calls this before each test function and again for each data row, so no row sees
    // entries merged by the one before. The login is repeated because a test may have switched to
    // another account. Account 10001 is zhangwei here, which the executor checks rely on.
    void init()
    {
        FunctionTest::clearTables({ "plan", "schedule", "workinformation", "emp" });
        FunctionTest::logInAs(10001, "1001");
        addEmployee("zhangwei", "10001", "张伟", "13800010001");
        addEmployee("wangfang", "10002", "王芳", "13800010002");
    }

    // Edit type 2 alone removes a plan. 0, 1, an unknown number and no edit type at all store the
    // entry. The last case is an invalid QVariant, which the test turns into a missing key.
    void planMerge_data()
    {
        QTest::addColumn<QVariant>("editType");
        QTest::addColumn<bool>("kept");
        QTest::newRow("new") << QVariant(0) << true;
        QTest::newRow("changed") << QVariant(1) << true;
        QTest::newRow("unknown edit type") << QVariant(7) << true;
        QTest::newRow("no edit type") << QVariant() << true;
        QTest::newRow("deleted") << QVariant(2) << false;
    }

    // A merge replaces the row of its source whole, or removes it from that source only.
    void planMerge()
    {
        QFETCH(QVariant, editType);
        QFETCH(bool, kept);
        // The same plan id is stored under both sources, so a merge or deletion that ignored
        // datasrc would show up in the colleagues' row checked further down.
        mergeOwn({ plan(7, "old") });
        mergeOther({ plan(7, "old") });
        const QStringList before = stored("select id from plan where datasrc = 1");
        QVariantMap change = plan(7, "new", { { "referstatus", QVariant() } });
        // The first merge stored referstatus as 0. Leaving the key out of the second must yield
        // NULL; a merge that only updated the columns it was given would keep the 0.
        change.remove("referstatus");
        if (editType.isValid())
            change.insert("edittype", editType);
        else
            change.remove("edittype");
        mergeOwn({ change });
        QCOMPARE(stored("select caption, referstatus from plan where datasrc = 1"),
            kept ? QStringList { "new|NULL" } : QStringList());
        // A new row id shows that the old row was deleted and another inserted. An id read before
        // a merge therefore no longer identifies the plan afterwards, while planid does.
        if (kept)
            QVERIFY(stored("select id from plan where datasrc = 1") != before);
        QCOMPARE(stored("select caption from plan where datasrc = 2"), QStringList { "old" });
        QCOMPARE(plans()->planmodel()->rowCount(), kept ? 1 : 0);
        QCOMPARE(plans()->otherplanmodel()->rowCount(), 1);
    }

    // Reuses id 3 across accounts and organisations, so each deletion has a near match it must
    // leave alone. Account 10002 deletes plan 3 in organisation 1002, where only 10001 has one;
    // 10001 then deletes schedule 3 in 1001, while its own is in 1002. One plan and two schedules
    // must remain.
    void mergesKeepToTheirAccountAndOrganisation()
    {
        // A deletion of a plan never stored stores nothing.
        mergeOwn({ plan(3, "gone", { { "edittype", 2 } }) });
        QCOMPARE(FunctionTest::count("plan"), 0);
        mergeOwn({ plan(3, "here") }, 1002);
        mergeSchedules({ schedule(3, "here") }, 1002);
        FunctionTest::logInAs(10002, "1001");
        mergeOwn({ plan(3, "gone", { { "edittype", 2 } }) }, 1002);
        mergeSchedules({ schedule(3, "other account") }, 1002);
        FunctionTest::logInAs(10001, "1001");
        mergeSchedules({ schedule(3, "gone", { { "edittype", 2 } }) });
        QCOMPARE(stored("select caption from plan"), QStringList { "here" });
        QCOMPARE(stored("select loginekid, caption from schedule order by loginekid"),
            QStringList({ "10001|here", "10002|other account" }));
    }

    // getLastDate() yields the newest change date stored for one organisation and, for plans, one
    // source, and 0 when there is none. Sources must not mix: the colleague's plan 9 gives 45009
    // for source 2 while source 1 stays at 45001.
    void cursorsPerSource()
    {
        QCOMPARE(planTable()->getLastDate("1001", 1), 0.0);
        // Plan 2 is stored without a change date and must neither raise the result nor turn it
        // into null, so plan 1's 45001 stands. Schedules 4 and 5 repeat the case and give 45004.
        mergeOwn({ plan(1, "a"), plan(2, "b", { { "lastdate", QVariant() } }) });
        mergeOther({ plan(9, "c") });
        QCOMPARE(planTable()->getLastDate("1001", 1), 45001.0);
        QCOMPARE(planTable()->getLastDate("1001", 2), 45009.0);
        QCOMPARE(planTable()->getLastDate("1002", 1), 0.0);
        mergeSchedules({ schedule(4, "s"), schedule(5, "t", { { "lastdate", QVariant() } }) });
        QCOMPARE(FunctionTest::table<ScheduleTableModel>("schedule")->getLastDate("1001"), 45004.0);
    }

    // A source list holds type:id pieces separated by semicolons; the expected strings read
    // srctype|srcid|srcname|ekid. Type 2 is looked up as a colleague, and types 0 and 9 as a plan.
    // A piece without a colon, such as x, is dropped, and anything after a second colon is
    // ignored. If nothing is found the id serves as the name, so 0:8 becomes "0|8|8|".
    void sources_data()
    {
        QTest::addColumn<QString>("srclist");
        QTest::addColumn<QStringList>("decoded");
        QTest::newRow("colleague, plan, junk") << "2:wangfang;0:7;x"
                                               << QStringList { "2|wangfang|王芳|10002", "0|7|stored plan|" };
        QTest::newRow("extra pieces") << "0:7:9" << QStringList { "0|7|stored plan|" };
        QTest::newRow("missing plan") << "0:8" << QStringList { "0|8|8|" };
        QTest::newRow("unknown colleague") << "2:nobody" << QStringList { "2|nobody|nobody|" };
        QTest::newRow("unknown source type") << "9:7" << QStringList { "9|7|stored plan|" };
        QTest::newRow("empty") << "" << QStringList();
    }

    void sources()
    {
        QFETCH(QString, srclist);
        QFETCH(QStringList, decoded);
        // Plan 7 gets the older change date 44000 so that plan 1, at 45001, stays in row 0, which
        // is the row read below. With its default of 45007, plan 7 would come first.
        mergeOwn({ plan(7, "stored plan", { { "lastdate", 44000.0 } }), plan(1, "with sources", { { "srclist", srclist } }) });
        mergeSchedules({ schedule(1, "with sources", { { "srclist", srclist } }) });
        // Plans and schedules must decode a source list in the same way, so both models are held
        // to the same expectation.
        for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *> {
                 plans()->planmodel(), schedules()->schemodel() }) {
            QStringList got;
            for (const QVariant &source : role(model, 0, "srclist").toList()) {
                const QVariantMap map = source.toMap();
                got << QStringList { map.value("srctype").toString(), map.value("srcid").toString(),
                    map.value("srcname").toString(), map.value("ekid").toString() }
                           .join('|');
            }
            QCOMPARE(got, decoded);
        }
        const QVariantList scheduleSources = role(schedules()->schemodel(), 0, "srclist").toList();
        // Only the row that begins with a known colleague has a phone number to compare; in the
        // others the first source is no known colleague, or the list is empty.
        if (srclist.startsWith("2:wangfang"))
            QCOMPARE(scheduleSources.first().toMap().value("phone").toString(), QString("13800010002"));
    }

    // Ids in the stored lists become maps with names, and an unknown id such as nobody is kept as
    // its own name. The two lists differ when empty: userlist yields one entry with an empty name,
    // referlist yields none. Code that takes the first executor or counts the entries has to allow
    // for that.
    void colleagueLists()
    {
        mergeOwn({ plan(1, "none", { { "userlist", "" }, { "referlist", "" } }),
            plan(2, "two", { { "userlist", "wangfang;nobody" }, { "referlist", "zhangwei" } }) });
        PlanListModel *model = plans()->planmodel();
        // Newest change first: plan 2.
        const QVariantList executors = role(model, 0, "userlist").toList();
        QCOMPARE(executors.size(), 2);
        QCOMPARE(executors.at(0).toMap().value("name").toString(), QString("王芳"));
        QCOMPARE(executors.at(1).toMap().value("name").toString(), QString("nobody"));
        QCOMPARE(role(model, 0, "referlist").toList().first().toMap().value("ekid").toString(), QString("10001"));
        QCOMPARE(role(model, 0, "createekid").toMap().value("name").toString(), QString("张伟"));
        const QVariantList empty = role(model, 1, "userlist").toList();
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty.first().toMap().value("name").toString(), QString());
        QCOMPARE(role(model, 1, "referlist").toList().size(), 0);
    }

    // Names are read once per reset, not on every read.
    void namesAreReadOncePerReset()
    {
        mergeOwn({ plan(1, "p") });
        PlanListModel *model = plans()->planmodel();
        // This first read brings the name into the model; the update below changes the table
        // without telling it. The old name must then still be returned until refresh() resets the
        // model.
        QCOMPARE(role(model, 0, "userlist").toList().first().toMap().value("name").toString(), QString("王芳"));
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("update emp set name = '王芳芳' where userid = 'wangfang'"));
        QCOMPARE(role(model, 0, "userlist").toList().first().toMap().value("name").toString(), QString("王芳"));
        model->refresh(0);
        QCOMPARE(role(model, 0, "userlist").toList().first().toMap().value("name").toString(), QString("王芳芳"));
    }

    // The shown state 5 is derived: it appears only for an open plan (0) whose end has passed.
    // Finished, suspended and cancelled plans keep their state whatever the end date, and an end
    // of 0 counts as no end. The dates lie in 2000 and 2099 because the comparison is with the
    // real clock.
    void states_data()
    {
        QTest::addColumn<QVariant>("state");
        QTest::addColumn<QVariant>("end");
        QTest::addColumn<int>("shown");
        const QVariant past = day("2000-01-01 00:00:00");
        const QVariant future = day("2099-01-01 00:00:00");
        QTest::newRow("open, end passed") << QVariant(0) << past << 5;
        QTest::newRow("open, end to come") << QVariant(0) << future << 0;
        QTest::newRow("open, no end") << QVariant(0) << QVariant(0.0) << 0;
        QTest::newRow("suspended, end passed") << QVariant(2) << past << 2;
        QTest::newRow("cancelled, end passed") << QVariant(3) << past << 3;
        QTest::newRow("finished, end passed") << QVariant(1) << past << 1;
    }

    void states()
    {
        QFETCH(QVariant, state);
        QFETCH(QVariant, end);
        QFETCH(int, shown);
        mergeOwn({ plan(1, "p", { { "editstatus", state }, { "enddate", end } }) });
        mergeSchedules({ schedule(1, "s", { { "editstatus", state }, { "enddate", end } }) });
        // State 1 alone moves a plan to the finished list, reported as finished = 1. Suspended,
        // cancelled and overdue plans stay in the open list with 0.
        const int list = state.toInt() == 1 ? 1 : 0;
        QCOMPARE(plans()->getOnePlanById(0, 1).value("editstatus").toInt(), shown);
        QCOMPARE(plans()->getOnePlanById(0, 1).value("finished").toInt(), list);
        QCOMPARE(schedules()->getScheduleById(0, 1).value("editstatus").toInt(), shown);
        // The table keeps what the service said.
        QCOMPARE(stored("select editstatus from plan"), QStringList { state.toString() });
    }

    // A day number of zero and a missing one both have to give an empty text rather than the date
    // that a zero would convert to.
    void dateTexts_data()
    {
        QTest::addColumn<QVariant>("dayNumber");
        QTest::addColumn<QString>("text");
        QTest::newRow("a moment") << QVariant(day("2030-01-02 08:30:15")) << "2030-01-02 08:30:15";
        QTest::newRow("zero") << QVariant(0.0) << "";
        QTest::newRow("missing") << QVariant() << "";
    }

    void dateTexts()
    {
        QFETCH(QVariant, dayNumber);
        QFETCH(QString, text);
        // The line break goes into caption and content alike, since plan() builds the content from
        // the caption. In the returned record the caption has a space in its place, while the
        // content keeps the break.
        mergeOwn({ plan(1, "line one\nline two", { { "startdate", dayNumber } }) });
        QCOMPARE(plans()->getOnePlan(0, 1).value("startdate").toString(), text);
        QCOMPARE(plans()->getOnePlan(0, 1).value("caption").toString(), QString("line one line two"));
        QCOMPARE(plans()->getOnePlan(0, 1).value("content").toString(), QString("line one\nline two text"));
    }

    // Looks plans up across the open, finished and colleagues' lists, which the returned record
    // tells apart as finished 0, 1 and 2. An id that is not found gives an empty map, not one with
    // empty fields.
    void lookUps()
    {
        mergeOwn({ plan(1, "open"), plan(2, "finished", { { "editstatus", 1 } }) });
        mergeOther({ plan(3, "colleague's") });
        QCOMPARE(plans()->getOnePlanById(0, 2).value("finished").toInt(), 1);
        QCOMPARE(plans()->getOnePlanById(0, 3).value("finished").toInt(), 2);
        // The number of keys is part of the expectation: 13 for a looked-up plan and 11 for the
        // last plan. Adding or dropping a field in either record means changing these numbers.
        QCOMPARE(plans()->getOnePlanById(0, 3).size(), 13);
        QVERIFY(plans()->getOnePlanById(0, 99).isEmpty());
        // The first argument matters to getOnePlanById(): with 0, plans of the later lists are
        // found too, but with 1 or 3 open plan 1 is not. getOnePlan() still finds plan 3 with a
        // first argument of 5.
        QVERIFY(plans()->getOnePlanById(3, 1).isEmpty());
        QVERIFY(plans()->getOnePlanById(1, 1).isEmpty());
        QCOMPARE(plans()->getOnePlan(5, 3).value("caption").toString(), QString("colleague's"));
        QCOMPARE(plans()->getLastPlan(0).size(), 11);
        // The rows vanish behind the controller's back, so the models need an explicit reload. The
        // row count is polled because the reload need not be finished when the call returns.
        FunctionTest::clearTables({ "plan" });
        plans()->refershModel();
        QTRY_COMPARE(plans()->planmodel()->rowCount(), 0);
        QVERIFY(!plans()->getLastPlan(0).value("planid").isValid());
    }

    // Days are given as yyyyMMdd. The default entry runs from 1 January 00:00:00 to 5 January
    // 23:59:59, so both edge days count and the 6th does not. The dashed form counts nothing,
    // although it names a day inside the period.
    void days_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("count");
        QTest::newRow("first day") << "20300101" << 1;
        QTest::newRow("middle") << "20300103" << 1;
        QTest::newRow("last day") << "20300105" << 1;
        QTest::newRow("day after") << "20300106" << 0;
        QTest::newRow("unreadable") << "2030-01-03" << 0;
    }

    void days()
    {
        QFETCH(QString, date);
        QFETCH(int, count);
        // Plan 2 ends a month before it starts and must not count on any day. Were it matched by
        // its start or end alone, the count for 1 January could become 2.
        mergeOwn({ plan(1, "runs"), plan(2, "inverted", { { "enddate", day("2029-12-01 00:00:00") } }) });
        mergeSchedules({ schedule(1, "runs") });
        QCOMPARE(plans()->getDayPlans(0, date).value("count").toInt(), count);
        QCOMPARE(schedules()->getDaySchedules(0, date).value("count").toInt(), count);
    }

    // An executor may add an entry to an open, overdue or finished plan, but not to a suspended or
    // cancelled one, nor when isfinish is 1. All rows use a plan created by the logged-in account,
    // so the last one shows that being the creator is not enough.
    void referable_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("executor");
        QTest::addColumn<int>("isfinish");
        QTest::addColumn<bool>("referable");
        QTest::newRow("executor, open") << 0 << "zhangwei" << 0 << true;
        QTest::newRow("executor, overdue") << 5 << "zhangwei" << 0 << true;
        QTest::newRow("executor, finished") << 1 << "zhangwei" << 0 << true;
        QTest::newRow("executor, suspended") << 2 << "zhangwei" << 0 << false;
        QTest::newRow("executor, cancelled") << 3 << "zhangwei" << 0 << false;
        QTest::newRow("executor, finished list") << 0 << "zhangwei" << 1 << false;
        QTest::newRow("not an executor") << 0 << "wangfang" << 0 << false;
    }

    void referable()
    {
        QFETCH(int, state);
        QFETCH(QString, executor);
        QFETCH(int, isfinish);
        QFETCH(bool, referable);
        mergeOwn({ plan(1, "p", { { "userlist", executor } }) });
        QVariantMap record = plans()->getOnePlan(0, 1);
        // The state is written into the record rather than merged, which lets 5 be tested without
        // an end date in the past. getReferable() has to judge by the record it is given.
        record.insert("editstatus", state);
        QCOMPARE(plans()->getReferable(record, isfinish), referable);
    }

    // Both plans are suspended and differ only in their creator: plan 1 belongs to the logged-in
    // 10001, plan 2 to 10002. Being resumable does not make plan 1 referable as well.
    void resumableOnlyForTheCreatorsSuspendedPlan()
    {
        mergeOwn({ plan(1, "mine", { { "editstatus", 2 } }), plan(2, "theirs", { { "editstatus", 2 }, { "createekid", 10002u } }) });
        QVERIFY(plans()->isResumable(plans()->getOnePlan(0, 1)));
        QVERIFY(!plans()->isResumable(plans()->getOnePlan(0, 2)));
        QVERIFY(!plans()->getReferable(plans()->getOnePlan(0, 1), 0));
    }

    void scheduleListsFollowTheCurrentOrganisation()
    {
        ScheduleListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        mergeSchedules({ schedule(1, "in 1001") });
        mergeSchedules({ schedule(2, "in 1002") }, 1002);
        // The organisation set here is deliberately not the one logged in. After the refresh the
        // list must still show the schedule of 1001, so setOrgId() does not decide what is loaded.
        model.setOrgId("1002");
        model.refresh(0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(role(&model, 0, "caption").toString(), QString("in 1001"));
        // Rows 5 and -1 lie outside the one-row list and must give an invalid QVariant instead of
        // reading past the data.
        QCOMPARE(role(&model, 5, "caption"), QVariant());
        QCOMPARE(role(&model, -1, "caption"), QVariant());
    }

    // The testers are attached before the first merge so that they watch the models while rows
    // come and go, and any breach of the item model rules fails the test. One entry is then
    // deleted from an open and one from a finished list.
    void listModelsHoldTogether()
    {
        QAbstractItemModelTester open(plans()->planmodel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester finished(plans()->finishedmodel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester other(plans()->otherplanmodel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester scheduled(schedules()->schemodel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester done(
            schedules()->finishedschemodel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        mergeOwn({ plan(1, "a"), plan(2, "b", { { "editstatus", 1 } }) });
        mergeOther({ plan(3, "c") });
        mergeSchedules({ schedule(1, "a"), schedule(2, "b", { { "editstatus", 1 } }) });
        QCOMPARE(plans()->planmodel()->rowCount(), 1);
        QCOMPARE(plans()->finishedmodel()->rowCount(), 1);
        QCOMPARE(plans()->otherplanmodel()->rowCount(), 1);
        QCOMPARE(schedules()->schemodel()->rowCount(), 1);
        QCOMPARE(schedules()->finishedschemodel()->rowCount(), 1);
        mergeOwn({ plan(1, "a", { { "edittype", 2 } }) });
        mergeSchedules({ schedule(2, "b", { { "edittype", 2 } }) });
        QCOMPARE(plans()->planmodel()->rowCount(), 0);
        QCOMPARE(schedules()->finishedschemodel()->rowCount(), 0);
    }

    // The demo account's lists are merged as the service's are.
    void demoListsAreMerged()
    {
        QSignalSpy planRefresh(plans(), &PlanController::refreshOwnPlans);
        QSignalSpy scheduleRefresh(schedules(), &ScheduleController::refreshOwnSches);
        ExperienceController::getInstance()->RefreshExperiencePlan(
            QVariantMap { { "orgid", 1001 }, { "planlist", QVariantList { plan(1, "演示计划") } } });
        ExperienceController::getInstance()->RefreshExperienceSchedule(
            QVariantMap { { "orgid", 1001 }, { "schelist", QVariantList { schedule(1, "演示日程") } } });
        QVERIFY(planRefresh.wait(5000));
        // The schedule refresh may already have arrived while the line above waited for the plans.
        // A second wait() would miss it, so the number of recorded signals is polled instead.
        QTRY_COMPARE(scheduleRefresh.size(), 1);
        QCOMPARE(plans()->getLastPlan(0).value("caption").toString(), QString("演示计划"));
        QCOMPARE(schedules()->getLastSchedule(0).value("caption").toString(), QString("演示日程"));
    }

    // A list the service marked failed changes nothing and says nothing.
    void failedListIsDropped()
    {
        QSignalSpy planRefresh(plans(), &PlanController::refreshOwnPlans);
        QSignalSpy scheduleRefresh(schedules(), &ScheduleController::refreshOwnSches);
        plans()->slot_onRecvPlans(QVariantMap { { "result", 1 }, { "orgid", 1001 }, { "planlist", QVariantList { plan(1, "x") } } });
        schedules()->slot_onRecvSchedules(
            QVariantMap { { "result", 1 }, { "orgid", 1001 }, { "schelist", QVariantList { schedule(1, "x") } } });
        // An empty list still causes a refresh, which makes it a useful marker: it keeps the event
        // loop running after the two failed lists. The single plan signal counted below is its
        // own, so the failed plan list added none.
        mergeOwn({});
        QCOMPARE(planRefresh.size(), 1);
        QCOMPARE(scheduleRefresh.size(), 0);
        QCOMPARE(FunctionTest::count("plan") + FunctionTest::count("schedule"), 0);
    }

    // Weeks run from Monday to Sunday, so on Sunday the 13th "本周" is still the 7th to the 13th and
    // "下周" starts the day after. From 31 January the next month has to be February, not a skip
    // into March, and from December it moves into the next year.
    void quickRanges_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // 2030-01-09 is a Wednesday, 2030-01-13 a Sunday.
        QTest::newRow("today") << "2030-01-09" << "今天" << "2030-01-09" << "2030-01-09";
        QTest::newRow("tomorrow") << "2030-01-31" << "明天" << "2030-02-01" << "2030-02-01";
        QTest::newRow("this week") << "2030-01-09" << "本周" << "2030-01-07" << "2030-01-13";
        QTest::newRow("this week on a Sunday") << "2030-01-13" << "本周" << "2030-01-07" << "2030-01-13";
        QTest::newRow("next week") << "2030-01-09" << "下周" << "2030-01-14" << "2030-01-20";
        QTest::newRow("next week on a Sunday") << "2030-01-13" << "下周" << "2030-01-14" << "2030-01-20";
        QTest::newRow("this month") << "2030-02-10" << "本月" << "2030-02-01" << "2030-02-28";
        QTest::newRow("next month from the 31st") << "2030-01-31" << "下月" << "2030-02-01" << "2030-02-28";
        QTest::newRow("next month in December") << "2030-12-05" << "下月" << "2031-01-01" << "2031-01-31";
    }

    void quickRanges()
    {
        QFETCH(QString, today);
        QFETCH(QString, range);
        QFETCH(QString, start);
        QFETCH(QString, end);
        // The afternoon time must not leak into the result: whatever the hour, a period starts at
        // 00:00:00 and ends at 23:59:59.
        const QVariantMap period
            = OfficeDateRanges::quick(range, QDateTime(QDate::fromString(today, Qt::ISODate), QTime(15, 20)));
        QCOMPARE(period.value("startdate").toString(), start + " 00:00:00");
        QCOMPARE(period.value("enddate").toString(), end + " 23:59:59");
    }

    // Types 1 to 4 give the next full week, month, quarter or year, so 15 November with type 3
    // leads to January to March 2031. Type 0 gives January to June until the end of May, and from
    // 1 June it gives June to December, seven months. Type 5 gives just the following day.
    void planTypeRanges_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("half-year in May") << "2030-05-31" << 0 << "2030-01-01" << "2030-06-30";
        QTest::newRow("half-year from June") << "2030-06-01" << 0 << "2030-06-01" << "2030-12-31";
        QTest::newRow("week on a Sunday") << "2030-01-13" << 1 << "2030-01-14" << "2030-01-20";
        QTest::newRow("month") << "2030-01-31" << 2 << "2030-02-01" << "2030-02-28";
        QTest::newRow("quarter") << "2030-03-31" << 3 << "2030-04-01" << "2030-06-30";
        QTest::newRow("quarter at the year's end") << "2030-11-15" << 3 << "2031-01-01" << "2031-03-31";
        QTest::newRow("year") << "2030-07-01" << 4 << "2031-01-01" << "2031-12-31";
        QTest::newRow("other") << "2030-12-31" << 5 << "2031-01-01" << "2031-01-01";
    }

    void planTypeRanges()
    {
        QFETCH(QString, today);
        QFETCH(int, type);
        QFETCH(QString, start);
        QFETCH(QString, end);
        const QVariantMap period
            = OfficeDateRanges::planType(type, QDateTime(QDate::fromString(today, Qt::ISODate), QTime(9, 0)));
        QCOMPARE(period.value("startdate").toString(), start + " 00:00:00");
        QCOMPARE(period.value("enddate").toString(), end + " 23:59:59");
    }

    // Details answers replace a record's stored entries and reach the views with names and date
    // texts.
    void handlingEntries()
    {
        // The plan and the schedule share id 7 on purpose. Their entries go into one table and are
        // told apart only by type, 0 for plans and 1 for schedules, so replacing the entries of
        // one must not touch those of the other.
        mergeOwn({ plan(7, "计划") });
        mergeSchedules({ schedule(7, "日程") });
        auto entry = [](const QString &userid, const QString &refer, const QString &when) {
            return QVariantMap { { "userid", userid }, { "refer", refer }, { "completionrate", 50 },
                { "referdate", day(when) }, { "isdiary", 0 }, { "extra", "" } };
        };
        QSignalSpy shown(plans(), &PlanController::recvDetails);
        plans()->slot_onRecvDetails(QVariantMap { { "orgid", 1001 }, { "planid", 7 }, { "refercount", 2 },
            { "referlist", QVariantList { entry("zhangwei", "first", "2030-01-02 00:00:00"),
                               entry("wangfang", "other author", "2030-01-02 12:00:00") } } });
        // No event loop runs between the slot call and this check, so the views get the answer at
        // once, before storing has to be complete.
        QCOMPARE(shown.size(), 1);
        const QVariantList entries = shown.first().first().toMap().value("referlist").toList();
        QCOMPARE(entries.at(1).toMap().value("name").toString(), QString("王芳"));
        QCOMPARE(entries.at(1).toMap().value("referdate").toString(), QString("2030-01-02 12:00:00"));
        // The first answer must be fully stored before the second arrives; otherwise the test
        // would not show that stored entries are replaced.
        QTRY_COMPARE(plans()->runningMerges(), 0);
        // A second answer for the record leaves only its own entries.
        plans()->slot_onRecvDetails(QVariantMap { { "orgid", 1001 }, { "planid", 7 }, { "refercount", 2 },
            { "referlist", QVariantList { entry("zhangwei", "day's last second", "2030-01-02 23:59:59"),
                               entry("zhangwei", "next day", "2030-01-03 00:00:00") } } });
        schedules()->slot_onRecvDetails(QVariantMap { { "orgid", 1001 }, { "msgid", 7 }, { "refercount", 1 },
            { "referlist", QVariantList { entry("zhangwei", "on the schedule", "2030-01-03 10:29:59") } } });
        QTRY_COMPARE(plans()->runningMerges() + schedules()->runningMerges(), 0);
        QCOMPARE(stored("select type, msgid, refer from workinformation order by type, referdate"),
            QStringList({ "0|7|day's last second", "0|7|next day", "1|7|on the schedule" }));
        auto *workInfo = FunctionTest::table<WorkInfoTableModel>("workinformation");
        // Only the entry at 23:59:59 falls on 2 January, as the one at 00:00:00 already belongs to
        // the 3rd. Its content is the caption of the plan it was made on, and its time is cut to
        // minutes. The entry of wangfang went with the first answer, hence the 0 below.
        const QVariantList first = workInfo->getDayWorkInfos("zhangwei", "20300102");
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().toMap().value("content").toString(), QString("计划"));
        QCOMPARE(first.first().toMap().value("time").toString(), QString("23:59"));
        QCOMPARE(workInfo->getDayWorkInfos("wangfang", "20300102").size(), 0);
        // 24 hours from a moment, to the second: the start belongs to them, the end does not.
        QCOMPARE(workInfo->getDayWorkInfosAfter("zhangwei", "20300102 10:30:00").size(), 3);
        // Starting two seconds earlier ends the window at 10:29:58 on the 3rd, one second before
        // the schedule's entry, so 3 becomes 2. A start of exactly 10:29:59 on the 3rd still finds
        // that entry, and one second later nothing is left.
        QCOMPARE(workInfo->getDayWorkInfosAfter("zhangwei", "20300102 10:29:58").size(), 2);
        QCOMPARE(workInfo->getDayWorkInfosAfter("zhangwei", "20300103 10:29:59").size(), 1);
        QCOMPARE(workInfo->getDayWorkInfosAfter("zhangwei", "20300103 10:30:00").size(), 0);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a .cpp file. Qt Test
// finds the private slots, and the _data function that belongs to each by name, through that
// meta-object.
EK_TEST_GUILESS_MAIN(TestPlans)
#include "tst_plans.moc"

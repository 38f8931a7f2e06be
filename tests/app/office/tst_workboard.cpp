/*
 * Checks what the work board lists as open and as done for a given day, and in which order. Each
 * case starts from init(), which empties the tables, logs in and refreshes the controllers. The
 * case then feeds rows in through the controllers' receive slots, a table model or plain SQL, and
 * compares the merged lists as short texts. The controllers are singletons that outlive a case, so
 * rows sent to them must be taken in before the next step reads. Most data lies around 3 January
 * 2030; the visits' run times lie far before or after the present.
 */
#include "calendarcontroller.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "ekutils.h"
#include "funclisttablemodel.h"
#include "functiontest.h"
#include "notecontroller.h"
#include "orgcrmrelatedcontroller.h"
#include "orgcrmusertablemodel.h"
#include "plancontroller.h"
#include "schedulecontroller.h"
#include "workboardcontroller.h"
#include "workboardfeed.h"
#include "workinfotablemodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>

using EKSDK_NAMESPACE::EkUtils;

// The work board of one day over a temporary database: every feed fed as its facade would, the
// merged lists read through the board.
class TestWorkBoard : public QObject
{
    Q_OBJECT

private:
    static WorkBoardController *board() { return WorkBoardController::getInstance(); }

    // Turns a text precise to the minute into the double that office(), note() and report() send.
    // The text must fit the pattern exactly: with seconds added, as in the calendar entries, the
    // parse would give an invalid QDateTime.
    static double at(const QString &text)
    {
        return EkUtils::datetimeToDouble(QDateTime::fromString(text, "yyyy-MM-dd hh:mm"));
    }

    // Builds a row for the plan slot or the schedule slot, which differ here only in the key of
    // the id, "planid" or "msgid". The creation date always equals the start, whereas the last
    // change is set apart, so a case can tell which of the two a feed shows. Status 0 is an open
    // item, 1 a finished one.
    static QVariantMap office(const char *idKey, int id, const QString &caption, const QString &start,
        const QString &end, const QString &last, int status)
    {
        return { { "edittype", 0 }, { idKey, id }, { "plantype", 0 }, { "createekid", 10001u }, { "caption", caption },
            { "content", caption }, { "startdate", at(start) }, { "enddate", at(end) }, { "srclist", "" },
            { "userlist", "zhangwei" }, { "referlist", "" }, { "completionrate", 0 }, { "editstatus", status },
            { "createdate", at(start) }, { "lastdate", at(last) }, { "referstatus", 0 }, { "important", 0 },
            { "warn1", 0 }, { "warn2", 0 }, { "warn3", 0 }, { "extra", "" } };
    }

    // Hands the rows to the receive slot and returns once the refresh is signalled. The spy must
    // exist before the slot runs, and wait() counts only signals that come after it is entered, so
    // the helper relies on the refresh ending later than the slot returns.
    static void plans(const QVariantList &list)
    {
        QSignalSpy refreshed(PlanController::getInstance(), &PlanController::refreshOwnPlans);
        PlanController::getInstance()->slot_onRecvPlans(QVariantMap { { "orgid", 1001 }, { "planlist", list } });
        QVERIFY(refreshed.wait(5000));
    }

    // Waits in the same way as plans(), but the rows travel under "schelist" and carry their ids
    // as "msgid".
    static void schedules(const QVariantList &list)
    {
        QSignalSpy refreshed(ScheduleController::getInstance(), &ScheduleController::refreshOwnSches);
        ScheduleController::getInstance()->slot_onRecvSchedules(
            QVariantMap { { "orgid", 1001 }, { "schelist", list } });
        QVERIFY(refreshed.wait(5000));
    }

    // Unlike the plan and schedule replies, this one has no "orgid" but a "lastdate" of its own,
    // here 0.
    static void notes(const QVariantList &list)
    {
        QSignalSpy refreshed(NoteController::getInstance(), &NoteController::refreshNotes);
        NoteController::getInstance()->slot_onRecvNotes(QVariantMap { { "lastdate", 0 }, { "notelist", list } });
        QVERIFY(refreshed.wait(5000));
    }

    // One time serves as both creation and last change, so note 21 shows 09:05 in the done list
    // whichever of the two is read.
    static QVariantMap note(int msgid, const QString &caption, const QString &last)
    {
        return { { "msgid", msgid }, { "createdate", at(last) }, { "lastdate", at(last) }, { "edittype", 0 },
            { "msgtype", 0 }, { "caption", caption }, { "content", caption }, { "extra", "" } };
    }

    // The getdate of the reply matters to the result: entries have no time of last change, and the
    // finished {c2} is listed at 10:10, the getdate from fillTheDay(), not at its end, 09:00.
    static void calendar(const QJsonArray &data, const QString &getdate)
    {
        QSignalSpy refreshed(CalendarController::getInstance(), &CalendarController::refreshOwnCals);
        CalendarController::getInstance()->slot_onRecvCalendar(QVariantMap { { "orgid", 1001 }, { "result", 0 },
            { "calendardata", QJsonObject { { "data", data }, { "getdate", getdate } } } });
        QVERIFY(refreshed.wait(5000));
    }

    // Calendar rows differ from those of office(): the id is a text under "schedule", and the
    // dates are texts with seconds instead of doubles.
    static QJsonObject entry(
        const QString &schedule, const QString &content, const QString &start, const QString &end, int status)
    {
        return { { "schedule", schedule }, { "edittype", 0 }, { "createekid", 10001 }, { "startdate", start },
            { "enddate", end }, { "content", content }, { "sharetype", 2 }, { "status", status } };
    }

    // Writes a progress report by zhangwei straight into the table, with no signal to wait for.
    // Type and msgid together name the item reported on: 0 with 1 is plan 1, 1 with 11 is schedule
    // 11. The report holds no title, so the board has to take the content it shows from that item.
    static void report(int type, int msgid, const QString &refer, const QString &when)
    {
        WorkInfoTableModel *infos = FunctionTest::table<WorkInfoTableModel>("workinformation");
        infos->updateWorkInfo(QVariantMap { { "orgid", 1001 }, { "type", type }, { "msgid", msgid },
            { "referlist",
                QVariantList { QVariantMap { { "userid", "zhangwei" }, { "refer", refer }, { "completionrate", 50 },
                    { "referdate", at(when) }, { "isdiary", 0 } } } } });
    }

    // "caption|content|time" of each item, in order.
    static QStringList shown(const QVariantMap &result)
    {
        // A result without "list" reads as an empty list, and a key missing from an item leaves an
        // empty text between the bars, so a gap shows up in the comparison of the case.
        QStringList found;
        for (const QVariant &value : result.value("list").toList()) {
            const QVariantMap item = value.toMap();
            found << item.value("caption").toString() + "|" + item.value("content").toString() + "|"
                    + item.value("time").toString();
        }
        return found;
    }

    // Adds a member of organisation 1001 as stored for account 10001. The values are bound by
    // position, so userid has to come before ekid.
    static void addEmployee(const QString &userid, const QString &ekid, const QString &name)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) values('10001', "
                      "'1001', '1', ?, 0, ?, ?, '')");
        query.addBindValue(userid);
        query.addBindValue(ekid);
        query.addBindValue(name);
        QVERIFY(query.exec());
    }

    // The account is the login the row is stored for, the creator is who made the customer. They
    // are separate so that fillTheCustomers() can vary one while the other stays right.
    static void addCustomer(const QString &orgid, const QString &account, const QString &creator,
        const QString &crmuserid, const QString &name, const QString &created)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("insert into orgcrmuser(orgid, loginekid, createekid, crmuserid, crmusername, createdate) "
                      "values(?, ?, ?, ?, ?, ?)");
        // This order must follow the columns above. As all values are texts, a swapped pair would
        // still be inserted and only show in the lists.
        for (const QString &value : { orgid, account, creator, crmuserid, name, created })
            query.addBindValue(value);
        QVERIFY(query.exec());
    }

    // Organisation and account are fixed, so visits differ by writer, customer and times. The
    // creation time decides the day in the done feed, the run time the day in the open feed.
    static void addVisit(const QString &writer, const QString &crmuserid, int packid, const QString &text,
        const QString &created, const QString &runs)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("insert into orgcrmmsg(orgid, loginekid, ekid, crmuserid, packid, msgcontent, createdate, "
                      "runtime) values('1001', '10001', ?, ?, ?, ?, ?, ?)");
        for (const QVariant &value : QVariantList { writer, crmuserid, packid, text, created, runs })
            query.addBindValue(value);
        QVERIFY(query.exec());
    }

    // Customers and visit records of the user and of others around 3 January 2030.
    void fillTheCustomers()
    {
        // Only u1 belongs in the user's list of 3 January. The next three rows each break one
        // condition, the creator, the organisation or the account, and u5 misses the day by one
        // minute.
        addCustomer("1001", "10001", "10001", "u1", "王客户", "2030-01-03 09:15:00");
        addCustomer("1001", "10001", "10002", "u2", "别人建的", "2030-01-03 10:00:00");
        addCustomer("1002", "10001", "10001", "u3", "别的组织", "2030-01-03 11:00:00");
        addCustomer("1001", "10009", "10001", "u4", "别的账号", "2030-01-03 12:00:00");
        addCustomer("1001", "10001", "10001", "u5", "昨天的", "2030-01-02 23:59:00");
        // Visit 7 counts in both feeds: written on 3 January and still to run in 2099. Visit 8 has
        // another writer. Visit 9 names a customer without a row, so the name before its dash
        // stays empty. Visit 10 is written a day later and its run is past.
        addVisit("10001", "u1", 7, "拜访", "2030-01-03 16:40:00", "2099-05-06 08:30:00");
        addVisit("10002", "u1", 8, "别人写的", "2030-01-03 17:00:00", "2099-05-06 09:00:00");
        addVisit("10001", "u9", 9, "无名", "2030-01-03 08:00:00", "2020-01-01 10:00:00");
        addVisit("10001", "u1", 10, "已过", "2030-01-04 08:00:00", "2020-01-01 11:00:00");
    }

    // One day's worth of every feature, on 3 January 2030.
    void fillTheDay()
    {
        // Plan 1 spans the day, plan 2 starts on it and plan 3 was finished on it. Plan 4 was
        // finished on 3 January as well, but a day after its end, and stays out of the done list.
        // Plan 5 was changed on the day but starts on the next, so it is in neither list.
        plans({ office("planid", 1, "全年目标", "2030-01-01 08:00", "2030-01-05 18:00", "2030-01-02 08:00", 0),
            office("planid", 2, "新计划\n两行", "2030-01-03 09:30", "2030-01-04 18:00", "2030-01-03 08:15", 0),
            office("planid", 3, "已完成", "2030-01-01 08:00", "2030-01-05 18:00", "2030-01-03 16:20", 1),
            office("planid", 4, "完成于期后", "2030-01-01 08:00", "2030-01-02 18:00", "2030-01-03 11:00", 1),
            office("planid", 5, "明天开始", "2030-01-04 08:00", "2030-01-05 18:00", "2030-01-03 07:00", 0) });
        // Schedule 12 was finished at 12:50, five minutes after its end at 12:45, and still counts
        // as done, because that end falls on the same day, unlike the end of plan 4.
        schedules({ office("msgid", 11, "值班", "2030-01-01 08:00", "2030-01-09 18:00", "2030-01-01 08:00", 0),
            office("msgid", 12, "巡检", "2030-01-02 08:00", "2030-01-03 12:45", "2030-01-03 12:50", 1) });
        notes({ note(21, "随手记", "2030-01-03 09:05"), note(22, "昨天的", "2030-01-02 23:59") });
        calendar({ entry("{c1}", "评审会", "2030-01-03 14:00:00", "2030-01-03 18:00:00", 0),
                     entry("{c2}", "已办", "2030-01-03 08:00:00", "2030-01-03 09:00:00", 1) },
            "2030-01-03 10:10:00");
        // Only the first report falls on 3 January. The second lies a day earlier, must stay out
        // of that day's done list and serves workInfos().
        report(0, 1, "进展一半", "2030-01-03 17:00");
        report(1, 11, "昨日报告", "2030-01-02 17:00");
    }

private slots:
    // Creates the singletons once, the database ahead of the controllers; init() then only resets
    // them.
    void initTestCase()
    {
        CDatabase::getInstance();
        PlanController::getInstance();
        ScheduleController::getInstance();
        NoteController::getInstance();
        CalendarController::getInstance();
    }

    // Runs before each case and also before each data row, so rows inserted by one row of
    // customerFeeds() do not pile up in the next. The tables are emptied before the controllers
    // are told to read them again.
    void init()
    {
        FunctionTest::clearTables({ "plan", "schedule", "note", "calendar", "workinformation", "emp", "funclist",
            "orgcrmuser", "orgcrmmsg" });
        FunctionTest::logInAs(10001, "1001");
        // The reports depend on this row: workInfos() removes it and the board then returns none.
        addEmployee("zhangwei", "10001", "张伟");
        // These names become the first half of the captions, such as 计划 in 计划-待办.
        FunctionTest::table<FuncListTableModel>("funclist")
            ->updateFuncList(FunctionTest::catalogueReply({ FunctionTest::entry(1, "计划", "plan", 3, 1),
                FunctionTest::entry(2, "日程", "schedule", 3, 2), FunctionTest::entry(4, "便签", "note", 3, 4) }));
        // The plans and notes are merged on task threads: a refresh that ended late would answer a
        // case's wait for its own.
        QSignalSpy plansRead(PlanController::getInstance(), &PlanController::refreshOwnPlans);
        // Both spies are in place before their refresh starts and must each see exactly one
        // signal. QTRY_COMPARE also accepts a signal that came before the check is reached, which
        // wait() would not.
        PlanController::getInstance()->refershModel();
        ScheduleController::getInstance()->refershModel();
        QSignalSpy notesRead(NoteController::getInstance(), &NoteController::refreshNotes);
        NoteController::getInstance()->refershModel();
        QTRY_COMPARE(plansRead.count(), 1);
        QTRY_COMPARE(notesRead.count(), 1);
        CalendarController::getInstance()->refershModel();
    }

    // Items are ordered by their time text, greatest first, character by character. 全 has a higher
    // code than 今, and both are above the digits, so 全天 and 今日 come ahead of 18:00 and the empty
    // text ends last.
    void order_data()
    {
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("every kind") << QStringList { "", "09:30", "今日", "18:00", "全天" }
                                    << QStringList { "全天", "今日", "18:00", "09:30", "" };
        QTest::newRow("clock times") << QStringList { "00:00", "23:59", "09:05" }
                                     << QStringList { "23:59", "09:05", "00:00" };
        // A dash stands for an item without a time key, which sorts behind the clock times just as
        // an empty text does.
        QTest::newRow("no time key") << QStringList { "-", "12:00" } << QStringList { "12:00", "-" };
    }

    void order()
    {
        QFETCH(QStringList, times);
        QFETCH(QStringList, sorted);
        QVariantList items;
        for (const QString &time : times)
            items << (time == "-" ? QVariantMap { { "caption", "x" } } : QVariantMap { { "time", time } });
        // Sorts in place. Reading back with "-" as the default also shows that an item without a
        // time is not given one.
        WorkBoardFeed::sort(items);
        QStringList found;
        for (const QVariant &item : items)
            found << item.toMap().value("time", "-").toString();
        QCOMPARE(found, sorted);
    }

    // The time of an open item depends on where the day lies in its span. 值班 runs across the day
    // and shows 全天, while a plan doing so shows 今日. 评审会 starts and ends on the day and shows its
    // end, 18:00; plan 2 only starts on it and shows 09:30. The line break in plan 2 becomes a
    // space.
    void openItems()
    {
        fillTheDay();
        const QVariantMap open = board()->getUnhandleWorks("20300103");
        QCOMPARE(shown(open),
            QStringList({ "日程-待办|值班|全天", "计划-待办|全年目标|今日", "日程Todo-待办|评审会|18:00",
                "计划-待办|新计划 两行|09:30" }));
        QCOMPARE(open.value("count").toInt(), 4);
    }

    // The done list mixes reports, finished items and new ones. Plan 2 is listed as new at 08:15,
    // its last change, although its creation is set to 09:30. It is still open too, so one item
    // can be in both lists.
    void doneItems()
    {
        fillTheDay();
        const QVariantMap done = board()->getHandledWorks("20300103");
        QStringList items = shown(done);
        QCOMPARE(done.value("count").toInt(), items.size());
        const QStringList expected { "计划-办理|全年目标|17:00", "计划-完成|已完成|16:20", "日程-完成|巡检|12:50",
            "日程Todo-完成|已办|10:10", "便签-新建|随手记|09:05", "计划-新建|新计划 两行|08:15" };
        QCOMPARE(items, expected);
        // The report has the latest time, 17:00, and so comes first; it carries the reported text
        // and the kind of work besides the usual fields.
        const QVariantMap report = done.value("list").toList().first().toMap();
        QCOMPARE(report.value("refer").toString(), QString("进展一半"));
        QCOMPARE(report.value("worktype").toString(), QString("计划"));
    }

    void feedsGiveTheirKinds()
    {
        fillTheDay();
        // Keyed by caption, so a later item replaces an earlier one with the same caption. Plans 1
        // and 2 share 计划-待办, which is why the id is cut off before that comparison.
        QHash<QString, QString> kinds;
        for (const QVariant &value : board()->getHandledWorks("20300103").value("list").toList()
                + board()->getUnhandleWorks("20300103").value("list").toList()) {
            const QVariantMap item = value.toMap();
            kinds.insert(item.value("caption").toString(),
                item.value("type").toString() + "|" + item.value("imagepath").toString() + "|"
                    + item.value("idisstring").toString() + "|" + item.value("msgid").toString());
        }
        QCOMPARE(kinds.value("计划-新建"), QString("plan|../views/images/planalert.png|0|2"));
        QCOMPARE(kinds.value("计划-待办").section('|', 0, 2), QString("plan|../views/images/planalert.png|0"));
        QCOMPARE(kinds.value("日程-完成"), QString("schedule|../views/images/schedulealert.png|0|12"));
        QCOMPARE(kinds.value("便签-新建"), QString("note|../views/images/notealert.png|0|21"));
        // The flag before the id is 1 where the id is a text, as in the calendar, and 0 for the
        // numeric ids of plans, schedules and notes.
        QCOMPARE(kinds.value("日程Todo-完成"), QString("calendar|../views/images/workcalendaralert.png|1|{c2}"));
        QCOMPARE(kinds.value("日程Todo-待办"), QString("calendar|../views/images/workcalendaralert.png|1|{c1}"));
    }

    // One plan from 1 to 5 January, seen from several days: its start time on the first day, 今日 in
    // between, its end time on the last day and nothing afterwards. Only the first day has a 新建
    // item, at the last change, 07:45. The day must be written as yyyyMMdd; with dashes both feeds
    // stay empty.
    void planFeedTimes_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QStringList>("done");
        QTest::newRow("first day") << "20300101" << QStringList { "计划-待办|五天|08:00" }
                                   << QStringList { "计划-新建|五天|07:45" };
        QTest::newRow("inside") << "20300103" << QStringList { "计划-待办|五天|今日" } << QStringList {};
        QTest::newRow("last day") << "20300105" << QStringList { "计划-待办|五天|18:00" } << QStringList {};
        QTest::newRow("after") << "20300106" << QStringList {} << QStringList {};
        QTest::newRow("day with dashes") << "2030-01-01" << QStringList {} << QStringList {};
    }

    void planFeedTimes()
    {
        QFETCH(QString, day);
        QFETCH(QStringList, open);
        QFETCH(QStringList, done);
        plans({ office("planid", 1, "五天", "2030-01-01 08:00", "2030-01-05 18:00", "2030-01-01 07:45", 0) });
        // Asks the controller directly, without the board's merge. counted() turns the bare list
        // into the map with "list" that shown() reads.
        QCOMPARE(shown(WorkBoardFeed::counted(PlanController::getInstance()->getUnhandlePlans(day))), open);
        QCOMPARE(shown(WorkBoardFeed::counted(PlanController::getInstance()->getHandledPlans(day))), done);
        QVERIFY(NoteController::getInstance()->getHandledNotes(day).isEmpty());
    }

    // Without a catalogue entry the name part of the caption is empty, but the item itself is kept
    // and its caption begins at the dash.
    void noFunctionNameGivesBareSuffix()
    {
        FunctionTest::clearTables({ "funclist" });
        schedules({ office("msgid", 11, "值班", "2030-01-03 08:00", "2030-01-03 18:00", "2030-01-03 08:00", 0) });
        QCOMPARE(shown(board()->getUnhandleWorks("20300103")), QStringList { "-待办|值班|18:00" });
    }

    // Each row gives a feed, a day and the expected items with their id as a fourth part. Visits 9
    // and 10 ran on 1 January 2020, yet the open feed of that day is empty: only runs still ahead
    // count, which is why visit 7 is set in 2099.
    void customerFeeds_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("own customers of the day") << "users"
                                                  << "20300103" << QStringList { "我的客户-添加|王客户|09:15|u1" };
        QTest::newRow("customer before midnight") << "users"
                                                  << "20300102" << QStringList { "我的客户-添加|昨天的|23:59|u5" };
        QTest::newRow("no customers") << "users"
                                      << "20300104" << QStringList {};
        QTest::newRow("day with dashes") << "users"
                                         << "2030-01-03" << QStringList {};
        // By itself the feed gives 08:00 before 16:40, the reverse of the board, whose order comes
        // with its own merge.
        QTest::newRow("own visits written")
            << "visits"
            << "20300103" << QStringList { "客户记录-新建| - 无名|08:00|9", "客户记录-新建|王客户 - 拜访|16:40|7" };
        QTest::newRow("own visits to come") << "open visits"
                                            << "20990506" << QStringList { "客户记录-新建|王客户 - 拜访|08:30|7" };
        QTest::newRow("visits already run") << "open visits"
                                            << "20200101" << QStringList {};
    }

    void customerFeeds()
    {
        QFETCH(QString, feed);
        QFETCH(QString, day);
        QFETCH(QStringList, items);
        fillTheCustomers();
        OrgCrmRelatedController *customers = OrgCrmRelatedController::getInstance();
        // A name other than "users" and "visits" falls through to the open visits, so a misspelt
        // feed in a data row would quietly query those.
        const QVariantList found = feed == "users" ? customers->getHandledOrgCrmUsers(day)
            : feed == "visits"                     ? customers->getHandledOrgCrmMsgs(day)
                                                   : customers->getUnhandleOrgCrmMsgs(day);
        QStringList shownItems;
        for (const QVariant &value : found) {
            const QVariantMap item = value.toMap();
            shownItems << item.value("caption").toString() + "|" + item.value("content").toString() + "|"
                    + item.value("time").toString() + "|" + item.value("msgid").toString();
            QCOMPARE(item.value("type").toString(), QString(feed == "users" ? "orgcrmuser" : "orgcrmmsg"));
            QCOMPARE(item.value("imagepath").toString(), QString("../images/orgcrmuseralert.png"));
            // Both customer feeds flag their ids as text, even the visits, whose id is the numeric
            // packid.
            QCOMPARE(item.value("idisstring").toInt(), 1);
            // The item carries the customer's stored values too.
            if (feed == "users")
                QCOMPARE(item.value("crmusername").toString(), item.value("content").toString());
        }
        QCOMPARE(shownItems, items);
    }

    // The table's customers of a day: the user's own, from its midnight to the next, as listed.
    void customersCreatedOnADay()
    {
        fillTheCustomers();
        // The cast gives null if the registered model is of another class, and the check below
        // then ends the case before the pointer is used.
        auto *table = qobject_cast<OrgCrmUserTableModel *>(CDatabase::getInstance()->getModel("orgcrmuser"));
        QVERIFY(table);
        const auto names = [table](const QString &day) {
            QStringList found;
            for (const QVariant &row : table->getOrgCrmUserByDate(day))
                found << row.toMap().value("crmusername").toString();
            return found;
        };
        QCOMPARE(names("20300103"), QStringList { "王客户" });
        QCOMPARE(names("20300102"), QStringList { "昨天的" });
        QCOMPARE(names("20300104"), QStringList {});
        QCOMPARE(names("2030-01-03"), QStringList {});
        // first() needs a list that is not empty; the comparison for the same day above has ended
        // the case otherwise.
        const QVariantMap first = table->getOrgCrmUserByDate("20300103").first().toMap();
        QCOMPARE(first.value("crmuserid").toString(), QString("u1"));
        QCOMPARE(first.value("createdate").toString(), QString("2030-01-03 09:15:00"));
    }

    void customerFeedsReachTheBoard()
    {
        fillTheDay();
        fillTheCustomers();
        const QStringList done = shown(board()->getHandledWorks("20300103"));
        QVERIFY(done.contains("我的客户-添加|王客户|09:15"));
        QVERIFY(done.contains("客户记录-新建|王客户 - 拜访|16:40"));
        // The visit at 16:40 must stand directly before the plan at 16:20, which shows that
        // customer items are sorted in with the others and not appended. Both texts are known to
        // exist only if the earlier checks and fillTheDay() hold.
        QCOMPARE(done.indexOf("客户记录-新建|王客户 - 拜访|16:40"), done.indexOf("计划-完成|已完成|16:20") - 1);
        // The items of fillTheDay() end in January 2030, so the visit is alone on this day.
        QCOMPARE(shown(board()->getUnhandleWorks("20990506")), QStringList { "客户记录-新建|王客户 - 拜访|08:30" });
    }

    // Reads the reports by day and from a given moment on. The moment itself is included: from
    // 17:00:00 on 2 January the schedule's report of that very second is found, and one second
    // later the plan's report of 3 January comes instead. The first call gives only the earlier
    // report, not both.
    void workInfos()
    {
        fillTheDay();
        const QVariantMap day = board()->getWorkInfosByDay("20300103");
        QCOMPARE(day.value("count").toInt(), 1);
        QVERIFY(QDateTime::fromString(day.value("nowdatetime").toString(), "yyyyMMdd hh:mm:ss").isValid());
        QCOMPARE(shown(board()->getWorkInfosByDayAfter("20300102 17:00:00")), QStringList { "日程-办理|值班|17:00" });
        QCOMPARE(
            shown(board()->getWorkInfosByDayAfter("20300102 17:00:01")), QStringList { "计划-办理|全年目标|17:00" });
        QCOMPARE(board()->getWorkInfosByDay("20300104").value("count").toInt(), 0);
        // The reports are still stored, but without the user's own row in emp both ways of reading
        // them come back empty.
        FunctionTest::clearTables({ "emp" });
        QVERIFY(board()->getWorkInfos("20300103").isEmpty());
        QCOMPARE(board()->getWorkInfosByDayAfter("20300102 17:00:00").value("count").toInt(), 0);
    }
};

// The .moc include below has to stay: a class with Q_OBJECT declared in a .cpp file gets its
// meta-object code that way.
EK_TEST_GUILESS_MAIN(TestWorkBoard)
#include "tst_workboard.moc"

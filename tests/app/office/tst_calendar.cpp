/*
 * Feeds calendar replies to the controller and checks what ends up in the calendar table and in
 * the lists, day views and feeds read back from it. A typical test builds entries with entry(),
 * sends them through merge(), which waits for the refresh signal, and then compares raw rows or
 * the controller's answers. The controller and database are shared by the tests, so init() empties
 * the tables, logs in as 10001 and refills the employees first. Dates are fixed: the default entry
 * runs from 17 to 19 January 2030, and most day arguments are chosen around it.
 */
#include "calendarcontroller.h"
#include "calendarlistmodel.h"
#include "calendartablemodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "functiontest.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>

// The shared calendar over a temporary database, without a service: replies are handed to the
// controller's slot as the facade would.
class TestCalendar : public QObject
{
    Q_OBJECT

private:
    static CalendarController *controller() { return CalendarController::getInstance(); }
    static CalendarTableModel *calendar() { return FunctionTest::table<CalendarTableModel>("calendar"); }

    // One element of a reply's data array. By default it is open (status 0), created by 10001 and
    // shared with 10002. The share id is a string but the warn id a number; valuesAreConverted()
    // shows that the other type is not taken over.
    static QJsonObject entry(const QString &schedule, int editType, const QString &content,
        const QString &start = "2030-01-17 09:00:00", const QString &end = "2030-01-19 18:00:00", int status = 0,
        const QJsonObject &more = {})
    {
        QJsonObject json { { "schedule", schedule }, { "edittype", editType }, { "createekid", 10001 },
            { "createdate", "2030-01-01 08:00:00" }, { "startdate", start }, { "enddate", end }, { "content", content },
            { "sharetype", 2 }, { "sharelist", QJsonArray { QJsonObject { { "id", "10002" } } } }, { "status", status },
            { "important", 1 }, { "warn", QJsonArray { QJsonObject { { "id", 2 } } } } };
        // Inserting an existing key replaces its value, so `more` can override a default as well
        // as add a key: passing createekid 10002 makes the entry a colleague's.
        for (auto it = more.begin(); it != more.end(); ++it)
            json.insert(it.key(), it.value());
        return json;
    }

    // Sends an accepted reply (result 0) and blocks until its merge is announced. A failed QVERIFY
    // leaves only this helper: the caller runs on, with the test already marked as failed.
    static void merge(
        const QJsonArray &data, const QString &getdate = "2030-01-18 10:00:00", const QString &orgid = "1001")
    {
        // wait() counts only signals that arrive while it runs, so this relies on the refresh
        // being delivered through the event loop, not within the slot call.
        QSignalSpy refreshed(controller(), &CalendarController::refreshOwnCals);
        controller()->slot_onRecvCalendar(QVariantMap { { "orgid", orgid.toInt() }, { "result", 0 },
            { "calendardata", QJsonObject { { "data", data }, { "getdate", getdate } } } });
        QVERIFY(refreshed.wait(5000));
    }

    // Reads the table with plain SQL instead of through a model, so tests see what was really
    // stored. Rows come in id order, the values of each joined by '|'. The column list becomes
    // part of the statement, so pass only literals.
    static QStringList rows(const QString &columns = "msgid, content, lastdate")
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select " + columns + " from calendar order by id");
        QStringList found;
        while (query.next()) {
            QStringList values;
            // The number of columns is taken from the commas: "msgid, content, lastdate" has two,
            // so three values are read. An expression with a comma of its own would be counted as
            // two columns.
            for (int i = 0; i < columns.count(',') + 1; ++i)
                values << query.value(i).toString();
            found << values.join('|');
        }
        return found;
    }

    // The employee is stored as seen by login 10001 in organisation 1001, the pair init() logs in
    // with; a test that needs another account or organisation can't use this helper as it is.
    static void addEmployee(const QString &deptno, const QString &ekid, const QString &name)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) values('10001', "
                      "'1001', ?, ?, 0, ?, ?, '')");
        query.addBindValue(deptno);
        query.addBindValue("u" + ekid);
        query.addBindValue(ekid);
        query.addBindValue(name);
        QVERIFY(query.exec());
    }

    // A map without a name adds an empty string instead of being skipped. That lets sharedWith()
    // tell one nameless employee, { "" }, from no employee at all.
    static QStringList names(const QVariantList &employees)
    {
        QStringList found;
        for (const QVariant &employee : employees)
            found << employee.toMap().value("name").toString();
        return found;
    }

private slots:
    void initTestCase()
    {
        CDatabase::getInstance();
        controller();
    }

    // QtTest runs this before each test function and again before each data row, so an "{a}"
    // merged for one row is gone for the next. Department 1 holds 张伟 and 王芳, department 2 holds
    // 李娜; sharedWith_data() depends on that split.
    void init()
    {
        FunctionTest::clearTables({ "calendar", "emp" });
        FunctionTest::logInAs(10001, "1001");
        addEmployee("1", "10001", "张伟");
        addEmployee("1", "10002", "王芳");
        addEmployee("2", "10003", "李娜");
        // The list models are reloaded last, once tables and login are in the state the test
        // starts from.
        controller()->refershModel();
    }

    // Crosses "already stored" with the edit type. Type 0 inserts a missing entry but leaves a
    // stored one alone, 1 writes in both cases, 2 leaves no row, and the unknown 7 doesn't touch
    // the stored row.
    void merge_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("editType");
        QTest::addColumn<QStringList>("after");
        // The third field is the getdate of the reply that wrote the row, not a date of the entry,
        // so it tells which of the two replies was applied last.
        const QString old = "{a}|旧的|2030-01-01 00:00:00";
        const QString fresh = "{a}|新的|2030-01-18 10:00:00";
        QTest::newRow("stored, unchanged") << true << 0 << QStringList { old };
        QTest::newRow("stored, edited") << true << 1 << QStringList { fresh };
        QTest::newRow("stored, deleted") << true << 2 << QStringList {};
        QTest::newRow("stored, unknown edit type") << true << 7 << QStringList { old };
        QTest::newRow("new") << false << 0 << QStringList { fresh };
        QTest::newRow("new, edited") << false << 1 << QStringList { fresh };
        QTest::newRow("new, deleted") << false << 2 << QStringList {};
    }

    // Shares its name with the helper above; calls with arguments pick the helper. For "stored,
    // unchanged" the first reply stores 旧的, the second brings 新的 with type 0, and the old text and
    // date must both remain.
    void merge()
    {
        QFETCH(bool, stored);
        QFETCH(int, editType);
        QFETCH(QStringList, after);
        if (stored)
            merge({ entry("{a}", 0, "旧的") }, "2030-01-01 00:00:00");
        merge({ entry("{a}", editType, "新的") });
        QCOMPARE(rows(), after);
    }

    // The second "{a}" has to find the row the first one inserted moments before in the same
    // reply: three entries give two rows, and 第二版 wins.
    void oneReplyAppliesInOrder()
    {
        merge({ entry("{a}", 0, "第一版"), entry("{a}", 1, "第二版"), entry("{b}", 0, "别的") });
        QCOMPARE(rows("msgid, content"), QStringList({ "{a}|第二版", "{b}|别的" }));
        QCOMPARE(calendar()->getLastDate("1001"), QString("2030-01-18 10:00:00"));
    }

    // The expected text is sharelist|warn|sharetype|createekid. In "lists", the warn ids 0 and 4
    // become "0;4" and the empty share list an empty field, hence "|0;4|2|10001".
    void valuesAreConverted_data()
    {
        QTest::addColumn<QJsonObject>("more");
        QTest::addColumn<QString>("stored");
        QTest::newRow("lists") << QJsonObject {
            { "warn", QJsonArray { QJsonObject { { "id", 0 } }, QJsonObject { { "id", 4 } } } },
            { "sharelist", QJsonArray {} }
        } << "|0;4|2|10001";
        // An id of the wrong type keeps its place but loses its value: the numeric share id 7
        // becomes empty, so 7 and "8" give ";8", and the warn id "x" becomes 0.
        QTest::newRow("ids of other types") << QJsonObject { { "warn", QJsonArray { QJsonObject { { "id", "x" } } } },
            { "sharelist", QJsonArray { QJsonObject { { "id", 7 } }, QJsonObject { { "id", "8" } } } } }
                                            << ";8|0|2|10001";
        // Numbers sent as strings are stored as 0, and a list that is a string or null as empty
        // text.
        QTest::newRow("missing and mistyped") << QJsonObject { { "sharetype", "2" }, { "warn", "0;1" },
            { "createekid", "10001" }, { "sharelist", QJsonValue() } }
                                              << "||0|0";
    }

    void valuesAreConverted()
    {
        QFETCH(QJsonObject, more);
        QFETCH(QString, stored);
        merge({ entry("{a}", 0, "x", "2030-01-17 09:00:00", "2030-01-19 18:00:00", 0, more) });
        QCOMPARE(rows("sharelist, warn, sharetype, createekid"), QStringList { stored });
    }

    // Each reply has a later getdate than the one before. The last date of 1001 must be that of
    // "{theirs}", 3 January, and not the 4 January of organisation 1002.
    void readsKeepToAccountAndOrganisation()
    {
        merge({ entry("{own}", 0, "自己的") }, "2030-01-02 00:00:00");
        merge({ entry("{theirs}", 0, "同事的", "2030-01-17 09:00:00", "2030-01-19 18:00:00", 0,
                  { { "createekid", 10002 }, { "sharelist", QJsonArray { QJsonObject { { "id", "10001" } } } } }) },
            "2030-01-03 00:00:00");
        merge({ entry("{other org}", 0, "别的机构") }, "2030-01-04 00:00:00", "1002");
        // "{theirs}" came later but is shared with 10001; the expected value matches the share
        // list of "{own}".
        QCOMPARE(calendar()->getLastCalShareList(), QString("10002"));
        QCOMPARE(controller()->getUserList(), QStringList { "10002" });
        QCOMPARE(calendar()->getLastDate("1001"), QString("2030-01-03 00:00:00"));
        QCOMPARE(calendar()->getCalendarbyMsgid("1001", "{own}").value("content").toString(), QString("自己的"));
        QVERIFY(calendar()->getCalendarbyMsgid("1001", "{other org}").isEmpty());

        // Only the login changes here and the rows stay in the table, so the empty answers show
        // that the reads filter by account.
        FunctionTest::logInAs(10009, "1001");
        QCOMPARE(calendar()->getLastDate("1001"), QString());
        QCOMPARE(calendar()->getLastCalShareList(), QString());
        QVERIFY(controller()->getUserList().isEmpty());
        QVERIFY(calendar()->getCalendarbyMsgid("1001", "{own}").isEmpty());
        // The pending model may still hold the rows loaded for 10001, so it is reloaded before it
        // is counted.
        controller()->refershModel();
        QCOMPARE(controller()->pendingModel()->rowCount(), 0);
    }

    // A hostile id is a value like any other, never part of the statement.
    void idsAreBound()
    {
        merge({ entry("x' or '1'='1", 0, "引号") });
        QCOMPARE(calendar()->getCalendarbyMsgid("1001", "x' or '1'='1").value("content").toString(), QString("引号"));
        // Pasted between quotes in a statement, this text would make the condition true for stored
        // rows; as a bound value it equals no msgid. The next check does the same with the
        // organisation.
        QVERIFY(calendar()->getCalendarbyMsgid("1001", "' or '1'='1").isEmpty());
        QVERIFY(calendar()->getCalendarbyMsgid("1001' or '1'='1", "x' or '1'='1").isEmpty());
    }

    // Only status 1 counts as done; status 2 stays with the pending entries, in the order of the
    // reply.
    void listsSplitPendingAndDone()
    {
        // The testers are attached before the merge so that they follow the models' signals while
        // rows change; in QtTest mode an inconsistency fails this test.
        QAbstractItemModelTester pending(
            controller()->pendingModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester done(
            controller()->doneModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        merge({ entry("{open}", 0, "待办", "2030-01-17 09:00:00", "2030-01-19 18:00:00", 0),
            entry("{other}", 0, "状态2", "2030-01-17 09:00:00", "2030-01-19 18:00:00", 2),
            entry("{done}", 0, "完成", "2030-01-17 09:00:00", "2030-01-19 18:00:00", 1) });
        CalendarListModel *open = controller()->pendingModel();
        QCOMPARE(open->rowCount(), 2);
        QCOMPARE(open->data(open->index(1), CalendarTableModel::MsgIdRole).toString(), QString("{other}"));
        QCOMPARE(controller()->doneModel()->rowCount(), 1);
        // Two rows make index 1 the last one. Asking for row 2 must give an invalid variant, not a
        // neighbour's data.
        QVERIFY(!open->data(open->index(2), CalendarTableModel::MsgIdRole).isValid());
        QCOMPARE(open->data(open->index(0), CalendarTableModel::CreateEkidRole).toMap().value("name").toString(),
            QString("张伟"));
        QCOMPARE(open->data(open->index(0), CalendarTableModel::WarnRole).toStringList(), QStringList { "2" });
    }

    // Share type 0 ignores the list and names the whole organisation, 1 reads the ids as
    // departments and 2 as employees. Names follow the order of the list: departments "2", "1"
    // give 李娜 before 张伟 and 王芳.
    void sharedWith_data()
    {
        QTest::addColumn<int>("shareType");
        QTest::addColumn<QJsonArray>("list");
        QTest::addColumn<QStringList>("names");
        // Ids are sent as strings because a numeric share id would be stored as empty.
        auto ids = [](const QStringList &values) {
            QJsonArray array;
            for (const QString &value : values)
                array.append(QJsonObject { { "id", value } });
            return array;
        };
        QTest::newRow("organisation") << 0 << ids({ "10003" }) << QStringList { "张伟", "王芳", "李娜" };
        QTest::newRow("departments") << 1 << ids({ "2", "1" }) << QStringList { "李娜", "张伟", "王芳" };
        QTest::newRow("colleagues") << 2 << ids({ "10003", "10002" }) << QStringList { "李娜", "王芳" };
        // With share type 2, an empty list or an unknown id still gives one employee without a
        // name, while an unknown share type gives an empty list.
        QTest::newRow("no colleague") << 2 << ids({}) << QStringList { "" };
        QTest::newRow("unknown colleague") << 2 << ids({ "99999" }) << QStringList { "" };
        QTest::newRow("other share type") << 5 << ids({ "10002" }) << QStringList {};
    }

    void sharedWith()
    {
        QFETCH(int, shareType);
        QFETCH(QJsonArray, list);
        QFETCH(QStringList, names);
        merge({ entry("{a}", 0, "x", "2030-01-17 09:00:00", "2030-01-19 18:00:00", 0,
            { { "sharetype", shareType }, { "sharelist", list } }) });
        const QVariantMap shown = controller()->getOneCalendarById(0, "{a}");
        // The class name is needed: the fetched local `names` hides the helper.
        QCOMPARE(TestCalendar::names(shown.value("sharelist").toList()), names);
    }

    // Both ends count: the entry starts on the 17th at 09:00 and ends on the 19th at 18:00, and is
    // listed on each of the three days. Days are written yyyyMMdd; the dashed form finds nothing.
    void dayLists_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<int>("count");
        QTest::newRow("day before") << "20300116" << 0;
        QTest::newRow("first day") << "20300117" << 1;
        QTest::newRow("middle") << "20300118" << 1;
        QTest::newRow("last day") << "20300119" << 1;
        QTest::newRow("day after") << "20300120" << 0;
        QTest::newRow("not a day") << "2030-01-18" << 0;
    }

    void dayLists()
    {
        QFETCH(QString, day);
        QFETCH(int, count);
        merge({ entry("{a}", 0, "季度评审\n第二行") });
        const QVariantMap shown = controller()->getDayCalendars(0, day);
        QCOMPARE(shown.value("count").toInt(), count);
        QCOMPARE(shown.value("datelist").toList().size(), count);
        // With 1 as its first argument the call must leave out this open entry, even on the days
        // it runs.
        QCOMPARE(controller()->getDayCalendars(1, day).value("count").toInt(), 0);
    }

    // The caption is the first line, cut to 12 characters: a line of nine stays whole, one of 30
    // or 20 is shortened. Wide characters and Latin letters are cut at the same count.
    void captions_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("caption");
        QTest::newRow("short first line") << "九个字的第一行内容\n更多"
                                          << "九个字的第一行内容";
        QTest::newRow("one long line") << QString(30, QChar(0x5b57)) << QString(12, QChar(0x5b57));
        QTest::newRow("long first line") << QString(20, 'a') + "\nb" << QString(12, 'a');
        QTest::newRow("mark-up kept as text") << "<b>粗</b>"
                                              << "<b>粗</b>";
    }

    void captions()
    {
        QFETCH(QString, content);
        QFETCH(QString, caption);
        merge({ entry("{a}", 0, content) });
        // value(0) of an empty list gives an empty map, so a missing item shows up as a failed
        // comparison and not as a crash.
        const QVariantMap item
            = controller()->getDayCalendars(0, "20300118").value("datelist").toList().value(0).toMap();
        QCOMPARE(item.value("caption").toString(), caption);
        QCOMPARE(item.value("content").toString(), content);
        // The open feed carries the shortened text under "content", where the day list has the
        // full text; the feed's own "caption" is a fixed title, checked in openFeedTimes().
        QCOMPARE(controller()->getUnhandleCalendars("20300118").value(0).toMap().value("content").toString(), caption);
    }

    // The first argument selects by state: 0 finds open and finished entries alike, 1 only the
    // finished one, and 2 doesn't find the finished one either. No match gives an empty map.
    void oneEntry()
    {
        merge({ entry("{open}", 0, "待办"),
            entry("{done}", 0, "完成", "2030-01-17 09:00:00", "2030-01-19 18:00:00", 1) });
        QCOMPARE(controller()->getOneCalendarById(0, "{open}").value("content").toString(), QString("待办"));
        QCOMPARE(controller()->getOneCalendarById(0, "{done}").value("content").toString(), QString("完成"));
        QVERIFY(controller()->getOneCalendarById(1, "{open}").isEmpty());
        QVERIFY(controller()->getOneCalendarById(2, "{done}").isEmpty());
        QVERIFY(controller()->getOneCalendarById(0, "{none}").isEmpty());
        const QVariantMap shown = controller()->getOneCalendarById(1, "{done}");
        QCOMPARE(shown.value("createekid").toMap().value("ekid").toString(), QString("10001"));
        QCOMPARE(shown.value("warn").toStringList(), QStringList { "2" });
        QCOMPARE(shown.value("editstatus").toInt(), 1);
    }

    // Times as seen on 18 January. The end wins if it falls on that day, so an entry from 09:00 to
    // 17:30 shows 17:30; otherwise the start is shown if it falls there, and 全天 if neither does.
    void openFeedTimes_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("time");
        QTest::newRow("starts and ends on the day") << "2030-01-18 09:00:00"
                                                    << "2030-01-18 17:30:00"
                                                    << "17:30";
        QTest::newRow("ends on the day") << "2030-01-10 09:00:00"
                                         << "2030-01-18 17:30:00"
                                         << "17:30";
        QTest::newRow("starts on the day") << "2030-01-18 09:05:00"
                                           << "2030-01-20 17:30:00"
                                           << "09:05";
        QTest::newRow("spans the day") << "2030-01-10 09:00:00"
                                       << "2030-01-20 17:30:00"
                                       << "全天";
    }

    void openFeedTimes()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, time);
        merge({ entry("{a}", 0, "评审", start, end) });
        const QVariantList items = controller()->getUnhandleCalendars("20300118");
        QCOMPARE(items.size(), 1);
        const QVariantMap item = items.first().toMap();
        QCOMPARE(item.value("time").toString(), time);
        QCOMPARE(item.value("caption").toString(), QString("日程Todo-待办"));
        QCOMPARE(item.value("msgid").toString(), QString("{a}"));
        QCOMPARE(item.value("type").toString(), QString("calendar"));
        QCOMPARE(item.value("idisstring").toInt(), 1);
        QCOMPARE(item.value("imagepath").toString(), QString("../views/images/workcalendaralert.png"));
        QVERIFY(controller()->getHandledCalendars("20300118").isEmpty());
    }

    // A finished entry is listed on the day of the reply's getdate, with that time, and only if
    // the day lies within the entry's run of 17 to 19 January. The 21st matches the getdate but is
    // past the end. An empty time means no item is expected.
    void doneFeed_data()
    {
        QTest::addColumn<QString>("getdate");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("time");
        QTest::newRow("done on the day") << "2030-01-18 10:40:00"
                                         << "20300118"
                                         << "10:40";
        QTest::newRow("done another day") << "2030-01-17 10:40:00"
                                          << "20300118"
                                          << "";
        QTest::newRow("done after its end") << "2030-01-21 10:40:00"
                                            << "20300121"
                                            << "";
    }

    void doneFeed()
    {
        QFETCH(QString, getdate);
        QFETCH(QString, day);
        QFETCH(QString, time);
        merge({ entry("{a}", 0, "评审", "2030-01-17 09:00:00", "2030-01-19 18:00:00", 1) }, getdate);
        const QVariantList items = controller()->getHandledCalendars(day);
        QCOMPARE(items.size(), time.isEmpty() ? 0 : 1);
        if (!time.isEmpty()) {
            QCOMPARE(items.first().toMap().value("time").toString(), time);
            QCOMPARE(items.first().toMap().value("caption").toString(), QString("日程Todo-完成"));
        }
        // A finished entry must stay out of the open feed, also on the 18th, when it is still
        // running.
        QVERIFY(controller()->getUnhandleCalendars(day).isEmpty());
    }

    void refusedRepliesMergeNothing()
    {
        QSignalSpy refreshed(controller(), &CalendarController::refreshOwnCals);
        controller()->slot_onRecvCalendar(QVariantMap { { "orgid", 1001 }, { "result", 1 },
            { "calendardata", QJsonObject { { "data", QJsonArray { entry("{a}", 0, "x") } } } } });
        // An accepted, empty reply serves as a marker: once its refresh has arrived, a count of 1
        // shows that the refused reply announced nothing. Checked right after the slot call, the
        // count could miss a signal still on its way.
        merge({});
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(FunctionTest::count("calendar"), 0);
    }

    void manageAnswersReachTheViews_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("accepted") << 0;
        QTest::newRow("refused") << 1;
    }

    // An accepted and a refused answer are both passed on as the same, unchanged map. There is no
    // wait, so the signal has to be emitted within the slot call.
    void manageAnswersReachTheViews()
    {
        QFETCH(int, result);
        QSignalSpy answers(controller(), &CalendarController::manageResult);
        const QVariantMap answer { { "orgid", 1001 }, { "result", result }, { "id", 3 }, { "edittype", 1 },
            { "createdate", "2030-01-01 08:00:00" }, { "schedule", "{a}" } };
        controller()->slot_onRecvManageCalendarResult(answer);
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.first().first().toMap(), answer);
    }

    void mergesOfTwoOrganisationsKeepTheirOwn()
    {
        QSignalSpy refreshed(controller(), &CalendarController::refreshOwnCals);
        // Four replies are sent without waiting in between, so merges of both organisations can
        // overlap. Each entry uses its organisation's id as msgid and content, so a row written
        // under the wrong organisation would show.
        for (const QString orgid : { "1001", "1002", "1001", "1002" }) {
            controller()->slot_onRecvCalendar(QVariantMap { { "orgid", orgid.toInt() }, { "result", 0 },
                { "calendardata",
                    QJsonObject { { "data", QJsonArray { entry("{" + orgid + "}", 0, orgid) } },
                        { "getdate", "2030-01-18 10:00:00" } } } });
        }
        // One refresh is expected for each reply; the rows may be read only after all four have
        // arrived.
        QTRY_COMPARE(refreshed.count(), 4);
        // The merges run side by side: their rows come in either order.
        QStringList stored = rows("orgid, msgid, content");
        stored.sort();
        // Four replies leave two rows, as the second reply of each organisation repeats a stored
        // msgid.
        QCOMPARE(stored, QStringList({ "1001|{1001}|1001", "1002|{1002}|1002" }));
    }
};

EK_TEST_GUILESS_MAIN(TestCalendar)
#include "tst_calendar.moc"

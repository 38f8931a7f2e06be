/*
 * Pushes hand-made notices through the notification table model and the push controller, then
 * compares the stored rows, the texts made for display and the signals sent. push() and notice()
 * build the input in the shape of a service push, stored() reads the rows back with plain SQL, and
 * storeAt() writes rows past the model where a test needs exact dates and accounts. The tests
 * share one database, login and set of singletons, so init() empties the tables and logs in again
 * before each test and data row, and the expected counts start from zero.
 */
#include "cdatabase.h"
#include "core.h"
#include "datamanager.h"
#include "ektest.h"
#include "ektestgui.h"
#include "functiontest.h"
#include "systemnotificationtablemodel.h"
#include "systemnotifypushcontroller.h"
#include "windowcontroller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QWindow>

// The store of pushed notices, its readers and the push controller over a temporary database.
// 张伟 (10001) is logged in to 1001; 王芳 (10002) is the colleague who causes the notices.
class TestSystemNotices : public QObject
{
    Q_OBJECT

private:
    static SystemNotificationTableModel *table()
    {
        return FunctionTest::table<SystemNotificationTableModel>("systemnotification");
    }

    // The category is given once for the whole push, as "type" beside the list, so notices of two
    // categories need two pushes. Result 0 marks a push that succeeded.
    static QVariantMap push(int category, const QVariantList &notices)
    {
        QJsonArray data;
        for (const QVariant &notice : notices)
            data.append(QJsonObject::fromVariantMap(notice.toMap()));
        return { { "result", 0 }, { "datajson", QJsonObject { { "type", category }, { "data", data } } } };
    }

    static QVariantMap notice(const QVariantMap &fields, const QString &editDate = "2026-12-14 08:00:00")
    {
        QVariantMap notice { { "createekid", 10002 }, { "createdate", "2026-12-14 07:00:00" }, { "editdate", editDate },
            { "startdate", "2026-12-14 09:00:00" }, { "enddate", "2026-12-14 18:00:00" } };
        // insert() replaces a value already there, so a test's fields win over the defaults:
        // createekid 10001 in the fields displaces 10002.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            notice.insert(it.key(), it.value());
        return notice;
    }

    // Every stored row's columns by name.
    static QList<QVariantMap> stored()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select category, createekid, objectid, content, edittype, usertype, caption, packid, crmusername, "
                   "read, loginekid, orgid from systemnotification order by id");
        QList<QVariantMap> rows;
        while (query.next()) {
            QVariantMap row;
            // The bound is the number of columns in the select above. A column added there needs a
            // higher bound, or it is missing from the maps.
            for (int i = 0; i < 12; ++i)
                row.insert(query.record().fieldName(i), query.value(i));
            rows << row;
        }
        return rows;
    }

    static void exec(const QString &sql)
    {
        // A failing QVERIFY2 leaves this helper only; the failure is recorded, but the caller runs
        // on to its next statement.
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY2(query.exec(sql), qPrintable(sql));
    }

    // A stored work (category 1) or customer (4) notice of an account at a time.
    static void storeAt(int category, const QString &editDate, const QString &ekid = "10001",
        const QString &objectId = "1", const QString &packId = QString())
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("insert into systemnotification(orgid, loginekid, read, category, objectid, editdate, packid, "
                      "content) values('1001', ?, 0, ?, ?, ?, ?, 'x')");
        // The values are bound by position, so their order must follow the question marks:
        // account, category, object, date, record. The organisation, the unread mark and the
        // content are fixed in the statement.
        query.addBindValue(ekid);
        query.addBindValue(category);
        query.addBindValue(objectId);
        query.addBindValue(editDate);
        // An omitted packid is bound as a null variant, so the column holds NULL and not an empty
        // text.
        query.addBindValue(packId.isNull() ? QVariant(QVariant::String) : QVariant(packId));
        QVERIFY(query.exec());
    }

    // A column value as text, NULL shown as such.
    static QString shown(const QVariant &value) { return value.isNull() ? QString("NULL") : value.toString(); }

    static int count() { return FunctionTest::count("systemnotification"); }

private slots:
    void initTestCase()
    {
        CDatabase::getInstance();
        Core::getInstance();
    }

    void init()
    {
        // The rows added below feed the expected sentences: the emp row gives 10002 the name 王芳,
        // and the funclist rows hold the captions 项目计划 and 日程任务 that the plan and schedule
        // sentences contain. A change to either text must be made in the data tables too.
        FunctionTest::clearTables({ "systemnotification", "emp", "funclist" });
        FunctionTest::logInAs(10001, "1001");
        exec("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) values('10001', '1001', "
             "'1', 'u2', 0, '10002', '王芳', '13800010002')");
        exec("insert into funclist(orgid, loginekid, caption, functype, itype) values('1001', '10001', '项目计划', 1, 3)");
        exec("insert into funclist(orgid, loginekid, caption, functype, itype) values('1001', '10001', '日程任务', 2, 3)");
    }

    // The pushed key for the object differs by category: "schedule" for 0, "projectid" for 1,
    // "jobid" for 2. The caption comes from "content" for 0 and from "sname" for 1 and 2. A null
    // in an expected column means that the row is stored with NULL there.
    void workNoticeSentences_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QVariant>("content");
        QTest::addColumn<QVariant>("caption");
        QTest::addColumn<QVariant>("objectid");
        QTest::addColumn<int>("edittype");
        const QVariant null(QVariant::String);
        QTest::newRow("calendar shared") << 0
                                         << QVariantMap { { "usertype", 0 }, { "edittype", 0 }, { "schedule", "c-9" },
                                                { "content", "年会" } }
                                         << QVariant("王芳共享一个日程Todo给你") << QVariant("年会") << QVariant("c-9") << 0;
        QTest::newRow("schedule assigned") << 2
                                           << QVariantMap { { "usertype", 0 }, { "edittype", 0 }, { "jobid", 77 },
                                                  { "sname", "周报" } }
                                           << QVariant("王芳指派一个日程任务给你") << QVariant("周报") << QVariant("77") << 0;
        // Both etype 0 and edittype 1 are pushed, and the row must hold 0: for a plan etype
        // decides. Etype 0 asks to look the plan through, etype 1 in the next row reports an
        // update.
        QTest::newRow("plan to look through") << 1
                                              << QVariantMap { { "usertype", 1 }, { "etype", 0 }, { "edittype", 1 },
                                                     { "projectid", 5 }, { "sname", "发布" } }
                                              << QVariant("王芳请你查阅一个项目计划") << QVariant("发布") << QVariant("5")
                                              << 0;
        QTest::newRow("plan updated") << 1
                                      << QVariantMap { { "usertype", 1 }, { "etype", 1 }, { "projectid", 5 },
                                             { "sname", "发布" } }
                                      << QVariant("王芳更新了一个项目计划") << QVariant("发布") << QVariant("5") << 1;
        // Without a sentence the notice is still stored, with its object id and edit type.
        QTest::newRow("no sentence for usertype -1") << 2
                                                     << QVariantMap { { "usertype", -1 }, { "edittype", 1 },
                                                            { "jobid", 3 } }
                                                     << null << null << QVariant("3") << 1;
        QTest::newRow("deleted item") << 0 << QVariantMap { { "usertype", 0 }, { "edittype", 2 }, { "schedule", "c" } }
                                      << null << null << QVariant("c") << 2;
        // The push names neither an object nor an edit type, so the id is NULL and the edit type
        // falls back to -1, which keeps it apart from the valid 0.
        QTest::newRow("colleague recommendation") << 3 << QVariantMap { { "usertype", 0 } } << null << null << null
                                                  << -1;
        // The jobid is the text "8" here and the stored id is "0", whereas the number 77 above is
        // stored as "77". The sentence and the edit type do not depend on it.
        QTest::newRow("id pushed as text") << 2 << QVariantMap { { "usertype", 0 }, { "edittype", 1 }, { "jobid", "8" } }
                                           << QVariant("王芳更新了一个日程任务") << null << QVariant("0") << 1;
    }

    void workNoticeSentences()
    {
        QFETCH(int, category);
        QFETCH(QVariantMap, fields);
        table()->updateSystemNotification(push(category, { notice(fields) }));
        const QList<QVariantMap> rows = stored();
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first();
        QFETCH(QVariant, content);
        QFETCH(QVariant, caption);
        QFETCH(QVariant, objectid);
        // Compared through shown(), since a NULL variant and an empty one both turn into an empty
        // string; this way NULL and "" count as different.
        QCOMPARE(shown(row.value("content")), shown(content));
        QCOMPARE(shown(row.value("caption")), shown(caption));
        QCOMPARE(shown(row.value("objectid")), shown(objectid));
        QTEST(row.value("edittype").toInt(), "edittype");
        QCOMPARE(row.value("category").toInt(), category);
        QCOMPARE(row.value("createekid").toString(), QString("10002"));
        // A new row starts unread and belongs to the account and organisation that init() logged
        // in, neither of which is part of the push.
        QCOMPARE(row.value("read").toInt(), 0);
        QCOMPARE(row.value("loginekid").toString() + "/" + row.value("orgid").toString(), QString("10001/1001"));
    }

    void customerNoticeSentences_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QVariant>("content");
        QTest::addColumn<QVariant>("caption");
        QTest::addColumn<QString>("createekid");
        const QVariant null(QVariant::String);
        const QVariantMap customer { { "userid", "crm-1" }, { "name", "客户甲" }, { "packid", "p-1" } };
        // Lays a row's fields over the common customer, so each notice carries the same userid,
        // name and packid, which the test checks once for all kept rows.
        auto with = [customer](const QVariantMap &fields) {
            QVariantMap all = customer;
            for (auto it = fields.begin(); it != fields.end(); ++it)
                all.insert(it.key(), it.value());
            return all;
        };
        // The creator is the logged-in account itself, so the sentence says 我 where the next row,
        // by 10002, has the colleague's name.
        QTest::newRow("user added a customer")
            << with({ { "usertype", 0 }, { "edittype", 0 }, { "createekid", 10001 } }) << true
            << QVariant("我添加了一个客户") << QVariant("[客户甲]") << "10001";
        QTest::newRow("colleague added a customer") << with({ { "usertype", 0 }, { "edittype", 0 } }) << true
                                                    << QVariant("王芳添加了一个客户") << QVariant("[客户甲]") << "10002";
        QTest::newRow("customer updated") << with({ { "usertype", 0 }, { "edittype", 1 } }) << true
                                          << QVariant("王芳更新了客户甲的信息") << QVariant("[客户甲]") << "10002";
        QTest::newRow("customer deleted") << with({ { "usertype", 0 }, { "edittype", 2 } }) << true
                                          << QVariant("王芳删除了客户甲的信息") << QVariant("[客户甲]") << "10002";
        QTest::newRow("customer shared") << with({ { "usertype", 1 }, { "edittype", 0 } }) << true
                                         << QVariant("王芳共享一个客户给你") << QVariant("[客户甲]") << "10002";
        // The one kind that leaves no row. The expected texts are placeholders, as the test
        // returns before it fetches them.
        QTest::newRow("sharing withdrawn") << with({ { "usertype", 1 }, { "edittype", 2 } }) << false << null << null
                                           << "";
        // For visit records the caption is the pushed "msg", not the customer's name in brackets
        // as in the rows above.
        QTest::newRow("visit record written") << with({ { "usertype", 2 }, { "edittype", 0 }, { "msg", "拜访" } })
                                              << true << QVariant("王芳新建了客户甲的记录") << QVariant("拜访") << "10002";
        QTest::newRow("visit record changed") << with({ { "usertype", 2 }, { "edittype", 1 }, { "msg", "拜访" } })
                                              << true << QVariant("王芳更新了客户甲的记录") << QVariant("拜访") << "10002";
        QTest::newRow("visit record deleted") << with({ { "usertype", 2 }, { "edittype", 2 }, { "msg", "拜访" } })
                                              << true << QVariant("王芳删除了客户甲的记录") << QVariant("拜访") << "10002";
        // The push names 10001 as creator and 10002 as reviewer. The stored createekid must be
        // 10002: the reviewer takes the creator's place in the row and in the sentence.
        QTest::newRow("review") << with({ { "usertype", 3 }, { "edittype", 0 }, { "createekid", 10001 },
                                       { "reviewekid", 10002 } })
                                << true << QVariant("王芳点评了你的拜访记录") << null << "10002";
        // An unknown usertype is kept with neither sentence nor caption, unlike the withdrawn
        // sharing, which is dropped.
        QTest::newRow("unknown kind") << with({ { "usertype", 7 }, { "edittype", 0 } }) << true << null << null
                                      << "10002";
    }

    void customerNoticeSentences()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(bool, kept);
        table()->updateSystemNotification(push(4, { notice(fields) }));
        const QList<QVariantMap> rows = stored();
        QCOMPARE(rows.size(), kept ? 1 : 0);
        if (!kept)
            return;
        QFETCH(QVariant, content);
        QFETCH(QVariant, caption);
        QCOMPARE(shown(rows.first().value("content")), shown(content));
        QCOMPARE(shown(rows.first().value("caption")), shown(caption));
        QTEST(rows.first().value("createekid").toString(), "createekid");
        // These three columns are filled whatever the usertype, so a notice without a sentence can
        // still be traced to its customer and visit record.
        QCOMPARE(rows.first().value("objectid").toString(), QString("crm-1"));
        QCOMPARE(rows.first().value("packid").toString(), QString("p-1"));
        QCOMPARE(rows.first().value("crmusername").toString(), QString("客户甲"));
    }

    void pushWithoutNoticesStoresNothing()
    {
        // Two pushes that must add no row: one with a failing result and no datajson at all, and
        // one that succeeded but whose "data" is text where a list belongs.
        table()->updateSystemNotification(QVariantMap { { "result", 1 } });
        table()->updateSystemNotification(QVariantMap { { "result", 0 },
            { "datajson", QJsonObject { { "type", 1 }, { "data", "not a list" } } } });
        QCOMPARE(count(), 0);
        // The same notice twice is two notices.
        const QVariantMap twice = push(1, { notice({ { "usertype", 0 }, { "etype", 0 }, { "projectid", 1 } }) });
        table()->updateSystemNotification(twice);
        table()->updateSystemNotification(twice);
        QCOMPARE(count(), 2);
    }

    void displayTimes_data()
    {
        QTest::addColumn<QString>("editDate");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("display");
        // Ten minutes apart, yet 昨天: calendar days are compared, not hours gone by. The next row
        // is the reverse case, almost 24 hours apart but still the same day, shown as a time.
        QTest::newRow("late yesterday") << "2026-12-13 23:55:00" << "2026-12-14 00:05:00" << "昨天";
        QTest::newRow("early today") << "2026-12-14 00:05:00" << "2026-12-14 23:55:00" << "00:05";
        QTest::newRow("two days ago") << "2026-12-12 08:00:00" << "2026-12-14 09:00:00" << "12-12";
        // A later day gets month and day like an older one; just the same day and the day before
        // have forms of their own.
        QTest::newRow("tomorrow") << "2026-12-15 08:00:00" << "2026-12-14 09:00:00" << "12-15";
        QTest::newRow("not a date") << "14.12.2026" << "2026-12-14 09:00:00" << "";
    }

    void displayTimes()
    {
        QFETCH(QString, editDate);
        QFETCH(QString, now);
        // The present time is passed in, so the results don't depend on when the test runs.
        QTEST(SystemNotificationTableModel::getDisplayTime(
                  editDate, QDateTime::fromString(now, "yyyy-MM-dd hh:mm:ss")),
            "display");
    }

    void readersKeepToTheGroupAndTheAccount()
    {
        // Group 0 takes in categories 0, 1 and 2, group 2 takes in category 4. For 10001 that
        // makes four work notices over two days and two customer notices; the last row belongs to
        // another account and must stay out of every list and count below.
        storeAt(1, "2026-12-14 08:00:00");
        storeAt(2, "2026-12-14 10:30:00");
        storeAt(0, "2026-12-14 09:00:00");
        storeAt(1, "2026-12-13 17:00:00");
        storeAt(4, "2026-12-12 11:00:00", "10001", "crm-1", "p-1");
        storeAt(4, "2026-12-12 12:00:00", "10001", "p-1", "p-2");
        storeAt(1, "2026-12-14 11:00:00", "10003");
        // Each day appears once, the latest first, and the customer notices' 12 December is absent
        // from the work group.
        QCOMPARE(table()->getSysNotifyDateList(0), QVariantList({ "2026-12-14", "2026-12-13" }));
        const QVariantList today = table()->getSysNotifyListByDate(0, "2026-12-14");
        QCOMPARE(today.size(), 3);
        // The latest notice of the day comes first, and its editdate is returned as the time to
        // display, not as the stored date and time.
        QCOMPARE(today.first().toMap().value("editdate").toString(), QString("10:30"));
        QCOMPARE(today.first().toMap().value("category").type(), QVariant::Int);
        // The number of entries in each map is pinned, so adding or dropping a field in the reader
        // means changing it here.
        QCOMPARE(today.first().toMap().size(), 15);
        // A day is matched whole: a pattern sign is no wildcard.
        QVERIFY(table()->getSysNotifyListByDate(0, "2026-12-1%").isEmpty());
        QVERIFY(table()->getSysNotifyListByDate(0, "").isEmpty());
        QCOMPARE(table()->getSysNotifyList(0).size(), 4);
        QCOMPARE(table()->getUnReadCount(0), 4);
        QCOMPARE(table()->getUnReadCount(2), 2);
        // Numbers that are no group give zero, an empty list and a refused deletion, rather than
        // falling back to all notices.
        for (int group : { -1, -2, 3, 5 }) {
            QCOMPARE(table()->getUnReadCount(group), 0);
            QVERIFY(table()->getSysNotifyList(group).isEmpty());
            QVERIFY(!table()->delSysNotifyMsgByType(group));
        }
        table()->readSysNotifyMsgRecord(2);
        QCOMPARE(table()->getUnReadCount(2), 0);
        QCOMPARE(table()->getUnReadCount(0), 4);
        // Although -1 is no group for counting, listing or deleting, here it marks the notices of
        // the work group read as well.
        table()->readSysNotifyMsgRecord(-1);
        QCOMPARE(table()->getUnReadCount(0), 0);
        // Read notices stay listed.
        QCOMPARE(table()->getSysNotifyList(2).size(), 2);

        // Deleting by row id keeps to the account's rows.
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select id from systemnotification where loginekid = '10003'");
        QVERIFY(query.next());
        // The row belongs to 10003, so nothing goes and all seven remain, yet the call returns
        // true: the result does not tell whether a row was removed.
        QVERIFY(table()->delSysNotifyMsgById(query.value(0).toInt()));
        QCOMPARE(count(), 7);
        // Kind 5 compares the visit record, kind 4 the customer; kind 3 removes nothing.
        QVERIFY(!table()->delMultiSysNotifyMsgById("p-1", 3));
        // p-1 is the visit record of one customer row and the customer of the other. Kind 5 must
        // take just the first; a match on either column would remove both at once and leave 0
        // here, not 1.
        QVERIFY(table()->delMultiSysNotifyMsgById("p-1", 5));
        QCOMPARE(table()->getSysNotifyList(2).size(), 1);
        QVERIFY(table()->delMultiSysNotifyMsgById("p-1", 4));
        QCOMPARE(table()->getSysNotifyList(2).size(), 0);
        // The quotes are part of the value sought. The work rows hold object id 1 and would go if
        // the text were read as SQL; all four stay, and the call still returns true.
        QVERIFY(table()->delMultiSysNotifyMsgById("1' or '1' = '1", 1));
        QCOMPARE(table()->getSysNotifyList(0).size(), 4);
        // Deleting the whole group spares the other account's notice, the one row left.
        QVERIFY(table()->delSysNotifyMsgByType(0));
        QCOMPARE(count(), 1);
    }

    // Two pushes in a row: two stores, one alert after the last; with the work-alert view open
    // and unread work notices the view is asked for once.
    void burstOfPushesAlertsOnce()
    {
        SystemNotifyPushController *pushes = SystemNotifyPushController::getInstance();
        QWindow alertWindow;
        // Set before the pushes, since the view is asked for only while such a window is
        // registered.
        WindowController::getInstance()->setWorkAlertWindow(&alertWindow);
        // Both spies must exist before the first push, or a signal sent early would go uncounted.
        QSignalSpy alerted(pushes, &SystemNotifyPushController::alerted);
        QSignalSpy opened(Core::getInstance(), &Core::openWorkAlertView);
        const QVariantMap one = push(1, { notice({ { "usertype", 0 }, { "etype", 0 }, { "projectid", 1 } }) });
        pushes->slot_onRecvPushSystemNotifications(one);
        pushes->slot_onRecvPushSystemNotifications(one);
        // Read before the event loop runs again: the slot only queues a store, so both are still
        // waiting.
        QCOMPARE(pushes->pendingStores(), 2);
        // wait() runs the event loop in which the stores are done. When the alert comes none may
        // be pending and both rows must be there, or whoever reacts to it would read an incomplete
        // table.
        QVERIFY(alerted.wait(10000));
        QCOMPARE(pushes->pendingStores(), 0);
        QCOMPARE(count(), 2);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(alerted.count(), 1);
        WindowController::getInstance()->destroyWorkAlertWindow();
        // Without the view, nothing asks for it.
        pushes->slot_onRecvPushSystemNotifications(one);
        // A further push still raises its alert; the count of requests for the view stays at the 1
        // from before.
        QVERIFY(alerted.wait(10000));
        QCOMPARE(opened.count(), 1);
        // The forwarders mark read and delete.
        pushes->readSysNotifyMsgRecord();
        QCOMPARE(table()->getUnReadCount(0), 0);
        // The three stored notices are all of category 1, so deleting group 0 empties the table.
        pushes->delSysNotifyMsgByType(0);
        QCOMPARE(count(), 0);
    }
};

EK_TEST_MAIN(TestSystemNotices)

#include "tst_systemnotices.moc"

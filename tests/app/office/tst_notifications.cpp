/*
 * Checks how notifications are parsed, stored, listed and marked as signed. Test data takes two
 * routes: merge() hands a listed reply straight to the table, while sends, their answers and
 * pushes go through the controller. Results are then read back as raw rows, or through the list
 * models after a refresh. The table, the controller and the login are shared by the whole run, so
 * init() empties the tables and logs in again before each test function and data row. Counts kept
 * in the controller are not reset there, so tests compare them with a value taken beforehand.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "ektestgui.h"
#include "functiontest.h"
#include "notificationcontroller.h"
#include "notificationlistmodel.h"
#include "notificationtablemodel.h"
#include "qmlcollection.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>

// Organisation notifications over a temporary database, without a service: answers and pushes
// are handed to the controller's slots as the facade would.
class TestNotifications : public QObject
{
    Q_OBJECT

private:
    static NotificationTableModel *table() { return FunctionTest::table<NotificationTableModel>("notification"); }
    static NotificationController *controller() { return NotificationController::getInstance(); }

    // Every stored row as "loginekid|orgid|msgid|ekid|send|msgstate|read|msg", by id.
    static QStringList rows()
    {
        // The rows are read with plain SQL, past the table class, so a fault in its own queries
        // can't hide what was stored. Ordering by id gives insertion order, which lets tests use
        // last() for the newest row.
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select loginekid, orgid, msgid, ekid, send, msgstate, read, msg from notification order by id");
        QStringList found;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < 8; ++i)
                values << query.value(i).toString();
            found << values.join('|');
        }
        return found;
    }

    static QString composed(const QString &caption, const QString &content, const QString &sender)
    {
        // The sender label follows a line feed, and that line feed counts as part of the content:
        // content "正文" is parsed back as "正文\n". Nothing follows the sender, since senderOf()
        // takes everything up to the end.
        return "标题:" + caption + "\n内容:" + content + "\n发送者:" + sender;
    }

    static QVariantMap syncReply(const QString &orgId, double lastTime, const QVariantList &entries)
    {
        QJsonArray notify;
        for (const QVariant &entry : entries)
            notify.append(QJsonObject::fromVariantMap(entry.toMap()));
        // The list sits two levels down, at jsondata.notify, while orgid and lasttime stand beside
        // it and apply to the whole reply.
        return { { "orgid", orgId }, { "lasttime", lastTime }, { "jsondata", QJsonObject { { "notify", notify } } } };
    }

    // As the stored rows show, txtid becomes msgid, sendekid becomes ekid and status becomes
    // msgstate.
    static QVariantMap syncEntry(int txtid, const QString &msg, int status = 1)
    {
        return { { "txtid", txtid }, { "msgtype", 0 }, { "sendekid", "10002" }, { "msg", msg }, { "status", status },
            { "senddate", "2026-12-01 09:30:00" } };
    }

    // pWindow ends up in the read column of new rows: 1 stores them as read, the default 0 as
    // unread.
    static void merge(const QVariantMap &reply, int pWindow = 0) { table()->updateNotifications(reply, pWindow); }

    static QVariantMap push(int msgid, const QString &orgId = "1001")
    {
        // Unlike a listed entry, a push names its number msgid, carries its own orgid and has no
        // status, so its row starts with msgstate 0.
        return { { "sendekid", "10002" }, { "orgid", orgId }, { "msgtype", 0 }, { "msgid", msgid },
            { "msg", composed("会议", "周五开会", "王芳") }, { "senddate", 46000.5 } };
    }

    static void addEmployee(const QString &ekid, const QString &name, const QString &phone)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        // The row belongs to login 10001 in organisation 1001, the pair init() logs in as; another
        // account or organisation would need its own row.
        query.prepare("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) values('10001', "
                      "'1001', '1', ?, 0, ?, ?, ?)");
        query.addBindValue("u" + ekid);
        query.addBindValue(ekid);
        query.addBindValue(name);
        query.addBindValue(phone);
        // A failure here is recorded but returns only from this helper, so the calling test runs
        // on without the employee.
        QVERIFY(query.exec());
    }

    static QVariant listValue(NotificationListModel &list, int row, const char *role)
    {
        // Looks the role number up by its name. A name the model lacks gives 0, which is
        // Qt::DisplayRole, so a misspelt role shows up as a wrong value and not as an error.
        return list.data(list.index(row, 0), list.roleNames().key(role));
    }

private slots:
    void initTestCase()
    {
        CDatabase::getInstance();
        controller();
    }

    // The lists the views ask for stay the controller's after the script engine collects.
    void listsOutliveTheScriptCollection()
    {
        QVERIFY(survivesScriptCollection(NotificationController::getInstance(), "sendModel"));
        QVERIFY(survivesScriptCollection(NotificationController::getInstance(), "recvModel"));
    }

    void init()
    {
        FunctionTest::clearTables({ "notification", "emp" });
        FunctionTest::logInAs(10001, "1001");
    }

    void labelsAreParsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("sender");
        QTest::newRow("composed") << composed("放假", "国庆放假七天", "张伟") << "放假" << "国庆放假七天\n" << "张伟";
        // Line feeds are dropped from the caption only; the content keeps its own.
        QTest::newRow("caption with line feeds") << composed("第一\n第二", "正文", "张伟") << "第一第二" << "正文\n"
                                                 << "张伟";
        QTest::newRow("full-width colons and 发布") << "标题：通知\n内容：正文\n发布：人事部" << "通知" << "正文\n"
                                                   << "人事部";
        QTest::newRow("ascii 发布") << "标题:通知\n内容:正文\n发布:人事部" << "通知" << "正文\n" << "人事部";
        QTest::newRow("no labels") << "随便写的" << "" << "" << "";
        // The caption is the text before the content label, so without that label there is no
        // caption, even though a caption label is present.
        QTest::newRow("caption without content label") << "标题:通知\n发送者:张伟" << "" << "" << "张伟";
        // Labels in an odd order show the cutting rules. The caption is all that precedes the
        // content label, less the caption label and line feeds, which leaves "发送者:张伟通知". The
        // content runs to the end because no sender label follows it, and the sender is everything
        // after its own label, the other labels included.
        QTest::newRow("sender before content") << "发送者:张伟\n标题:通知\n内容:正文" << "发送者:张伟通知" << "正文"
                                               << "张伟\n标题:通知\n内容:正文";
    }

    void labelsAreParsed()
    {
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(QString, content);
        QFETCH(QString, sender);
        QCOMPARE(NotificationListModel::captionOf(text), caption);
        QCOMPARE(NotificationListModel::contentOf(text), content);
        QCOMPARE(NotificationListModel::senderOf(text), sender);
    }

    void mergeStoresEachReceivedNotificationOnce()
    {
        // A sent row with the same msgid does not block the received one.
        QVERIFY(table()->insertSent({ { "orgid", "1001" }, { "msgid", 7 }, { "msgtype", 0 }, { "msg", "mine" },
            { "userlist", "13800010002" } }));
        // In entry 7 the "\\r" is two characters, a backslash and an r, and is stored as a line
        // feed. Entry 8 holds a real carriage return, which stays as it is.
        const QVariantMap reply = syncReply(
            "1001", 46010.75, { syncEntry(7, "标题:a\\r内容:b\\r发送者:c"), syncEntry(8, "real\rreturn", 2) });
        merge(reply, 1);
        const QStringList once = rows();
        QCOMPARE(once.size(), 3);
        QCOMPARE(once.at(1), QString("10001|1001|7|10002|0|1|1|标题:a\n内容:b\n发送者:c"));
        QCOMPARE(once.at(2), QString("10001|1001|8|10002|0|2|1|real\rreturn"));
        // Merged again with pWindow 0, the same reply must also leave the read marks at 1.
        merge(reply);
        QCOMPARE(rows(), once);
        // Another organisation's entry with the same number is its own notification, stored unread.
        merge(syncReply("1002", 46011.0, { syncEntry(7, "x") }));
        QCOMPARE(rows().last(), QString("10001|1002|7|10002|0|1|0|x"));
        // Nothing to merge without the list.
        merge({ { "orgid", "1001" }, { "lasttime", 1.0 } });
        QCOMPARE(rows().size(), 4);
    }

    void listedTimesAreStoredAsText_data()
    {
        QTest::addColumn<QVariant>("senddate");
        QTest::addColumn<QString>("stored");
        // Whole days count from 1899-12-30 and the fraction is the time of day: 46010 is
        // 2025-12-19 and .75 of 24 hours is 18:00.
        QTest::newRow("day number") << QVariant(46010.75) << "2025-12-19 18:00:00";
        QTest::newRow("day number as text") << QVariant("46010.75") << "2025-12-19 18:00:00";
        QTest::newRow("text") << QVariant("2026-12-01 09:30:00") << "2026-12-01 09:30:00";
    }

    // A listed notification's time is stored as a pushed one's is, and shown so: the service
    // lists it as a day number.
    void listedTimesAreStoredAsText()
    {
        QFETCH(QVariant, senddate);
        QFETCH(QString, stored);
        QVariantMap entry = syncEntry(9, composed("放假", "七天", "王芳"));
        // Replaces the text time that syncEntry() filled in.
        entry.insert("senddate", senddate);
        merge(syncReply("1001", 1.0, { entry }));
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("select datetime from notification where msgid = 9") && query.next());
        QCOMPARE(query.value(0).toString(), stored);
        controller()->refreshModel("1001", 0);
        QCOMPARE(controller()->getLastNotificationInfo(0).value("datetime").toString(), stored);
    }

    // A day number an older version stored shows as its time.
    void storedDayNumberShowsAsItsTime()
    {
        controller()->slot_onRecvMsg(push(31));
        QSqlQuery query(CDatabase::getInstance()->connection());
        // Written by SQL because the push itself would have stored the time as text. The
        // conversion must therefore happen when the list is read.
        QVERIFY(query.exec("update notification set datetime = '46010.75' where msgid = 31"));
        controller()->refreshModel("1001", 0);
        QCOMPARE(controller()->getLastNotificationInfo(0).value("datetime").toString(), QString("2025-12-19 18:00:00"));
    }

    void synchronisationCursorAndCounter()
    {
        QCOMPARE(table()->getLastTime(), 0.0);
        merge(syncReply("1001", 5.75, { syncEntry(1, "a") }));
        merge(syncReply("1001", 4.2, { syncEntry(2, "b") }));
        merge(syncReply("1002", 9.5, { syncEntry(3, "c") }));
        // Of the replies for 1001, 5.75 is the latest, and the later merge with 4.2 does not move
        // it back. The fraction is dropped, giving 5. The 9.5 belongs to organisation 1002 and
        // does not count, nor does that organisation's unread row in the count below.
        QCOMPARE(table()->getLastTime(), 5.0);
        QCOMPARE(table()->getUnReadCount(), 2);
        table()->readNotificationMsg();
        // Received rows numbered 1 to 3 exist by now, yet the counter is still 0: it looks at sent
        // rows alone.
        QCOMPARE(table()->getUnReadCount(), 0);
        // The counter spans every organisation's sent rows.
        QCOMPARE(table()->getMsgId(), 0);
        table()->insertSent({ { "orgid", "1002" }, { "msgid", 41 } });
        table()->insertSent({ { "orgid", "1001" }, { "msgid", 12 } });
        QCOMPARE(table()->getMsgId(), 41);
    }

    void listShowsTheDirectoryNameOfTheSender()
    {
        addEmployee("10002", "王芳", "13800010002");
        // The text names a different sender from the directory's entry for 10002, so the check
        // below can tell which of the two the list shows.
        merge(syncReply("1001", 1.0, { syncEntry(5, composed("放假", "<b>七天</b>", "冒名的人")) }));
        NotificationListModel list;
        // Checks the model's signals and indexes at every change from here on, and reports a
        // breach as a test failure.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list.rowCount(), 0);
        list.setOrgId("1001");
        list.setSender(0);
        // Setting the organisation and the sender only chooses the rows; refresh() reads them.
        list.refresh();
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(listValue(list, 0, "sender").toString(), QString("王芳"));
        QCOMPARE(listValue(list, 0, "noticaption").toString(), QString("放假"));
        QCOMPARE(listValue(list, 0, "noticontent").toString(), QString("<b>七天</b>\n"));
        // Role numbers are checked directly as well: 259 is the organisation, while an unknown
        // role or a row past the end gives an invalid value.
        QCOMPARE(list.data(list.index(0, 0), 259).toString(), QString("1001"));
        QVERIFY(!list.data(list.index(0, 0), 999).isValid());
        QVERIFY(!list.data(list.index(1, 0), 257).isValid());
        // A sender the directory does not know shows as the account number.
        merge(syncReply("1001", 1.0, { QVariantMap { { "txtid", 6 }, { "sendekid", "10009" }, { "msg", "x" },
                                           { "senddate", "2026-12-02 09:30:00" } } }));
        list.refresh();
        // Row 0 is now the new entry, as the list puts the later time first (2 December before 1
        // December).
        QCOMPARE(listValue(list, 0, "sender").toString(), QString("10009"));
        // An empty organisation shows nothing.
        list.setOrgId("");
        list.refresh();
        QCOMPARE(list.rowCount(), 0);
    }

    void sendAnswerSettlesItsOwnSend()
    {
        QSignalSpy results(controller(), &NotificationController::sendMsgResult);
        // The controller outlives each test, so sends left pending by others are counted in here.
        const int before = controller()->pendingSends();
        auto send = [](const QString &caption) {
            controller()->sendMsg(QVariantMap { { "orgid", "1001" }, { "msgtype", 0 }, { "caption", "标题:" + caption + "\n" },
                { "content", "内容:正文\n" }, { "sender", "发送者:张伟" }, { "userlist", "13800010002" },
                { "extra", "" } });
        };
        // The call uses up a number itself. If it returns 20, the two sends below get 21 and 22.
        const int first = DataManager::getInstance()->createOrgMsgId() + 1;
        send("第一");
        send("第二");
        QCOMPARE(controller()->pendingSends(), before + 2);
        // The second answer first, then a refusal of the first: only the second is stored.
        controller()->slot_onRecvSendMsgResult(QVariantMap { { "orgid", 1001 }, { "msgid", first + 1 }, { "result", 0 } });
        controller()->slot_onRecvSendMsgResult(QVariantMap { { "orgid", 1001 }, { "msgid", first }, { "result", 1 } });
        QCOMPARE(results.count(), 2);
        // Answers are matched by msgid, not by order of arrival. The stored text is caption,
        // content and sender joined as they were passed, and the row is the account's own: ekid
        // 10001, send 1, read 1.
        QCOMPARE(rows(), QStringList { QString("10001|1001|%1|10001|1|1|1|").arg(first + 1) + composed("第二", "正文", "张伟") });
        // The refused one stays pending; its later success stores it.
        controller()->slot_onRecvSendMsgResult(QVariantMap { { "orgid", 1001 }, { "msgid", first }, { "result", 0 } });
        QCOMPARE(rows().size(), 2);
        QCOMPARE(controller()->pendingSends(), before);
        // The sent list was read again after each stored send.
        QCOMPARE(qobject_cast<NotificationListModel *>(controller()->sendModel())->rowCount(), 2);
    }

    void pushIsStoredOnceAndRowMarksStayWithTheAccount()
    {
        controller()->slot_onRecvMsg(push(30));
        controller()->slot_onRecvMsg(push(30));
        QCOMPARE(rows(), QStringList { "10001|1001|30|10002|0|0|0|" + composed("会议", "周五开会", "王芳") });
        // The synchronised copy of the same notification adds nothing.
        merge(syncReply("1001", 1.0, { syncEntry(30, "copy") }));
        QCOMPARE(rows().size(), 1);
        controller()->refreshModel("1001", 0);
        const QVariantMap info = controller()->getLastNotificationInfo(0);
        QCOMPARE(info.value("noticaption").toString(), QString("会议"));
        QVERIFY(!info.contains("userlist"));
        // This is the local row id, which the signing calls take, and not the msgid 30.
        const int id = info.value("id").toInt();
        QVERIFY(!controller()->getSignStatus(id));
        // Another account may neither read nor mark this row by its id.
        FunctionTest::logInAs(10003, "1001");
        controller()->updateStatusById(id);
        QVERIFY(!controller()->getSignStatus(id));
        FunctionTest::logInAs(10001, "1001");
        // Asked again as the owner, because the other account would get false for this row whether
        // or not its call had marked it.
        QVERIFY(!controller()->getSignStatus(id));
        controller()->updateStatusById(id);
        QVERIFY(controller()->getSignStatus(id));
        controller()->refreshModel("1001", 2);
        // The push was stored with msgstate 0; signing has made it 2, and the refreshed list must
        // carry that.
        QCOMPARE(controller()->getLastNotificationInfo(0).value("msgstate").toInt(), 2);
    }

    // Sends stored within one second (the time's resolution) list the later first.
    void sentInOneSecondListTheLaterFirst()
    {
        table()->insertSent({ { "orgid", "1001" }, { "msgid", 51 }, { "msg", composed("先", "一", "张伟") } });
        table()->insertSent({ { "orgid", "1001" }, { "msgid", 52 }, { "msg", composed("后", "二", "张伟") } });
        QSqlQuery query(CDatabase::getInstance()->connection());
        // The two inserts may fall into different seconds. Forcing one time makes the order depend
        // on the tie-break alone.
        QVERIFY(query.exec("update notification set datetime = '2026-12-15 09:00:00' where msgid in (51, 52)"));
        controller()->refreshModel("1001", 1);
        QCOMPARE(controller()->getLastNotificationInfo(1).value("msgid").toInt(), 52);
        QCOMPARE(controller()->getLastNotificationInfo(1).value("noticaption").toString(), QString("后"));
    }

    void emptyListGivesUndefinedValues()
    {
        controller()->refreshModel("1001", 1);
        const QVariantMap info = controller()->getLastNotificationInfo(5);
        // With no row the keys are still present and their values invalid, so a caller must test
        // isValid() and not contains(). An argument of 5 gives 12 keys, while 0, the received
        // list, gives 10 and has no userlist.
        QCOMPARE(info.size(), 12);
        QVERIFY(!info.value("id").isValid());
        QCOMPARE(controller()->getLastNotificationInfo(0).size(), 10);
    }

    void signDetailsGetTheColleaguesNames()
    {
        addEmployee("10002", "王芳", "13800010002");
        QSignalSpy details(controller(), &NotificationController::recvDetails);
        controller()->slot_onRecvDetails(QVariantMap { { "orgid", "1001" }, { "msgid", 3 },
            { "signDetails", QVariantList { QVariantMap { { "tel", "13800010002" }, { "status", 2 } },
                                 QVariantMap { { "tel", "13900000000" }, { "status", 1 } } } } });
        QCOMPARE(details.count(), 1);
        const QVariantList entries = details.first().first().toMap().value("signDetails").toList();
        // Names are found by matching tel with the phone in emp; a number that matches nobody
        // keeps its entry, with an empty name.
        QCOMPARE(entries.at(0).toMap().value("name").toString(), QString("王芳"));
        QCOMPARE(entries.at(1).toMap().value("name").toString(), QString());
    }

    void synchronisationMergesOnATaskAndMarksRead()
    {
        merge(syncReply("1001", 3.0, { syncEntry(1, "a") }));
        QCOMPARE(table()->getUnReadCount(), 1);
        // The unread rows are marked before this call returns, without waiting for an answer.
        controller()->getNotifications();
        QCOMPARE(table()->getUnReadCount(), 0);
        controller()->slot_onRecvNotifications(syncReply("1001", 4.0, { syncEntry(2, "b") }));
        // The slot returns before the rows are stored, so both checks have to wait while events
        // are processed; a plain comparison could run too early.
        QTRY_COMPARE(controller()->runningMerges(), 0);
        QTRY_COMPARE(rows().size(), 2);
        // The entry arrives already read, unlike one merged with the helper's default.
        QCOMPARE(rows().last(), QString("10001|1001|2|10002|0|1|1|b"));
    }
};

EK_TEST_MAIN(TestNotifications)

#include "tst_notifications.moc"

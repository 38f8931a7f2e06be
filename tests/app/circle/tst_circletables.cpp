/*
 * Drives the circle models and the controller against a real database and checks the outcome
 * mostly with plain SQL, so that a wrong row cannot hide behind the model that wrote it. The
 * account and organisation are set once for the whole run, while the circle and message tables are
 * emptied before every test function and data row. A test seeds rows with SQL or the helpers,
 * calls a merge, a list model or a controller slot, and reads the tables back. Where work runs on
 * another thread, the test waits for a signal, a future or a row before it compares. Chat and
 * history models are taken from the controller with getMsgModel and handed back with delMsgModel
 * at the end of the test.
 */
#include "cdatabase.h"
#include "circletestsql.h"
#include "circlecontroller.h"
#include "circlelistmodel.h"
#include "circlemsghistorylistmodel.h"
#include "circlemsglistmodel.h"
#include "circlemsgtablemodel.h"
#include "circlesync.h"
#include "circletablemodel.h"
#include "circleuserlistmodel.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "datamanager.h"
#include "ekglobal.h"
#include "ekcircleroammsgthread.h"
#include "ektestgui.h"
#include "ekutils.h"
#include "filemsgtablemodel.h"
#include "tablefixture.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtConcurrent>

using M = CircleMsgTableModel;
using L = CircleMsgBaseListModel;
using EKSDK_NAMESPACE::EkCircleMessageArgs;

// The circle tables over a temporary database: list and member merges, the chat window and its
// paging, the history pages, and what the controller stores when sending and receiving while
// the library is not logged in.
class TestCircleTables : public QObject
{
    Q_OBJECT

private:
    // The cast is unchecked, so the table name and the class must agree; members() and messages()
    // rest on the same rule.
    static CircleTableModel *circles()
    {
        return static_cast<CircleTableModel *>(CDatabase::getInstance()->getModel("circle"));
    }
    static CircleUserTableModel *members()
    {
        return static_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel("circleuser"));
    }
    static M *messages() { return static_cast<M *>(CDatabase::getInstance()->getModel("circlemsg")); }
    static CircleController *controller() { return CircleController::getInstance(); }

    static QStringList column(const QString &sql) { return TableFixture::column(sql); }
    static void exec(const QString &sql) { CircleTestSql::exec(sql); }

    // The creation time is a count of days with the time of day as its fraction; the purge test
    // builds one by dividing milliseconds by 86400000.
    static QVariantMap entry(int id, const QString &name, int version = 1, double createtime = 42000)
    {
        return { { "circleid", id }, { "circleversion", version }, { "circlename", name }, { "circletype", 5 },
            { "circleproperty", 1 }, { "createekid", 10001 }, { "createtime", createtime }, { "usertype", 1 },
            { "usercount", 3 }, { "circleprofile", "" } };
    }

    // The user name packs a whole card into colon-separated fields with the phone last, so
    // member("1", 1, "A", "1") gives "A:0:post:Ekvo::1". The phone and card tests rely on these
    // positions.
    static QVariantMap member(const QString &ekid, int usertype, const QString &name, const QString &phone = "")
    {
        return { { "userekid", ekid }, { "usertype", usertype },
            { "username", QString("%1:0:post:Ekvo::%2").arg(name, phone) } };
    }

    // A message row of circle 7 at 10:00 plus the minutes given.
    static int addMessage(int minute, bool read = true, int state = 1, const QString &circleid = "7",
        const QString &account = "10001", int nodisplay = 0)
    {
        // The minute sets both the time and the text, so a text such as "m19" tells a row's place
        // in time. It may pass 59, since it is added as seconds: 1440 is 10:00 on the next day. A
        // fresh GUID keeps two rows from counting as the same message.
        return messages()->insertWithNewId({ { M::LoginEkidRole, account },
            { M::MsgIdRole, QUuid::createUuid().toString() }, { M::SendRole, 0 }, { M::ReadRole, read },
            { M::CircleIdRole, circleid }, { M::EkidRole, "10002" }, { M::MsgRole, QString("m%1").arg(minute) },
            { M::DatetimeRole, QDateTime(QDate(2017, 1, 18), QTime(10, 0)).addSecs(minute * 60) },
            { M::MsgStateRole, state }, { M::MsgTypeRole, 0 }, { M::OrgIdRole, "1001" },
            { M::NoDisplayRole, nodisplay } });
    }

    // Rows come in the model's own order, so comparing the result checks the sorting as well as
    // the content: the chat model puts the newest first, the history model the oldest.
    static QStringList texts(const QAbstractItemModel &model)
    {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.index(row, 0).data(L::ContentRole).toString();
        return rows;
    }

    // Without a GUID each call makes a new message; passing the same GUID twice imitates one
    // message delivered again. Circle 7 and sender 10002 are fixed.
    static EkCircleMessageArgs received(int type, const QString &text, const QStringList &extra, QUuid guid = QUuid())
    {
        EkCircleMessageArgs args;
        args.circleid = 7;
        args.msgid = 5;
        args.uuid = (guid.isNull() ? QUuid::createUuid() : guid).toString();
        args.msg = text;
        args.type = uchar(type);
        args.senderEkid = 10002;
        args.time = QDateTime(QDate(2017, 1, 18), QTime(11, 0));
        args.extraList = extra;
        return args;
    }

    // A server-history entry of circle room, sent by from at 9:00 plus the minutes given.
    static QVariantMap roamEntry(const QString &room, const QUuid &guid, const QString &from, int minute,
        const QVariantList &ex = {}, int type = 0)
    {
        // Here the minute goes straight into QTime, so it must stay within 0 to 59, unlike in
        // addMessage, or the send time becomes invalid.
        return { { "roomid", room }, { "guid", guid.toString() }, { "msgtype", type }, { "fromekid", from },
            { "sendtime", QDateTime(QDate(2017, 1, 18), QTime(9, minute)).toString(Qt::ISODate) },
            { "msgtxt", QString("h%1").arg(minute) }, { "ex", ex } };
    }

private slots:
    void initTestCase()
    {
        EKSDK_NAMESPACE::EkGlobal::getInstance()->initGlobalContext(QStringLiteral("test"));
        // Rows seeded with loginekid 10001 and orgid 1001 belong to this account and organisation.
        // Rows of 20001 stand for a second account in the same database, which the merges must not
        // touch.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
        Utils::getInstance()->writeConfig("showwidget", "model", false);
        // The name "Wang" that the chat model shows for sender 10002 is expected from this table.
        // init() leaves emp alone, so the two rows last for the whole run.
        exec("insert into emp(loginekid, orgid, userid, ekid, name) values ('10001', '1001', 'u2', '10002', 'Wang'), "
             "('10001', '1001', 'u1', '10001', 'Zhang')");
    }

    void init()
    {
        // Qt Test calls init() before each test function and again for each data row, so the tests
        // can compare absolute row counts.
        for (const char *table : { "circle", "circleuser", "circlemsg", "filemsg", "cardmsg", "mapmsg" })
            exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    }

    // An organisation list A, B over A, C (same organisation), D (another) and E (own circle).
    void listMergeRewritesInsertsAndSweepsItsKind()
    {
        // Circle 3 is seeded for both accounts, so that sweeping it from 10001 also shows whether
        // the delete is bound to the account.
        exec("insert into circle(loginekid, orgid, circleid, circlename, version, flag) values "
             "('10001', '1001', '1', 'A old', 1, 1), ('10001', '1001', '3', 'C', 1, 1), "
             "('10001', '2002', '4', 'D', 1, 1), ('10001', '', '5', 'E', 1, 1), ('20001', '1001', '3', 'C', 1, 1)");
        // The member gives circle 3 something to leave behind; the count further down expects it
        // to go together with the circle.
        members()->updateCircleUser("3", QVariantList { member("10001", 1, "Zhang") });
        QSignalSpy users(circles(), &CircleTableModel::getCircleUser);
        QSignalSpy notices(circles(), &CircleTableModel::getCircleNotice);
        const QVariantList list { entry(1, "A", 2), entry(2, "B") };
        circles()->updateCircle("1001", list);
        // Each value joins id, name and version. A is rewritten to version 2, B is inserted, and C
        // goes because it is of organisation 1001 but not in the list. D and E stay because their
        // organisation differs from the list's.
        QCOMPARE(
            column("select circleid || circlename || version from circle where loginekid = '10001' order by circleid"),
            QStringList({ "1A2", "2B1", "4D1", "5E1" }));
        // Only the inserted circle 2 asks for its members. Circle 1 does not, although its version
        // rose from 1 to 2.
        QCOMPARE(users.count(), 1);
        QCOMPARE(users.first().first().toString(), QString("2"));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(column("select count(*) from circleuser where circleid = '3'"), QStringList("0"));
        QCOMPARE(column("select count(*) from circle where loginekid = '20001'"), QStringList("1"));

        // Merging the same list again must change nothing: the spy still counts the one request
        // from the first pass, and the account keeps its four circles.
        circles()->updateCircle("1001", list);
        QCOMPARE(users.count(), 1);
        QCOMPARE(column("select count(*) from circle where loginekid = '10001'"), QStringList("4"));
        // An own-circle list leaves the organisation's circles alone.
        circles()->updateCircle(QString(), QVariantList { entry(6, "F") });
        // An empty organisation id marks an own circle, so the list with F alone sweeps E (5) and
        // inserts 6, while 1, 2 and 4 stay.
        QCOMPARE(column("select circleid from circle where loginekid = '10001' order by circleid"),
            QStringList({ "1", "2", "4", "6" }));
    }

    // Messages of a listed circle dated at or before its creation go, of this account only.
    void listMergePurgesEarlyMessagesOfTheAccount()
    {
        const QDateTime created(QDate(2017, 1, 18), QTime(10, 30));
        // The division can round the creation time to just below 10:30, which would let the
        // message of 10:30 survive. The 1e-9 of a day added below, less than a tenth of a
        // millisecond, lifts it back without reaching 10:31.
        const double day = double(EKSDK_NAMESPACE::EkUtils::datetimeToInt64(created)) / 86400000.0;
        addMessage(0);
        addMessage(30);
        addMessage(31);
        addMessage(0, true, 1, "7", "20001");
        circles()->updateCircle("1001", QVariantList { entry(7, "G", 1, day + 1e-9) });
        // m0 and m30 are at or before 10:30 and go, m31 stays. The row of 20001 is from 10:00 too
        // and survives because it is another account's.
        QCOMPARE(column("select msg from circlemsg where loginekid = '10001'"), QStringList("m31"));
        QCOMPARE(column("select count(*) from circlemsg where loginekid = '20001'"), QStringList("1"));
    }

    void listModelsShowTheirKind()
    {
        exec("insert into circle(loginekid, orgid, circleid, circlename) values ('10001', '1001', '1', 'A'), "
             "('10001', '', '2', 'B'), ('20001', '', '3', 'C')");
        // The argument picks the kind: 0 lists circles without an organisation, 1 those of the
        // organisation set with setOrgId. Circle C of account 20001 must show in neither.
        CircleListModel own(0);
        CircleListModel organisation(1);
        // The testers are attached before the first refresh so that they watch the rows arrive; in
        // this mode a breach of the item model contract fails the test.
        QAbstractItemModelTester ownTester(&own, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester orgTester(&organisation, QAbstractItemModelTester::FailureReportingMode::QtTest);
        own.refresh();
        organisation.setOrgId("1001");
        organisation.refresh();
        QCOMPARE(own.rowCount(), 1);
        QCOMPARE(own.index(0, 0).data(CircleTableModel::CircleNameRole).toString(), QString("B"));
        QCOMPARE(organisation.rowCount(), 1);
        QCOMPARE(organisation.index(0, 0).data(CircleTableModel::CircleIdRole).toString(), QString("1"));
        // Row 1 lies past the single row, so the model must answer with an invalid value.
        QVERIFY(!own.data(own.index(0, 0).sibling(1, 0), CircleTableModel::CircleNameRole).isValid());
    }

    // Administrators first, in the answer's order; a failed answer changes nothing.
    void memberMergeOrdersAdministratorsFirst()
    {
        // User type 1 marks an administrator. B and D come first and A and C follow, both pairs in
        // the order of the answer, so the sort must be stable.
        members()->updateCircleUser(
            "7", QVariantList { member("1", 0, "A"), member("2", 1, "B"), member("3", 0, "C"), member("4", 1, "D") });
        QStringList order;
        for (const QVariant &m : members()->getUserFromLocal("7"))
            order << m.toMap().value("name").toString();
        QCOMPARE(order, QStringList({ "B", "D", "A", "C" }));

        // The failed answer goes first; a good one for another circle is waited for behind it.
        controller()->slot_onRecvCircleUser(
            QVariantMap { { "circleid", 7 }, { "result", 1 }, { "version", 0 }, { "circleuserlist", QVariantList() } });
        controller()->slot_onRecvCircleUser(QVariantMap { { "circleid", 8 }, { "result", 0 }, { "version", 0 },
            { "circleuserlist", QVariantList { member("5", 1, "E") } } });
        QTRY_COMPARE(members()->getUserFromLocal("8").size(), 1);
        // The refused answer carried an empty list, so a size other than 4 here would mean that it
        // was merged in spite of its result.
        QCOMPARE(members()->getUserFromLocal("7").size(), 4);
    }

    // A member answer taken before its circle was removed stores nothing when merged after.
    void memberAnswerMergedAfterTheRemovalStoresNothing()
    {
        exec("insert into circle(loginekid, orgid, circleid, circlename) values ('10001', '1001', '7', 'G')");
        // The task already holds the member list but has not started, which fixes the order that a
        // race would produce only now and then: answer taken, circle removed, answer merged.
        EKSDK_NAMESPACE::EkAsyncTask *late
            = CircleSync::mergeTask(members(), "updateCircleUser", "7", QVariantList { member("1", 1, "A") });
        controller()->deleteCircleRelatedMsg("7");
        // The spy must exist before the start, or a quick thread could finish unnoticed and the
        // wait would time out.
        QSignalSpy finished(late, &QThread::finished);
        late->start();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(column("select userekid from circleuser where circleid = '7'"), QStringList());
    }

    // Two merges of one circle at once store its members once.
    void overlappingMemberMergesStoreNoDuplicates()
    {
        QVariantList list;
        for (int i = 0; i < 40; ++i)
            list << member(QString::number(100 + i), i == 0 ? 1 : 0, QString("N%1").arg(i));
        // Both lambdas use the list by reference, so both futures must be waited for before it
        // goes out of scope. The 40 ids, 100 to 139, are distinct; a merge that deletes and
        // inserts without a lock across both steps could leave up to 80 rows.
        QFuture<void> first = QtConcurrent::run([&] { members()->updateCircleUser("7", list); });
        QFuture<void> second = QtConcurrent::run([&] { members()->updateCircleUser("7", list); });
        first.waitForFinished();
        second.waitForFinished();
        QCOMPARE(column("select count(*) from circleuser where circleid = '7'"), QStringList("40"));
    }

    void deleteByPhoneMatchesTheWholePhone_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("left");
        // Two members are stored, with phones ending in 0001 and 0002. A search for part of the
        // phone would match both with "1380001" and with the empty text, and a quote would break a
        // statement put together from strings; in those three cases both members must remain.
        QTest::newRow("the phone") << "13800010002" << 1;
        QTest::newRow("part of it") << "1380001" << 2;
        QTest::newRow("empty") << "" << 2;
        QTest::newRow("a quote") << "'" << 2;
    }

    void deleteByPhoneMatchesTheWholePhone()
    {
        QFETCH(QString, phone);
        QFETCH(int, left);
        members()->updateCircleUser(
            "7", QVariantList { member("1", 1, "A", "13800010001"), member("2", 0, "B", "13800010002") });
        members()->deleteCircleUserByPhone("7", phone);
        QCOMPARE(members()->getUserFromLocal("7").size(), left);
    }

    void noticeAnswersAreStored_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("emitted");
        // A notice is stored behind a prefix, but an empty one is stored empty, without the
        // prefix, and is still relayed. A failed answer leaves the stored text as it was and is
        // not relayed.
        QTest::newRow("a notice") << 0 << "abc" << "公告:abc" << 1;
        QTest::newRow("an empty one") << 0 << "" << "" << 1;
        QTest::newRow("a failed answer") << 1 << "abc" << "old" << 0;
    }

    void noticeAnswersAreStored()
    {
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(int, emitted);
        // The notice starts as "old" so that a skipped update can be told from one that stored an
        // empty text.
        exec("insert into circle(loginekid, orgid, circleid, circlename, circlenotice) values "
             "('10001', '1001', '7', 'G', 'old')");
        QSignalSpy relayed(controller(), &CircleController::recvNotice);
        controller()->slot_onRecvNotice(QVariantMap { { "circleid", "7" }, { "ekid", 10001u }, { "result", result },
            { "json", QVariantMap { { "gonggao", text }, { "createdate", "2017-01-18 10:00:00" } } } });
        QCOMPARE(column("select circlenotice from circle where circleid = '7'"), QStringList(stored));
        QCOMPARE(relayed.count(), emitted);
    }

    void memberListModelReadsCardsOnLineFirst()
    {
        members()->updateCircleUser("7", QVariantList { member("1", 1, "A", "1"), member("2", 0, "B", "2") });
        // State 0 counts as on line: it lifts B above A, although A is an administrator, so the
        // line state outranks the user type in this list.
        members()->updateCircleUserStat("2", 0);
        CircleUserListModel list("7");
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.refresh();
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(
            list.index(0, 0).data(CircleUserListModel::UserNameRole).toMap().value("name").toString(), QString("B"));
        // This role returns the packed card as stored, while the name role above returns a map.
        // The company read below is the card's fourth field.
        QCOMPARE(list.index(1, 0).data(CircleUserListModel::UserCardRole).toString(), QString("A:0:post:Ekvo::1"));
        const QVariantList contacts = list.toList().toList();
        QCOMPARE(contacts.at(1).toMap().value("contactcompany").toString(), QString("Ekvo"));
    }

    void chatModelFirstLoadAndPaging_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("first");
        QTest::newRow("none unread") << 0 << 3;
        QTest::newRow("ten unread") << 10 << 10;
    }

    // The first load shows max(unread, 3) rows, newest first; "more" adds 5.
    void chatModelFirstLoadAndPaging()
    {
        QFETCH(int, unread);
        QFETCH(int, first);
        // The oldest rows are the read ones: with ten unread, m0 to m9 are read and m10 to m19 are
        // not, so the first load must reach back to m10.
        for (int m = 0; m < 20; ++m)
            addMessage(m, m < 20 - unread);
        // Both this row, in state -1, and the next, marked as not displayed, are newer than m19.
        // If either were let through, it would take the first place and the check for m19 would
        // fail.
        addMessage(30, true, -1);
        addMessage(31, true, 1, "7", "10001", 1);
        auto *chat = static_cast<CircleMsgListModel *>(controller()->getMsgModel("7"));
        QAbstractItemModelTester tester(chat, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(chat->rowCount(), first);
        QCOMPARE(texts(*chat).first(), QString("m19"));
        QVERIFY(controller()->hasMoreRecord("7"));
        controller()->getMoreRecord("7");
        QCOMPARE(chat->rowCount(), first + 5);
        // With none unread, 3 + 5 = 8 rows run from m19 down to m12; with ten unread, 15 rows run
        // down to m5.
        QCOMPARE(texts(*chat).last(), QString("m%1").arg(20 - first - 5));
        // A new message must add to the window the user has already paged open, so 8 rows become 9
        // and do not fall back to the first load.
        addMessage(40);
        controller()->updateMsgModel("7");
        QCOMPARE(chat->rowCount(), first + 6);
        controller()->delMsgModel("7");
    }

    void historyPagesOfTenOldestFirst()
    {
        for (int m = 0; m < 25; ++m)
            addMessage(m);
        // This message falls on the next day, 19 January, and makes 26 rows in all.
        addMessage(24 * 60);
        // The second argument, 1, asks for the history model. It stays empty until refresh(),
        // whereas the chat model has its rows as soon as it is handed out.
        auto *history = static_cast<CircleMsgHistoryListModel *>(controller()->getMsgModel("7", 1));
        QAbstractItemModelTester tester(history, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(history->rowCount(), 0);
        history->refresh();
        // Pages are filled from the newest end: 26 rows make pages of 6, 10 and 10. The last page
        // is shown first and starts at m16; the short page is the first, m0 to m5.
        QCOMPARE(history->totalPage(), 3);
        QCOMPARE(history->currentPage(), 3);
        QCOMPARE(texts(*history).first(), QString("m16"));
        history->firstPage();
        QCOMPARE(texts(*history), QStringList({ "m0", "m1", "m2", "m3", "m4", "m5" }));
        // A date narrows the history to that day and shows its last page: the 25 rows of the 18th
        // make pages of 5, 10 and 10, ending at m24. The 19th has the single row m1440.
        history->changeDate(QDate(2017, 1, 18));
        QCOMPARE(history->totalPage(), 3);
        QCOMPARE(history->rowCount(), 10);
        QCOMPARE(texts(*history).last(), QString("m24"));
        history->changeDate(QDate(2017, 1, 19));
        QCOMPARE(texts(*history), QStringList("m1440"));
        controller()->delMsgModel("7", 1);
    }

    // Not logged in: every piece is stored at once in state 6, ready to be sent again.
    void textsAreCutIntoPiecesAndStoredWhileLoggedOut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("rows");
        // A piece holds at most 900 characters, so 1801 needs a third piece for its last
        // character, and an empty text stores no row at all.
        QTest::newRow("900") << 900 << 1;
        QTest::newRow("1800") << 1800 << 2;
        QTest::newRow("1801") << 1801 << 3;
        QTest::newRow("empty") << 0 << 0;
    }

    void textsAreCutIntoPiecesAndStoredWhileLoggedOut()
    {
        QFETCH(int, length);
        QFETCH(int, rows);
        // The character takes three bytes in UTF-8, so 900 of them are 2700 bytes and still one
        // piece: the limit counts characters, not bytes.
        controller()->sendCircleMsg("7", QString(length, QChar(0x4e2d)), 0, { "10002" });
        QCOMPARE(
            column("select msgstate from circlemsg where send = 1"), QStringList(QVector<QString>(rows, "6").toList()));
        // Every piece needs a GUID of its own; with a shared one, delivery states could not tell
        // the pieces apart.
        QCOMPARE(column("select count(distinct msgid) from circlemsg"), QStringList(QString::number(rows)));
        if (rows > 0)
            QCOMPARE(column("select atuserlist from circlemsg limit 1"), QStringList("10002"));
    }

    // A state for a GUID that was never stored adds nothing; a resent row keeps its GUID.
    void deliveryStatesTouchOnlyStoredRows()
    {
        // The helper serves here as a carrier for a delivery state: only its GUID and status
        // matter, and the fresh GUID matches no row.
        EkCircleMessageArgs state = received(0, QString(), {});
        state.status = 2;
        controller()->slot_onMessageStatusChanged(state);
        QCOMPARE(column("select count(*) from circlemsg"), QStringList("0"));
        controller()->sendCircleMsg("7", "hello");
        const QStringList guid = column("select msgid from circlemsg");
        const int id = column("select id from circlemsg").first().toInt();
        state.uuid = guid.first();
        controller()->slot_onMessageStatusChanged(state);
        QCOMPARE(column("select msgstate from circlemsg"), QStringList("2"));
        // The row is named by its database id, not by its GUID. Being logged out, the resend puts
        // it from state 2 back to 6, and the kept GUID lets later states still find it.
        controller()->reSendCircleMsg(id);
        QCOMPARE(column("select msgid || msgstate from circlemsg"), QStringList(guid.first() + "6"));
    }

    // One row however often the same message arrives; the text shows escaped.
    void receivedMessagesAreStoredOnceAndShownAsText()
    {
        const QUuid guid = QUuid::createUuid();
        const QString hostile = "<b>粗</b><img src=http://127.0.0.1:1/x.png>&lt;";
        controller()->slot_onRecvCircleMsg(received(0, hostile, { "10001:10003" }, guid));
        controller()->slot_onRecvCircleMsg(received(0, hostile, { "10001:10003" }, guid));
        QCOMPARE(column("select count(*) from circlemsg"), QStringList("1"));
        // The extra text lists the mentioned ids with colons between them. It names 10001, this
        // account, so the mention is stored as not yet seen.
        QCOMPARE(column("select atread from circlemsg"), QStringList("0"));
        auto *chat = static_cast<CircleMsgListModel *>(controller()->getMsgModel("7"));
        QCOMPARE(chat->rowCount(), 1);
        const QString shown = chat->index(0, 0).data(L::ContentRole).toString();
        QVERIFY2(!shown.contains("<b>") && !shown.contains("<img"), qPrintable(shown));
        QCOMPARE(chat->index(0, 0).data(L::MsgNameRole).toString(), QString("Wang"));
        controller()->delMsgModel("7");
    }

    // Entries of A, A, B, A (one of them listed twice) are stored once each and refresh A, B, A.
    void historyEntriesAreStoredOnceInServerOrder()
    {
        const QUuid a1 = QUuid::createUuid();
        const QUuid a2 = QUuid::createUuid();
        const QUuid b1 = QUuid::createUuid();
        // The first entry mentions 10001 among other ids, while the fifth holds 100011, which
        // merely begins with the same digits and must not count as a mention. The last has type 9
        // and is not stored, so h5 is missing below.
        const QVariantList list { roamEntry("7", a1, "10002", 1, { QVariantMap { { "1", "12:10001:56" } } }),
            roamEntry("7", a2, "10001", 2), roamEntry("7", a1, "10002", 1), roamEntry("8", b1, "10002", 3),
            roamEntry("7", QUuid::createUuid(), "10002", 4, { QVariantMap { { "1", "100011" } } }),
            roamEntry("7", QUuid::createUuid(), "10002", 5, {}, 9) };
        // Circle 8 is named in the third argument, and its entry h3 is stored as read; the entries
        // of circle 7 from others stay unread.
        EkCircleRoamMsgThread thread({ "10001", "1001", { "8" } });
        QSignalSpy refreshed(&thread, &EkCircleRoamMsgThread::sig_updateRelatedModel);
        // Calling the import directly, without starting the thread, runs it in the test's own
        // thread, so rows and signals can be checked as soon as it returns.
        thread.manageCircleRoamMsg({ { "result", 0 }, { "msglist", list } });
        QCOMPARE(column("select msg from circlemsg order by id"), (QStringList { "h1", "h2", "h3", "h4" }));
        // The digits are sent, read and mention seen: h1 is received, unread, with an open mention
        // (000); h2 is the account's own message (111); h4 is unread and mentions nobody here
        // (001).
        QCOMPARE(column("select send || read || atread from circlemsg where circleid = '7' order by id"),
            (QStringList { "000", "111", "001" }));
        QCOMPARE(column("select read from circlemsg where circleid = '8'"), QStringList("1"));
        QCOMPARE(column("select msgid from circlemsg where msg = 'h1'"), QStringList(a1.toString()));
        QCOMPARE(column("select datetime from circlemsg where msg = 'h2'").size(), 1);
        QStringList circles;
        for (const QList<QVariant> &signal : refreshed)
            circles << signal.first().toString();
        QCOMPARE(circles, (QStringList { "7", "8", "7" }));

        // Again: nothing stored, one refresh for the circle of the last entry; a refused answer
        // does nothing at all.
        refreshed.clear();
        thread.manageCircleRoamMsg({ { "result", 0 }, { "msglist", list } });
        QCOMPARE(column("select count(*) from circlemsg"), QStringList("4"));
        QCOMPARE(refreshed.size(), 1);
        thread.manageCircleRoamMsg({ { "result", 1 }, { "msglist", list } });
        QCOMPARE(refreshed.size(), 1);
    }

    // The controller imports on a thread of its own and reloads the circle's chat.
    void historyAnswerReachesTheChatModel()
    {
        auto *chat = static_cast<CircleMsgListModel *>(controller()->getMsgModel("7"));
        // The spy is set before the answer is handed in because the import signals from its own
        // thread's work; waiting on it is what makes the row checks below valid.
        QSignalSpy updated(chat, &L::sigUpdateList);
        controller()->slot_onRecvCircleRoamMsg(
            { { "result", 0 }, { "msglist", QVariantList { roamEntry("7", QUuid::createUuid(), "10002", 6) } } });
        QVERIFY(updated.wait(10000));
        QCOMPARE(texts(*chat).size(), 1);
        QCOMPARE(column("select read from circlemsg"), QStringList("0"));
        controller()->delMsgModel("7");
    }

    void receivedKindsStoreTheirParts()
    {
        controller()->slot_onRecvCircleMsg(received(5, "天安门", { "39.9", "116.4" }));
        controller()->slot_onRecvCircleMsg(received(6, "李娜:1:post:Ekvo::13800010003", { "李娜", "", "10003" }));
        // The file name comes from the sender and tries to climb out of the folder. Its last part
        // alone may be kept, so the stored path must end in outside.txt directly inside the
        // default directory.
        controller()->slot_onRecvCircleMsg(
            received(3, "abcdef", { "../../../outside.txt", "10", "2017-01-18", "txt" }));
        // A card shows in the chat as a line built from the name, while its parts go to cardmsg;
        // category 1 marks the part rows that belong to circle messages.
        QCOMPARE(column("select msg from circlemsg where msgtype = 6"), QStringList("[李娜的名片]"));
        QCOMPARE(column("select count(*) from mapmsg where category = 1"), QStringList("1"));
        QCOMPARE(column("select count(*) from cardmsg where category = 1"), QStringList("1"));
        const QStringList paths = column("select filepath from filemsg where category = 1");
        QCOMPARE(paths.size(), 1);
        // The path is stored as a URL and has to become a local path before QFileInfo can take it
        // apart.
        const QString path = QUrl(paths.first()).toLocalFile();
        QCOMPARE(QFileInfo(path).fileName(), QString("outside.txt"));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(Core::getInstance()->getDefaultDir()).absolutePath());
        auto *chat = static_cast<CircleMsgListModel *>(controller()->getMsgModel("7"));
        QCOMPARE(chat->rowCount(), 2);
        controller()->delMsgModel("7");
    }
};

// A class with Q_OBJECT in a .cpp file needs its moc output included after the class, or its
// meta-object is missing at link time.
EK_TEST_MAIN(TestCircleTables)
#include "tst_circletables.moc"

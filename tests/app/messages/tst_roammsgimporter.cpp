/*
 * Sends server-side history items through the record model and RoamMsgImporter into the database
 * of the CDatabase singleton, then reads the outcome back with plain SQL. An item is a
 * QVariantMap; the model's add and update calls store or refresh a single one, while
 * manageRoamMsg() takes a whole list and returns the record ids of files to download. The tests
 * share one database, so the account and names are set once at the start and the message tables
 * are emptied before each run.
 */
#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "chatrecordrules.h"
#include "datamanager.h"
#include "ektest.h"
#include "mapmsgtablemodel.h"
#include "msgrecordtablemodel.h"
#include "roammsgimporter.h"

#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>

using R = MsgRecordTableModel;

// Server-side history items: how each becomes a record, refreshes a stored one, or is left out.
class TestRoamMsgImporter : public QObject
{
    Q_OBJECT

private:
    static R *records() { return static_cast<R *>(CDatabase::getInstance()->getModel("msgrecord")); }

    // Gives the first column of the first row as text, or "none" when the query fails or finds
    // nothing. "none" turns into 0 under toInt(), so check that the record exists before comparing
    // a number that may be 0.
    static QString scalar(const QString &sql)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        return query.exec(sql) && query.next() ? query.value(0).toString() : QStringLiteral("none");
    }

    // Each call makes a new guid, so two calls stand for two different messages even with equal
    // arguments. To import the same message again, reuse the map. The guid ends up in the record's
    // msgid column, while "uuid" is a separate value with a column of its own.
    static QVariantMap item(int msgtype, const QString &from, const QString &to, const QString &text = "hi")
    {
        return { { "msgtype", msgtype }, { "fromekid", from }, { "toekid", to }, { "msgtxt", text },
            { "guid", QUuid::createUuid().toString() }, { "sendtime", "2017-01-18T10:00:00" }, { "uuid", "dev-1" } };
    }

    // Holds just the columns listed here, and is empty when there is no such record. A test that
    // expects another column must add it to the list, or it will compare against an empty string.
    static QVariantMap row(int id)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("select * from msgrecord where id = ?");
        query.addBindValue(id);
        QVariantMap map;
        if (query.exec() && query.next()) {
            for (const char *column : { "send", "read", "ekid", "name", "content", "msgstate", "sign", "msgid", "uuid",
                     "nodesplay", "category" })
                map.insert(QLatin1String(column), query.value(QLatin1String(column)));
        }
        return map;
    }

private slots:
    void initTestCase()
    {
        // Items from 10001 count as sent and those from others as received, so this id has to
        // match the one the tests pass to item(). The emp row for 20002 supplies the name "Wang"
        // that the expected names and shake texts contain.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("insert into emp(loginekid, orgid, userid, ekid, name) values ('10001', '1001', 'u2', '20002', 'Wang'), "
                   "('10001', '1001', 'u1', '10001', 'Me')");
    }

    void init()
    {
        // QtTest calls init() before each data row too, not just each function. The record counts,
        // and the queries without a where clause, rely on starting from empty tables.
        for (const char *table : { "msgrecord", "cardmsg", "mapmsg" })
            QSqlQuery(CDatabase::getInstance()->connection()).exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    }

    void addMapsTheItem_data()
    {
        QTest::addColumn<QVariantMap>("entry");
        QTest::addColumn<QVariantMap>("expected");
        QVariantMap sent = item(0, "10001", "20002", "it's ok");
        // For a sent item the record's ekid is the receiver, the other side of the chat, and it is
        // read from the start. The apostrophe checks that the text survives its way through SQL.
        QTest::newRow("sent text") << sent
                                   << QVariantMap { { "send", 1 }, { "read", 1 }, { "ekid", "20002" }, { "name", "Wang" },
                                          { "content", "it's ok" }, { "msgstate", 1 } };
        // A shake's own text, "hi" here, is replaced by a notice worded by direction, with the
        // peer's name in it when the peer sent it.
        QTest::newRow("peer's shake") << item(7, "20002", "10001")
                                      << QVariantMap { { "send", 0 }, { "read", 0 }, { "ekid", "20002" }, { "content", "[Wang发来抖动窗口]" } };
        QTest::newRow("my shake") << item(7, "10001", "20002") << QVariantMap { { "content", "[您发了抖动窗口]" } };
        // The content becomes a caption around the part before the first colon, "Zhao". Type -1 is
        // treated the same way, and an empty text leaves the name blank; type 6 keeps its text
        // unchanged.
        QTest::newRow("card") << item(255, "20002", "10001", "Zhao:f:boss") << QVariantMap { { "content", "[Zhao的名片]" } };
        QTest::newRow("empty card") << item(-1, "20002", "10001", "") << QVariantMap { { "content", "[的名片]" } };
        QTest::newRow("card type 6") << item(6, "20002", "10001", "a:b") << QVariantMap { { "content", "a:b" } };
        QTest::newRow("file") << item(3, "20002", "10001") << QVariantMap { { "msgstate", -1 } };
        // With sign 1, status 3 is stored as sign 2 and status 2 leaves it at 1. Each row takes
        // its own copy of the map, so changing "asked" afterwards doesn't touch the row already
        // added.
        QVariantMap asked = item(0, "20002", "10001");
        asked.insert("sign", 1);
        asked.insert("status", 3);
        QTest::newRow("receipt read") << asked << QVariantMap { { "sign", 2 } };
        asked.insert("status", 2);
        QTest::newRow("receipt asked") << asked << QVariantMap { { "sign", 1 } };
        QVariantMap bad = item(0, "20002", "10001");
        bad.insert("guid", "not a uuid");
        // A guid that can't be parsed doesn't stop the item: it is stored under the null uuid.
        QTest::newRow("bad guid") << bad << QVariantMap { { "msgid", QUuid().toString() }, { "uuid", "dev-1" } };
    }

    void addMapsTheItem()
    {
        QFETCH(QVariantMap, entry);
        QFETCH(QVariantMap, expected);
        const int id = records()->addRecvedRoamMsg(entry);
        QVERIFY(id > 0);
        const QVariantMap stored = row(id);
        // Only the columns a row names are checked. Both sides are compared as text, so the type
        // the database driver returns for a number doesn't matter.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(stored.value(it.key()).toString(), it.value().toString());
    }

    void updateRefreshesButKeepsStateAndVisibility()
    {
        QVariantMap entry = item(0, "20002", "10001", "old");
        const int id = records()->addRecvedRoamMsg(entry);
        // Sets values that the import would not write by itself, so that a refresh overwriting
        // them shows up. The table holds this one record, hence no where clause.
        QSqlQuery(CDatabase::getInstance()->connection()).exec("update msgrecord set nodesplay = 2, msgstate = 7");
        entry.insert("msgtxt", "new");
        QCOMPARE(records()->updateRecvedRoamMsg(entry), 0);
        const QVariantMap stored = row(id);
        QCOMPARE(stored.value("content").toString(), QString("new"));
        QCOMPARE(stored.value("nodesplay").toInt(), 2);
        QCOMPARE(stored.value("msgstate").toInt(), 7);
        // A fresh guid matches no stored record, and the update reports -1 rather than adding one.
        QCOMPARE(records()->updateRecvedRoamMsg(item(0, "20002", "10001")), -1);
    }

    // A message and its copy in the server-side history, in either order, and the history fetched
    // again at the next log-in: the record keeps the read state and time it was first stored with.
    void importKeepsReadStateAndTime_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("importFirst");
        for (const char *stored : { "unread", "read", "sent" }) {
            QTest::newRow(qPrintable(QStringLiteral("%1, import after delivery").arg(stored))) << QString(stored) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, import before delivery").arg(stored))) << QString(stored) << true;
        }
    }

    void importKeepsReadStateAndTime()
    {
        QFETCH(QString, stored);
        QFETCH(bool, importFirst);
        const bool sent = stored == "sent";
        const bool read = stored != "unread";
        QVariantMap entry = sent ? item(0, "10001", "20002", "hello") : item(0, "20002", "10001", "hello");
        // Five seconds later than the delivery time below, so the stored time tells which of the
        // two copies set it.
        entry.insert("sendtime", "2017-01-18T10:00:05");
        const QUuid uuid(entry.value("guid").toString());
        const QDateTime delivered(QDate(2017, 1, 18), QTime(10, 0, 0));
        // Stands for the live message, with the same uuid as the history item. It returns a
        // positive value when the record is stored and a negative one when the import has already
        // stored that message.
        auto deliver = [&] {
            if (sent)
                return ChatRecordRules::storeSent("hello", "20002", uuid, 0, 1, read, 0);
            EKSDK_NAMESPACE::EkMessageArgs args;
            args.contact.ekid = 20002;
            args.type = 0;
            args.msg = "hello";
            args.uuid = uuid;
            args.sendDate = delivered;
            return ChatRecordRules::storeReceived(args, read);
        };
        // The callback gives the importer the read state; here it ignores its arguments and
        // answers as the row demands.
        RoamMsgImporter importer([read](const QString &, const QString &) { return read; });
        if (importFirst) {
            importer.manageRoamMsg({ entry });
            QVERIFY(deliver() < 0);
        } else {
            QVERIFY(deliver() > 0);
            importer.manageRoamMsg({ entry });
        }
        // Read before the second import, which stands for the next log-in, so that any change made
        // by that import is caught. The count comes first below, because a missing record would
        // also read as 0, the value of "unread".
        const QString firstTime = scalar("select datetime from msgrecord");
        importer.manageRoamMsg({ entry });
        QCOMPARE(scalar("select count(*) from msgrecord"), QString("1"));
        QCOMPARE(scalar("select read from msgrecord").toInt(), int(read));
        QCOMPARE(scalar("select datetime from msgrecord"), firstTime);
        // Only a received message has a known delivery time, as storeSent() is given none. After
        // an import at 10:00:05 the record must still say 10:00:00.
        if (!importFirst && !sent)
            QCOMPARE(QDateTime::fromString(firstTime, Qt::ISODate), delivered);
    }

    void importStoresWhatThePeerSees()
    {
        QVariantMap location = item(5, "20002", "10001", "Harbour");
        location.insert("ex", QVariantList { "31.2", "121.5" });
        QVariantMap card = item(255, "20002", "10001", "Zhao:m:boss:ACME:Road 1:13800000000");
        QVariantMap file = item(3, "20002", "10001", "r.pdf");
        file.insert("ex", QVariantList { 1, 2, 3, 4 });
        QVariantMap mySentFile = item(3, "10001", "20002", "mine.pdf");
        mySentFile.insert("ex", QVariantList { 1, 2, 3, 4 });
        // Eight items, of which four are kept: the text, the location, the card and the received
        // file. The file sent by this account and types 7, 8 and 9 are left out, although
        // addRecvedRoamMsg() called directly does store a type 7.
        const QVariantList list { item(0, "20002", "10001"), location, card, file, mySentFile,
            item(7, "20002", "10001"), item(8, "20002", "10001"), item(9, "20002", "10001") };
        RoamMsgImporter importer([](const QString &peer, const QString &) { return peer == "20002"; });
        const QList<int> downloads = importer.manageRoamMsg(list);
        QCOMPARE(scalar("select count(*) from msgrecord"), QString("4"));
        // Only the received file asks for a download, and the id returned is that of its record.
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(row(downloads.first()).value("content").toString(), QString("r.pdf"));
        QCOMPARE(scalar("select count(*) from msgrecord where read = 1"), QString("4"));
        // The location's coordinates and the card's fields are kept in tables of their own, looked
        // up by record id. Latitude is the first entry of "ex", and the company is the fourth part
        // of the card text.
        const int locationId = scalar("select id from msgrecord where msgtype = 5").toInt();
        const QVariantMap place = static_cast<MapMsgTableModel *>(CDatabase::getInstance()->getModel("mapmsg"))->getMapMsg(locationId, 0);
        QCOMPARE(place.value("latitude").toString(), QString("31.2"));
        const int cardId = scalar("select id from msgrecord where msgtype = 255").toInt();
        const QVariantMap stored = static_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel("cardmsg"))
                                       ->getCardMsg(cardId, CardMsgTableModel::ReceivedCategory);
        QCOMPARE(stored.value("company").toString(), QString("ACME"));

        // Again: nothing new, the file is not refreshed and nothing is downloaded twice.
        QVERIFY(importer.manageRoamMsg(list).isEmpty());
        QCOMPARE(scalar("select count(*) from msgrecord"), QString("4"));
        QCOMPARE(scalar("select count(*) from mapmsg"), QString("1"));
    }

    void concurrentImportsStoreOnce()
    {
        // Forty messages with their own guids, alternating in direction: even numbers are sent,
        // odd ones received.
        QVariantList list;
        for (int i = 0; i < 40; ++i)
            list << item(0, i % 2 ? "20002" : "10001", i % 2 ? "10001" : "20002", QString::number(i));
        // Each run has its own importer and its own copy of the list, but all write to the same
        // table. Two runs go to the thread pool and the third stays on this thread, so the same
        // guids can arrive at the same time.
        auto run = [list] { RoamMsgImporter().manageRoamMsg(list); };
        QFuture<void> a = QtConcurrent::run(run);
        QFuture<void> b = QtConcurrent::run(run);
        run();
        // Both runs must be over before counting. Three imports of 40 messages have to leave 40
        // records, not up to 120, each with an id of its own.
        a.waitForFinished();
        b.waitForFinished();
        QCOMPARE(scalar("select count(*) from msgrecord"), QString("40"));
        QCOMPARE(scalar("select count(distinct id) from msgrecord"), QString("40"));
    }
};

// The test class has Q_OBJECT but is defined in a source file, so its moc output has to be
// included here, after the class.
EK_TEST_GUILESS_MAIN(TestRoamMsgImporter)
#include "tst_roammsgimporter.moc"

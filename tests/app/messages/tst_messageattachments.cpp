/*
 * Tests the tables for files, cards and locations against a real database, together with the
 * message record queries that join them. An attachment points to its record by number and
 * category, and since chat and circle messages number their records separately, the same number
 * may occur in both. The helpers insert records and attachments with sensible defaults, and a test
 * changes just the values it is about. Account and organisation are global state that limits what
 * the look-ups find, so they are set anew before each test.
 */
#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "filemsgtablemodel.h"
#include "mapmsgtablemodel.h"
#include "msgrecordtablemodel.h"

#include <QSqlQuery>

using R = MsgRecordTableModel;

// Attachment rows (files, cards, locations) and the record statements that join them.
class TestMessageAttachments : public QObject
{
    Q_OBJECT

private:
    static CDatabase *db() { return CDatabase::getInstance(); }
    // The casts here are unchecked: the model name must match the type, or every later call is
    // undefined.
    static R *records() { return static_cast<R *>(db()->getModel("msgrecord")); }
    static FileMsgTableModel *files() { return static_cast<FileMsgTableModel *>(db()->getModel("filemsg")); }
    static CardMsgTableModel *cards() { return static_cast<CardMsgTableModel *>(db()->getModel("cardmsg")); }
    static MapMsgTableModel *maps() { return static_cast<MapMsgTableModel *>(db()->getModel("mapmsg")); }

    static void exec(const QString &sql)
    {
        QSqlQuery query(db()->connection());
        // A failed check leaves this helper but not the test that called it; the failure is still
        // recorded.
        QVERIFY2(query.exec(sql), qPrintable(sql));
    }

    static QString scalar(const QString &sql)
    {
        QSqlQuery query(db()->connection());
        // "none" marks a failed query or an empty result, so neither can be mistaken for a count
        // of 0. A NULL value comes back as an empty string.
        return query.exec(sql) && query.next() ? query.value(0).toString() : QStringLiteral("none");
    }

    static void login(uint ekid, const QString &org)
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(ekid));
        DataManager::getInstance()->setOrgId(org);
    }

    // Returns the row number that attachments refer to, not the message's uuid. The hidden flag is
    // a QVariant so that a test can store NULL. The account is fixed at 10001 and 1001, whatever
    // login has set.
    static int addRecord(int msgtype, bool send, const QString &peer = "p", int category = 0, QVariant nodesplay = 0)
    {
        return records()->insertWithNewId({ { R::LoginEkidRole, "10001" }, { R::MsgTypeRole, msgtype },
            { R::MsgIdRole, QUuid::createUuid().toString() }, { R::SendRole, send }, { R::ReadRole, true },
            { R::EkidRole, peer }, { R::DatetimeRole, QDateTime::currentDateTime() }, { R::MsgStateRole, 1 },
            { R::OrgIdRole, "1001" }, { R::NoDisplayRole, nodesplay }, { R::CategoryRole, category } });
    }

    // State and transfer type come early because most tests vary them; the model's own function
    // takes the arguments in another order.
    static void addFile(int msgid, int state, int trantype = 2, int imagetype = 0, int category = 0,
        const QString &name = "a.txt")
    {
        files()->addFileMsg(name, "1KB", "2017-01-18", "txt", "file:///tmp/" + name, msgid, category, 0, trantype,
            state, imagetype);
    }

private slots:
    void init()
    {
        login(10001, "1001");
        // Emptying the tables lets the tests count rows and use fixed numbers such as 5 or 7.
        for (const char *table : { "msgrecord", "filemsg", "cardmsg", "mapmsg" })
            exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    }

    void pendingOfflineFiles()
    {
        // The case to be found: received, state -1, transfer type 2. The later rows each break one
        // of these conditions or belong to another peer.
        const int pending = addRecord(3, false);
        addFile(pending, -1);
        // Being hidden does not stop a file from being fetched.
        const int hidden = addRecord(3, false, "p", 0, 2);
        addFile(hidden, -1);
        addFile(addRecord(3, false), 1);            // received already
        addFile(addRecord(3, true), -1);            // sent
        addFile(addRecord(3, false), -1, 0);        // direct transfer
        addFile(addRecord(3, false, "q"), -1);      // another peer
        QVariantList ids;
        for (const QVariant &file : records()->getRecvFailedFile("p", 0))
            ids << file.toMap().value("id").toInt();
        QCOMPARE(ids, QVariantList({ pending, hidden }));
        QCOMPARE(records()->getRecvFailedFile("p", 0).first().toMap().value("localname").toString(), QString("a.txt"));
    }

    void fileInfoTakesTheNewestAttachment()
    {
        const int id = addRecord(2, false);
        addFile(id, 1, 2, 0, 0, "big.png");
        // Added last, so it wins although its state is -1 and the first one's is 1.
        addFile(id, -1, 2, 1, 0, "thumb.png");
        const QVariantMap info = records()->getFileInfoById(id);
        QCOMPARE(info.value("localname").toString(), QString("thumb.png"));
        QCOMPARE(info.value("msgtype").toInt(), 2);
        QCOMPARE(info.value("send").toBool(), false);
        QVERIFY(info.value("msgid").value<QUuid>() != QUuid());
        // A text record without an attachment gives an empty map.
        QVERIFY(records()->getFileInfoById(addRecord(0, true)).isEmpty());
        // A circle attachment with the same number belongs to another record.
        const int text = addRecord(0, true);
        addFile(text, 1, 2, 0, 1);
        QVERIFY(records()->getFileInfoById(text).isEmpty());
    }

    void statusFollowsTheTransferType_data()
    {
        QTest::addColumn<int>("msgtype");
        QTest::addColumn<int>("trantype");
        QTest::addColumn<bool>("changes");
        QTest::newRow("offline file") << 3 << 2 << true;
        QTest::newRow("undecided file") << 3 << -1 << true;
        // A file message with transfer type 0 is the one case here whose status must not change. A
        // picture with the same transfer type does change.
        QTest::newRow("direct file") << 3 << 0 << false;
        QTest::newRow("picture, direct") << 2 << 0 << true;
    }

    void statusFollowsTheTransferType()
    {
        QFETCH(int, msgtype);
        QFETCH(int, trantype);
        QFETCH(bool, changes);
        const int id = addRecord(msgtype, true);
        addFile(id, -1, trantype);
        // The status is addressed by the message's uuid, so the row number is translated first.
        QCOMPARE(records()->changeMsgStatusByMsgId(records()->getMsgIdById(id)), changes);
    }

    void pictureViewerLists()
    {
        const int first = addRecord(2, false);
        addFile(first, 1);
        addFile(first, 1, 2, 1);                     // its thumbnail: listed once
        const int notAtHand = addRecord(2, true);
        addFile(notAtHand, -1);
        const int middle = addRecord(2, true);
        addFile(middle, 0);
        // A NULL flag counts as shown. A plain comparison with NULL is never true in SQL, so the
        // query must handle it explicitly.
        const int hiddenNull = addRecord(2, false, "p", 0, QVariant());
        addFile(hiddenNull, 1);
        // A flag of 1 hides the picture from the viewer.
        const int last = addRecord(2, false, "p", 0, 1);
        addFile(last, 1);
        // Looking back from the middle skips the picture with state -1 and lists the first one
        // once, despite its two attachments.
        QCOMPARE(records()->getPreImageFileList("p", QString::number(middle), 0), QVariantList({ QString::number(first) }));
        // The later pictures come newest first: the one with the NULL flag was added after the
        // middle one.
        QCOMPARE(records()->getNextImageFileList("p", QString::number(first), 0),
            QVariantList({ QString::number(hiddenNull), QString::number(middle) }));
    }

    void groupSendingGivesEveryRecipientARecord()
    {
        const QVariantMap sent { { "msgtype", 3 }, { "msgid", "{11111111-2222-3333-4444-555555555555}" },
            { "msgstate", 1 }, { "localname", "r.pdf" }, { "totalsize", "2MB" }, { "suffix", "pdf" },
            { "filepath", "file:///tmp/r.pdf" }, { "filestate", 0 } };
        records()->insertMultiMsgRecord(sent, { "201", "202" });
        QCOMPARE(scalar("select count(*) from msgrecord where category = 0 and send = 1 and msgtype = 3"), QString("2"));
        // The join counts attachments that found their own record, so two records sharing one
        // attachment would not pass.
        QCOMPARE(scalar("select count(*) from filemsg f join msgrecord m on m.id = f.msgid where f.filetrantype = 2 "
                        "and f.localname = 'r.pdf'"),
            QString("2"));
        // The map holds no time, so the insertion has to supply it.
        QVERIFY(!scalar("select datetime from msgrecord where ekid = '202'").isEmpty());
        // An empty recipient list writes nothing and the count stays at 2.
        records()->insertMultiMsgRecord(sent, {});
        QCOMPARE(scalar("select count(*) from msgrecord"), QString("2"));
    }

    void failedGroupRecordGetsNoAttachment()
    {
        // A trigger refuses the record of one recipient; its attachment must not land on the next one.
        exec("create temp trigger refuse before insert on msgrecord when new.ekid = 'bad' "
             "begin select raise(abort, 'refused'); end");
        // The refused recipient comes first, so its failure must not stop the next one.
        records()->insertMultiMsgRecord(QVariantMap { { "msgtype", 3 }, { "localname", "x" } }, { "bad", "201" });
        // The trigger belongs to the connection that the tests share, and init clears rows but not
        // triggers.
        exec("drop trigger refuse");
        // The other recipient keeps its record and its attachment.
        QCOMPARE(scalar("select count(*) from msgrecord where ekid = '201'"), QString("1"));
        QCOMPARE(scalar("select count(*) from filemsg f join msgrecord m on m.id = f.msgid where m.ekid = '201'"), QString("1"));
        // Counted without the join, because an attachment without a record would be missed by it.
        QCOMPARE(scalar("select count(*) from filemsg"), QString("1"));
        const int next = addRecord(3, true);
        // An attachment stored under a wrong number would show up here, with the record that takes
        // that number later.
        QVERIFY(files()->getFileMsg(next, 0).isEmpty());
    }

    void picturesAndThumbnails()
    {
        const int id = addRecord(2, false);
        addFile(id, -1, 2, 0, 0, "pic.png");
        // With no thumbnail stored, the picture's own row is returned even though its state is -1.
        QVERIFY(files()->getImageFileMsg(id, false).isEmpty() == false);
        QCOMPARE(files()->getImageFileMsg(id, false).value("localname").toString(), QString("pic.png"));
        addFile(id, 1, 2, 1, 0, "thumb.png");
        // The thumbnail has state 1 and the picture still -1, so the thumbnail is preferred.
        QCOMPARE(files()->getImageFileMsg(id, false).value("localname").toString(), QString("thumb.png"));
        // With true the picture's own row is returned, whatever its state.
        QCOMPARE(files()->getImageFileMsg(id, true).value("localname").toString(), QString("pic.png"));
        addFile(id, 1, 2, 0, 0, "pic.png");
        // Once the picture itself has state 1, it takes precedence over the thumbnail.
        QCOMPARE(files()->getImageFileMsg(id, false).value("localname").toString(), QString("pic.png"));
        QCOMPARE(files()->getFileMsg(id, 0).value("imagetype").toInt(), 0);
        // A circle picture with the same number is not this record's.
        QVERIFY(files()->getImageFileMsg(id, false, 1).isEmpty());
    }

    void rewriteReplacesTheRow()
    {
        addFile(7, -1);
        const int before = files()->getFileMsg(7, 0).value("id").toInt();
        // Gives the row values that addFile does not pass, so that a mere update in place would
        // leave them visible.
        exec("update filemsg set donesize = '5KB', progress = 0.5");
        addFile(7, 0);
        const QVariantMap row = files()->getFileMsg(7, 0);
        // The old row is deleted and a new one inserted. An attachment id read before a rewrite is
        // therefore no longer valid afterwards.
        QVERIFY(row.value("id").toInt() != before);
        QCOMPARE(row.value("filestate").toInt(), 0);
        QCOMPARE(row.value("donesize").toString(), QString());
        QCOMPARE(scalar("select count(*) from filemsg"), QString("1"));
        QCOMPARE(row.size(), 13);
    }

    void startupFailsUnfinishedThumbnails()
    {
        const int record = addRecord(2, false);
        addFile(record, -1, 2, 1);
        addFile(record, -1, 2, 0);
        addFile(record, -1, 2, 1, 1);   // a circle message's thumbnail
        // Constructing the model performs the start-up step, so a second instance on the same
        // database stands for a restart.
        FileMsgTableModel fresh(QSqlDatabase::database(db()->databaseFile()), nullptr);
        // The record began with state 1 and is set to 3 because its thumbnail was unfinished.
        QCOMPARE(scalar(QString("select msgstate from msgrecord where id = %1").arg(record)), QString("3"));
        // Sorted by image type, the full picture comes first and keeps -1; both thumbnails, chat
        // and circle, become 27.
        QCOMPARE(scalar("select group_concat(filestate) from (select filestate from filemsg order by imagetype, category)"),
            QString("-1,27,27"));
    }

    void updatePathTakesTheUrlApart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        // The suffix is what follows the last dot, so "tar" stays out of it.
        QTest::newRow("two dots") << QUrl::fromLocalFile("/tmp/b.tar.gz").toString() << "b.tar.gz" << "gz";
        QTest::newRow("escaped blank") << QUrl::fromLocalFile("/tmp/my file.txt").toString() << "my file.txt" << "txt";
        // A path ending in a slash has no file name, so name and suffix become empty.
        QTest::newRow("folder") << "file:///tmp/dir/" << "" << "";
        QTest::newRow("plain path") << "/home/u/a.doc" << "a.doc" << "doc";
    }

    void updatePathTakesTheUrlApart()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        addFile(9, 1);
        // updatePath takes the attachment's own id, not the record number 9.
        const int id = files()->getFileMsg(9, 0).value("id").toInt();
        files()->updatePath(id, path);
        const QVariantMap row = files()->getImageFileMsgById(id);
        // The path is stored as given; just the name and suffix are derived from it.
        QCOMPARE(row.value("filepath").toString(), path);
        QCOMPARE(row.value("localname").toString(), name);
        QCOMPARE(row.value("suffix").toString(), suffix);
    }

    void deletingByRecordKeepsOtherCategories()
    {
        addFile(5, 1, 2, 0, 0);
        addFile(5, 1, 2, 1, 0);
        addFile(5, 1, 2, 0, 1);
        // Without a category the call covers category 0. Both image types go, and the circle
        // attachment with the same number stays.
        files()->delFileMsgRecordByMsgId(5);
        QCOMPARE(scalar("select group_concat(category) from filemsg"), QString("1"));
    }

    void cardsKeepTheirCategoryAndAccount()
    {
        EKSDK_NAMESPACE::EkCard card;
        // The apostrophe would break a statement put together from plain text.
        card.name = "Li O'Neil";
        card.company = "ACME";
        cards()->addCardMsg(card, 4, CardMsgTableModel::ReceivedCategory);
        card.name = "Circle";
        cards()->addCardMsg(card, 4, CardMsgTableModel::CircleCategory);
        QVariantMap read = cards()->getCardMsg(4, CardMsgTableModel::ReceivedCategory);
        QCOMPARE(read.value("name").toString(), QString("Li O'Neil"));
        // The card's number was never set and reads as the text "0".
        QCOMPARE(read.value("ekid").toString(), QString("0"));
        QCOMPARE(read.size(), 16);
        QCOMPARE(cards()->getCardMsg(4, CardMsgTableModel::CircleCategory).value("name").toString(), QString("Circle"));
        card.name = "Second";
        // Same number and category as the first card, so it replaces that one and the table still
        // holds two rows.
        cards()->addCardMsg(card, 4, CardMsgTableModel::ReceivedCategory);
        QCOMPARE(cards()->getCardMsg(4, CardMsgTableModel::ReceivedCategory).value("name").toString(), QString("Second"));
        QCOMPARE(scalar("select count(*) from cardmsg"), QString("2"));
        QVERIFY(cards()->getCardMsg(5, 1).isEmpty());
        // First another account in the same organisation, then the same account in another one:
        // both must match for a card to be found.
        login(10002, "1001");
        QVERIFY(cards()->getCardMsg(4, CardMsgTableModel::ReceivedCategory).isEmpty());
        login(10001, "1002");
        QVERIFY(cards()->getCardMsg(4, CardMsgTableModel::ReceivedCategory).isEmpty());
    }

    void locationsKeepTheirCategoryAndAccount()
    {
        // Coordinates are kept as text. A sign or a letter such as in "121.4737E" must survive,
        // which a numeric column would not promise.
        maps()->addMapMsg(3, "Office", "+31.2304", "121.4737E", 0);
        maps()->addMapMsg(3, "Circle place", "1", "2", 1);
        const QVariantMap place { { "address", "Office" }, { "latitude", "+31.2304" }, { "longitude", "121.4737E" } };
        // Comparing whole maps also proves that no further keys are returned.
        QCOMPARE(maps()->getMapMsg(3, 0), place);
        QCOMPARE(maps()->getMapMsg(3, 1).value("address").toString(), QString("Circle place"));
        // A second location for the same number and category replaces the first.
        maps()->addMapMsg(3, "Moved", "0", "0", 0);
        QCOMPARE(maps()->getMapMsg(3, 0).value("address").toString(), QString("Moved"));
        QVERIFY(maps()->getMapMsg(8, 0).isEmpty());
        login(10002, "1001");
        QVERIFY(maps()->getMapMsg(3, 0).isEmpty());
    }
};

EK_TEST_GUILESS_MAIN(TestMessageAttachments)
#include "tst_messageattachments.moc"

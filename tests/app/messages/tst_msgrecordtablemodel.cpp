/*
 * Checks a message record model against the application's own database. Each test stores rows
 * through the shared model, then either loads them into a local model page by page or runs the
 * shared model's statements, and compares the result with expected contents or with raw SQL
 * output. The table, the widget setting and the current account and organisation outlive a single
 * test, so the table is emptied and the setting put back before each one. A record's content is
 * built from its minute, so a list such as m17, m18, m19 shows both which rows were loaded and in
 * what order.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "msgrecordtablemodel.h"
#include "sqlrowcounter.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

using R = MsgRecordTableModel;

// One-to-one chat records: the chat view's window of loaded records, page by page, and the
// statements that test, count, mark, hide, update and look up records.
class TestMsgRecordTableModel : public QObject
{
    Q_OBJECT

private:
    // The defaults describe a received, read, visible record of the account and organisation set
    // in initTestCase, so a test changes just the fields it is about.
    struct Record
    {
        QString peer = "p";
        int minute = 0;
        bool send = false;
        bool read = true;
        int state = 1;
        // A QVariant, so that a test can store NULL as well as a number; NULL and 0 both count as
        // visible, 1 and 2 as hidden.
        QVariant nodesplay = 0;
        int category = 0;
        QString org = "1001";
        QString login = "10001";
        // Each newly built Record gets its own id, but a copy, or a Record passed to add()
        // repeatedly, keeps the same one and so stores several rows under one id.
        QString msgid = QUuid::createUuid().toString();
    };

    // The cast is unchecked, so the name must stay the one under which the database object keeps a
    // model of exactly this type.
    static R *shared() { return static_cast<R *>(CDatabase::getInstance()->getModel("msgrecord")); }

    // Counts minutes from 10:00 and lets them run over the hour: 5 gives 2017-01-18T10:05:00.000.
    static QString timeAt(int minute)
    {
        return QDateTime(QDate(2017, 1, 18), QTime(10, 0)).addSecs(minute * 60).toString(Qt::ISODateWithMs);
    }

    // Returns the id of the new row, which the update and look-up tests use to address it. Peer
    // and minute also determine the stored name and content: peer "p" at minute 5 becomes "Name p"
    // and "m5".
    static int add(const Record &r)
    {
        return shared()->insertWithNewId({ { R::LoginEkidRole, r.login }, { R::MsgTypeRole, 1 },
            { R::MsgIdRole, r.msgid }, { R::SendRole, r.send }, { R::ReadRole, r.read }, { R::EkidRole, r.peer },
            { R::NameRole, "Name " + r.peer }, { R::ContentRole, QStringLiteral("m%1").arg(r.minute) },
            { R::DatetimeRole, QDateTime(QDate(2017, 1, 18), QTime(10, 0)).addSecs(r.minute * 60) },
            { R::MsgStateRole, r.state }, { R::OrgIdRole, r.org }, { R::NoDisplayRole, r.nodesplay },
            { R::CategoryRole, r.category } });
    }

    // Records of peer "p" at the given minutes; the last `unread` of them unread.
    static void addSeries(int count, int unread = 0, int category = 0)
    {
        for (int minute = 0; minute < count; ++minute) {
            Record r;
            r.minute = minute;
            // With count 20 and unread 12, minutes 0 to 7 are read and 8 to 19 are unread.
            r.read = minute < count - unread;
            r.category = category;
            add(r);
        }
    }

    // The contents of the loaded list, row by row.
    static QStringList loaded(const R &model)
    {
        QStringList contents;
        for (int row = 0; row < model.rowCount(); ++row)
            contents << model.data(model.index(row, 0), R::ContentRole).toString();
        return contents;
    }

    static QStringList minutes(std::initializer_list<int> list)
    {
        QStringList contents;
        for (int minute : list)
            contents << QStringLiteral("m%1").arg(minute);
        return contents;
    }

    // Reads the table directly, so it shows what was stored whatever a model holds in memory.
    // Columns are joined with | and rows with ;, so two rows of two columns read "1|3;2|7". A
    // failed statement gives "error", which no expectation here matches, and an empty result gives
    // an empty string.
    static QString value(const QString &sql)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        if (!query.exec(sql))
            return "error";
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QString("NULL") : query.value(i).toString());
            rows << values.join('|');
        }
        return rows.join(';');
    }

    static void setWidgetInterface(bool widget) { Utils::getInstance()->writeConfig("showwidget", "model", widget); }

    // Looks up the connection registered under the name that databaseFile() returns; the local
    // models load their windows through it.
    static QSqlDatabase views() { return QSqlDatabase::database(CDatabase::getInstance()->databaseFile()); }

private slots:
    void initTestCase()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
    }

    // Qt Test runs this before every test function and again before every data row. clearAndDelete
    // also depends on the empty table, since it expects its rows to get the ids 1 to 5.
    void init()
    {
        QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from msgrecord");
        setWidgetInterface(true);
    }

    // The first page holds every unread record, and never fewer than 3.
    void firstPage_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing unread") << 20 << 0 << minutes({ 17, 18, 19 });
        // Two unread records are fewer than the minimum page, so one read record, m17, fills it
        // up.
        QTest::newRow("two unread") << 20 << 2 << minutes({ 17, 18, 19 });
        QTest::newRow("twelve unread") << 20 << 12 << minutes({ 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 });
        QTest::newRow("fewer records than a page") << 2 << 0 << minutes({ 0, 1 });
    }
    void firstPage()
    {
        QFETCH(int, count);
        QFETCH(int, unread);
        QFETCH(QStringList, expected);
        addSeries(count, unread);
        R model(views(), nullptr);
        // The tester follows the model's signals and checks its indexes and row counts on every
        // change, so it has to exist before the first load.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.getMsgRecords("p", "1001", 0);
        QCOMPARE(loaded(model), expected);
    }

    // Ten records load as 3, then 5, then the remaining 2. The return value is the number of rows
    // really added, not the number asked for.
    void paging()
    {
        addSeries(10);
        R model(views(), nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.getMsgRecords("p", "1001", 0);
        QVERIFY(model.hasMoreRecords("p", 0));
        QCOMPARE(model.getMoreRecords("p", 0, 5), 5);
        QCOMPARE(loaded(model), minutes({ 2, 3, 4, 5, 6, 7, 8, 9 }));
        QCOMPARE(model.getMoreRecords("p", 0, 5), 2);
        QVERIFY(!model.hasMoreRecords("p", 0));
        // Asking again at the end must add nothing and leave the ten rows as they are.
        QCOMPARE(model.getMoreRecords("p", 0, 5), 0);
        QCOMPARE(model.rowCount(), 10);
    }

    // Records without a time come after the oldest ones, and the last page says nothing is left.
    void pagingReachesRecordsWithoutATime()
    {
        addSeries(8);
        // The window now grows from m5, m6, m7 by m4 and m3, then by m2 and one untimed record,
        // then by the other untimed one.
        QVERIFY(QSqlQuery(CDatabase::getInstance()->connection())
                    .exec("update msgrecord set datetime = null where content in ('m0', 'm1')"));
        R model(views(), nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.getMsgRecords("p", "1001", 0);
        QCOMPARE(model.getMoreRecords("p", 0, 2), 2);
        QCOMPARE(loaded(model), minutes({ 3, 4, 5, 6, 7 }));
        QVERIFY(model.hasMoreRecords("p", 0));
        QCOMPARE(model.getMoreRecords("p", 0, 2), 2);
        // Only m2 is certain here: which of the two untimed records shares its page is left open.
        QVERIFY(loaded(model).contains("m2"));
        QVERIFY(model.hasMoreRecords("p", 0));
        QCOMPARE(model.getMoreRecords("p", 0, 2), 1);
        QVERIFY(!model.hasMoreRecords("p", 0));
        QCOMPARE(model.rowCount(), 8);
    }

    // A page of older records costs as much however many the window holds already: the select
    // starts where the window ends, and what is left is counted from there.
    void pagingCostsAsMuchAtAnyDepth()
    {
        QSqlDatabase db = CDatabase::getInstance()->connection();
        // One transaction spares a separate commit for each of the 1100 inserts.
        QVERIFY(db.transaction());
        addSeries(1100);
        QVERIFY(db.commit());
        R model(views(), nullptr);
        model.getMsgRecords("p", "1001", 0);
        // Measures one round of asking for more and fetching five rows, with a fresh counter each
        // time. It gives -1 if the counter is not attached or the page is not full, and both
        // checks below reject that value.
        const auto stepsOfAPage = [&] {
            SqlRowCounter reads(CDatabase::getInstance()->connection(), "select");
            if (!reads.attached() || !model.hasMoreRecords("p", 0) || model.getMoreRecords("p", 0, 5) != 5)
                return qint64(-1);
            return reads.steps();
        };
        const qint64 shallow = stepsOfAPage();
        QVERIFY(shallow > 0);
        // The window holds 8 rows after the shallow page and grows by 100 until it reaches 1008.
        // That leaves 92 of the 1100 records, enough for the deep page to be full as well.
        while (model.rowCount() < 1000)
            model.getMoreRecords("p", 0, 100);
        const qint64 deep = stepsOfAPage();
        // A factor of two leaves room for small variations but still fails if the cost grows with
        // the window, which is over a hundred times larger by now.
        QVERIFY2(deep > 0 && deep < 2 * shallow, qPrintable(QStringLiteral("%1 steps at 1,000 rows, %2 at 3").arg(deep).arg(shallow)));
    }

    // A reload keeps the window back to its oldest record, takes in new arrivals and drops what
    // was hidden meanwhile.
    void reload()
    {
        addSeries(10);
        R model(views(), nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.getMsgRecords("p", "1001", 0);
        model.getMoreRecords("p", 0, 2);
        QCOMPARE(loaded(model), minutes({ 5, 6, 7, 8, 9 }));
        Record arrived;
        arrived.minute = 10;
        arrived.read = false;
        add(arrived);
        // These updates go past the model, so only the reload can notice them. They cover both
        // ways of hiding a record: a nodesplay of 1 and a msgstate of -1.
        QSqlQuery(CDatabase::getInstance()->connection())
            .exec("update msgrecord set nodesplay = 1 where content = 'm7'");
        QSqlQuery(CDatabase::getInstance()->connection())
            .exec("update msgrecord set msgstate = -1 where content = 'm8'");
        model.getMsgRecords("p", "1001", 0);
        // The oldest loaded record was m5, so m0 to m4 stay out although two rows have disappeared
        // and only one has arrived.
        QCOMPARE(loaded(model), minutes({ 5, 6, 9, 10 }));
    }

    // A list of exactly one record is loaded anew as a first page.
    void singleRecordLoadedAsFirstPage()
    {
        addSeries(1);
        R model(views(), nullptr);
        model.getMsgRecords("p", "1001", 0);
        QCOMPARE(model.rowCount(), 1);
        for (int minute = 1; minute < 5; ++minute) {
            Record r;
            r.minute = minute;
            add(r);
        }
        // Keeping the window back to its oldest record, m0, would load all five; starting over
        // gives the newest three.
        model.getMsgRecords("p", "1001", 0);
        QCOMPARE(loaded(model), minutes({ 2, 3, 4 }));
    }

    // All three cases load the same newest three records; the interface setting and the category
    // decide only which end comes first.
    void order_data()
    {
        QTest::addColumn<bool>("widget");
        QTest::addColumn<int>("category");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("widget chat: oldest first") << true << 0 << minutes({ 2, 3, 4 });
        QTest::newRow("QML chat: newest first") << false << 0 << minutes({ 4, 3, 2 });
        QTest::newRow("widget group sending: newest first") << true << 2 << minutes({ 4, 3, 2 });
    }
    void order()
    {
        QFETCH(bool, widget);
        QFETCH(int, category);
        QFETCH(QStringList, expected);
        setWidgetInterface(widget);
        addSeries(5, 0, category);
        R model(views(), nullptr);
        model.getMsgRecords("p", "1001", category);
        QCOMPARE(loaded(model), expected);
    }

    // Only the account's visible records of the peer, organisation and category are loaded; a
    // group-sending page is sized by the chat's unread records.
    void whatIsLoaded()
    {
        addSeries(6, 0, 2);
        Record r;
        r.minute = 20;
        // Each change makes a copy of the same record fail exactly one condition. If a condition
        // were dropped from the select, m20 would turn up in the chat's list.
        const QList<std::function<void(Record &)>> others { [](Record &x) { x.login = "10002"; },
            [](Record &x) { x.org = "1002"; }, [](Record &x) { x.peer = "q"; }, [](Record &x) { x.state = -1; },
            [](Record &x) { x.nodesplay = 2; }, [](Record &x) { x.nodesplay = 1; } };
        for (const auto &change : others) {
            Record other = r;
            change(other);
            add(other);
        }
        for (int minute = 30; minute < 34; ++minute) {
            Record unread;
            unread.minute = minute;
            unread.read = false;
            // The first unread record has NULL here and must still be loaded, so a plain
            // comparison with 0 in the select would lose m30.
            unread.nodesplay = minute == 30 ? QVariant() : QVariant(0);
            add(unread);
        }
        R chat(views(), nullptr);
        chat.getMsgRecords("p", "1001", 0);
        QCOMPARE(loaded(chat), minutes({ 30, 31, 32, 33 }));
        R groups(views(), nullptr);
        groups.getMsgRecords("p", "1001", 2);
        // None of the group-sending records is unread, yet four are loaded instead of three,
        // because the chat has four unread records.
        QCOMPARE(loaded(groups), minutes({ 5, 4, 3, 2 }));
    }

    void loadedRows()
    {
        R never(views(), nullptr);
        QCOMPARE(never.rowCount(), 0);
        // Nothing has been loaded, so there is no row 0 and the change must be refused.
        QVERIFY(!never.setData(never.index(0, 0), 1, R::SignRole));

        addSeries(3);
        Record sent;
        sent.minute = 5;
        sent.send = true;
        sent.msgid = "{00000000-0000-0000-0000-000000000001}";
        add(sent);
        // The copy keeps the msgid, so one id now names a sent and a received row; the status
        // changes below must reach only the sent one.
        Record received = sent;
        received.send = false;
        received.minute = 6;
        add(received);
        R model(views(), nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.getMsgRecords("p", "1001", 0);
        QCOMPARE(loaded(model), minutes({ 2, 5, 6 }));
        // Values depend on row and role, not on the column, so column 3 serves as well as column
        // 0.
        const QModelIndex row1 = model.index(1, 3);
        QCOMPARE(model.data(row1, R::MsgIdRole), QVariant(sent.msgid));
        QCOMPARE(model.data(row1, R::SendRole), QVariant(true));
        QCOMPARE(model.data(row1, R::CategoryRole), QVariant(0));
        QCOMPARE(model.data(row1, R::DatetimeRole), QVariant(timeAt(5)));
        QVERIFY(!model.data(row1, Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(3, 0), R::ContentRole).isValid());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.changeMsgStatus(R::MsgStateRole, 7, sent.msgid);
        QCOMPARE(model.data(row1, R::MsgStateRole), QVariant(7));
        QCOMPARE(model.data(model.index(2, 0), R::MsgStateRole), QVariant(1));
        QCOMPARE(changed.count(), 1);
        // Neither a content change nor an unknown id may touch a row or emit a signal, so the
        // count stays at 1.
        model.changeMsgStatus(R::ContentRole, "x", sent.msgid);
        model.changeMsgStatus(R::MsgStateRole, 3, "{00000000-0000-0000-0000-000000000002}");
        QCOMPARE(changed.count(), 1);
        // A new time may move the oldest-record mark back, so a reload reaches further.
        model.changeMsgStatus(R::DatetimeRole, timeAt(1), sent.msgid);
        // The mark moves from minute 2 to minute 1, so m1 joins and m0 stays out. The sent record
        // is back at its stored place as m5, because changeMsgStatus altered only the loaded row.
        model.getMsgRecords("p", "1001", 0);
        QCOMPARE(loaded(model), minutes({ 1, 2, 5, 6 }));

        QVERIFY(model.setData(model.index(0, 0), "edited", R::ContentRole));
        QCOMPARE(model.data(model.index(0, 0), R::ContentRole), QVariant("edited"));
        // A role the model does not keep is still accepted on an existing row; only a row outside
        // the list, such as row 4 of four, gives false.
        QVERIFY(model.setData(model.index(0, 0), "ignored", Qt::DisplayRole));
        QVERIFY(!model.setData(model.index(4, 0), "beyond", R::ContentRole));
        // Edits through setData stay in the loaded list and never reach the table.
        QVERIFY(!value("select content from msgrecord").contains("edited"));
    }

    // The asked direction is 1 for sent, 0 for received and -1 for either.
    void containsMsgId_data()
    {
        QTest::addColumn<int>("storedSend");
        QTest::addColumn<int>("storedCategory");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("sent, asked for sent") << 1 << 0 << 1 << true;
        QTest::newRow("received, asked for sent") << 0 << 0 << 1 << false;
        QTest::newRow("received, asked for received") << 0 << 0 << 0 << true;
        QTest::newRow("received, either direction") << 0 << 0 << -1 << true;
        QTest::newRow("sent, either direction") << 1 << 0 << -1 << true;
        QTest::newRow("group sending never") << 1 << 2 << -1 << false;
    }
    void containsMsgId()
    {
        QFETCH(int, storedSend);
        QFETCH(int, storedCategory);
        QFETCH(int, asked);
        QFETCH(bool, found);
        const QUuid uuid = QUuid::createUuid();
        Record r;
        r.msgid = uuid.toString();
        r.send = storedSend;
        r.category = storedCategory;
        add(r);
        QCOMPARE(shared()->containsMsgId(uuid, "p", asked), found);
        QVERIFY(!shared()->containsMsgId(uuid, "q", -1));
        // This look-up searches the category it is given, so it also finds the group-sending
        // record that containsMsgId refuses; that is why a nonzero category counts as found.
        QCOMPARE(shared()->findMessageSendRoleByMsgId(uuid.toString(), storedCategory, asked), found || storedCategory);
        // 1 - storedSend is the opposite direction, which must never match.
        QVERIFY(!shared()->findMessageSendRoleByMsgId(uuid.toString(), storedCategory, 1 - storedSend));
    }

    // The result is the number in the msgid of the last sent record. It is 0 with no record at
    // all, and 0 again once a UUID follows 42, since that text is not a number.
    void messageIds()
    {
        QCOMPARE(shared()->getMsgId(), 0);
        Record numbered;
        numbered.send = true;
        numbered.msgid = "42";
        add(numbered);
        QCOMPARE(shared()->getMsgId(), 42);
        int id = 0;
        // Calling by name works only while getMsgId stays known to the meta-object system with
        // this name and return type.
        QVERIFY(QMetaObject::invokeMethod(shared(), "getMsgId", Qt::DirectConnection, Q_RETURN_ARG(int, id)));
        QCOMPARE(id, 42);
        Record uuid;
        uuid.send = true;
        add(uuid);
        QCOMPARE(shared()->getMsgId(), 0);
    }

    // Stores three unread records for "p", one of them sent and one sent and hidden, then one for
    // "q", one group sending for "q" and one of another account. Direction and visibility do not
    // matter to the count, so "p" has 3, and an empty peer means all peers of the account in that
    // category, giving 4.
    void unread()
    {
        Record r;
        r.read = false;
        add(r);
        r.send = true;
        add(r);
        r.nodesplay = 2;
        add(r);
        r.peer = "q";
        add(r);
        r.category = 2;
        add(r);
        r.login = "10002";
        r.category = 0;
        add(r);
        QCOMPARE(shared()->getUnReadCount("p", 0), 3);
        QCOMPARE(shared()->getUnReadCount("", 0), 4);
        QCOMPARE(shared()->getUnReadCount("q", 2), 1);
        QCOMPARE(shared()->getLastUnreadMsgByEkid("q").value("ekid"), QVariant("q"));
        QVERIFY(shared()->getLastUnreadMsgByEkid("nobody").isEmpty());
        shared()->readMsgRecord("p", 0);
        QCOMPARE(shared()->getUnReadCount("", 0), 1);
        // An empty peer marks all chats read, but must leave the group sending and the other
        // account's record unread.
        shared()->readMsgRecord("", 0);
        QCOMPARE(shared()->getUnReadCount("", 0), 0);
        QCOMPARE(shared()->getUnReadCount("q", 2), 1);
        QCOMPARE(value("select count(*) from msgrecord where read = 0 and loginekid = '10002'"), QString("1"));
    }

    // Rows 1 to 3 belong to "p" with nodesplay 0, NULL and 2, row 4 to "q", and row 5 to another
    // account. Clearing marks visible records with 1, deleting marks them with 2, and the rows
    // themselves stay in the table.
    void clearAndDelete()
    {
        Record r;
        add(r);
        r.nodesplay = QVariant();
        add(r);
        r.nodesplay = 2;
        add(r);
        r.peer = "q";
        r.nodesplay = 0;
        add(r);
        r.login = "10002";
        r.peer = "p";
        add(r);
        R model(views(), nullptr);
        model.getMsgRecords("p", "1001", 0);
        QCOMPARE(model.rowCount(), 2);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.cleanMsgRecord("p", 0);
        QCOMPARE(reset.count(), 1);
        // Row 3 was already deleted and keeps its 2; clearing must not turn it back into a merely
        // cleared record.
        QCOMPARE(value("select nodesplay from msgrecord where loginekid = '10001' order by id"), QString("1;1;2;0"));
        model.delAllMsgRecord("q", 0);
        QCOMPARE(value("select nodesplay from msgrecord where loginekid = '10001' order by id"), QString("1;1;2;2"));
        // Setting a state this way also makes the cleared record visible again, so nodesplay goes
        // from 1 to 0.
        shared()->updateStateById(1, 3, false);
        QCOMPARE(value("select msgstate, nodesplay from msgrecord where id = 1"), QString("3|0"));
        shared()->delMsgRecord("", 0);
        QCOMPARE(value("select distinct nodesplay from msgrecord where loginekid = '10001'"), QString("2"));
        shared()->delMsgRecordById(1, true);
        // Row 5 belongs to account 10002, so it must survive although its id is given; only row 1
        // is really removed.
        shared()->delMsgRecordById(5, true);
        QCOMPARE(value("select id from msgrecord order by id"), QString("2;3;4;5"));
        QCOMPARE(value("select nodesplay from msgrecord where id = 5"), QString("0"));
    }

    // Four rows differ in one respect each, state, category or peer, so every statement shows
    // which rows it must leave alone.
    void updates()
    {
        Record r;
        r.state = 0;
        r.read = false;
        const int sending = add(r);
        r.state = 7;
        const int timedOut = add(r);
        r.state = 0;
        r.category = 2;
        const int group = add(r);
        r.category = 0;
        r.peer = "q";
        const int otherPeer = add(r);
        // Only a state of 0 in the peer's one-to-one chat becomes 3: the row in state 7, the group
        // sending and the other peer stay unchanged.
        shared()->changeSendingToFailed("p");
        QCOMPARE(value("select id, msgstate from msgrecord order by id"),
            QStringLiteral("%1|3;%2|7;%3|0;%4|0").arg(sending).arg(timedOut).arg(group).arg(otherPeer));

        // The quote and the percent sign must arrive unchanged, which would fail if the text were
        // pasted into the statement or used as a format.
        shared()->updateMsgContentById(sending, "it's 100% done");
        shared()->updateMsgContentById(group, "not for group records");
        shared()->updateMsgIdById(sending, "{00000000-0000-0000-0000-00000000000a}");
        shared()->updateSignById(sending, 2);
        // Marking this row read keeps it out of the renaming below, which reaches only unread
        // records of the peer, group sending included. It therefore still reads "Name p" at the
        // end.
        QSqlQuery(CDatabase::getInstance()->connection())
            .exec(QStringLiteral("update msgrecord set read = 1 where id = %1").arg(timedOut));
        shared()->updateMsgNameByEkid("p", "O'Brien", 0);
        QCOMPARE(value("select id, content, sign, name from msgrecord order by id"),
            QStringLiteral("%1|it's 100% done|2|O'Brien;%2|m0|0|Name p;%3|m0|0|O'Brien;%4|m0|0|Name q")
                .arg(sending)
                .arg(timedOut)
                .arg(group)
                .arg(otherPeer));
        QCOMPARE(shared()->getMsgIdById(sending), QString("{00000000-0000-0000-0000-00000000000a}"));
    }

    void lookUpsById()
    {
        Record r;
        // Minute 65 runs over the hour, so the short form must read 11:05 and not 10:65.
        r.minute = 65;
        r.send = true;
        r.msgid = "{00000000-0000-0000-0000-0000000000b7}";
        const int id = add(r);
        shared()->updateSignById(id, 1);
        const QVariantMap found = shared()->getMsgRecordById(id);
        QCOMPARE(found.value("msgid").value<QUuid>(), QUuid(r.msgid));
        QCOMPARE(found.value("ekid"), QVariant("p"));
        QCOMPARE(found.value("content"), QVariant("m65"));
        QCOMPARE(found.value("msgtype"), QVariant(1));
        QCOMPARE(shared()->getDateTimeById(id), QString("01-18 11:05"));
        QCOMPARE(shared()->getSignById(id), 1);
        QCOMPARE(shared()->getMsgIdById(id), r.msgid);
        QCOMPARE(shared()->getSenderNameById(id), QString("Name p"));

        // An id without a record gives an empty map, an empty string or 0. A sign of 0 therefore
        // does not tell a missing record from one whose sign is 0.
        QVERIFY(shared()->getMsgRecordById(id + 1).isEmpty());
        QCOMPARE(shared()->getDateTimeById(id + 1), QString());
        QCOMPARE(shared()->getSignById(id + 1), 0);
        QCOMPARE(shared()->getMsgIdById(id + 1), QString());
        // The name and sign look-ups go by the current organisation, so the same id finds nothing
        // under another one.
        DataManager::getInstance()->setOrgId("1002");
        QCOMPARE(shared()->getSenderNameById(id), QString());
        QCOMPARE(shared()->getSignById(id), 0);
        // The organisation is shared by the whole process and init() does not reset it, so it has
        // to be put back here.
        DataManager::getInstance()->setOrgId("1001");
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated meta-object code has
// to be included after it.
EK_TEST_GUILESS_MAIN(TestMsgRecordTableModel)
#include "tst_msgrecordtablemodel.moc"

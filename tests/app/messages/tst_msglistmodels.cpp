/*
 * Stores message records through the shared database's table models, or with plain SQL, then opens
 * a list model for one peer and compares its rows, roles, page numbers and signals with what was
 * stored. MsgHistoryListModel is read page by page, ten records to a page, while
 * MsgRecordListModel holds a window of recent records that grows on request. The tests share one
 * database, one logged-in identity and one configuration value, which init() puts back before each
 * test and data row. A list model reads its records when it is built, so records are stored first,
 * or the model is told afterwards through refresh() or addStoredRecords().
 */
#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "emptablemodel.h"
#include "filemsgtablemodel.h"
#include "mapmsgtablemodel.h"
#include "msghistorylistmodel.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "roammsgimporter.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>

#include <algorithm>

using R = MsgRecordTableModel;
using L = MsgBaseListModel;

// The paged chat lists of one peer: the history pages, the chat window revealed step by step and
// what a row shows.
class TestMsgListModels : public QObject
{
    Q_OBJECT

private:
    // The cast is unchecked: it relies on the model registered as "msgrecord" being a
    // MsgRecordTableModel.
    static R *records() { return static_cast<R *>(CDatabase::getInstance()->getModel("msgrecord")); }

    // Stores one record and returns the id that the tests later use to change, delete or attach
    // things to it. A null content becomes "m" plus the minute, so add(7) stores "m7", while an
    // empty but non-null string is kept as it is. The defaults describe a received, displayable
    // one-to-one record of peer 20002.
    static int add(int minute, int msgtype = 0, const QString &content = QString(), bool send = false,
        int category = 0, QVariant nodesplay = 0, int state = 1, const QString &peer = "20002", QDateTime at = QDateTime())
    {
        // Without an explicit time the minute counts from 10:00 on 18 January 2017, so add(85)
        // lies at 11:25. With one, the minute only serves to name the content.
        if (!at.isValid())
            at = QDateTime(QDate(2017, 1, 18), QTime(10, 0)).addSecs(minute * 60);
        // The login and organisation ids must equal those set in initTestCase(), or the list
        // models would not find the record. Each record gets its own message id, so a change made
        // by message id reaches one record.
        return records()->insertWithNewId({ { R::LoginEkidRole, "10001" }, { R::MsgTypeRole, msgtype },
            { R::MsgIdRole, QUuid::createUuid().toString() }, { R::SendRole, send }, { R::ReadRole, true },
            { R::EkidRole, peer }, { R::ContentRole, content.isNull() ? QString("m%1").arg(minute) : content },
            { R::DatetimeRole, at }, { R::MsgStateRole, state }, { R::OrgIdRole, "1001" },
            { R::NoDisplayRole, nodesplay }, { R::CategoryRole, category } });
    }

    // Returns the first column of the first row, or -1 if the statement fails or gives no row. An
    // aggregate such as min(id) over an empty table still gives one row holding NULL, which reads
    // as 0 and not -1.
    static int scalar(const QString &sql)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
    }

    // Collects the content of the rows in model order, so comparing two lists checks the order as
    // well as the selection.
    static QStringList page(const QAbstractItemModel &model)
    {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.index(row, 0).data(L::ContentRole).toString();
        return rows;
    }

    // Builds the default contents of add() for a range with both ends included. If the end lies
    // before the start the list is empty, which historyPages() uses for zero records: minutes(0,
    // -1).
    static QStringList minutes(int from, int to)
    {
        QStringList list;
        for (int m = from; m <= to; ++m)
            list << QString("m%1").arg(m);
        return list;
    }

private slots:
    // Qt Test runs this once, before the first test. The list models are opened with a peer id
    // only, so the user and organisation they read for come from here.
    void initTestCase()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
    }

    // Qt Test calls this before each test function and also before each data row, so rows of one
    // table do not see each other's records. The configuration value is set back to true because
    // some tests switch it off, and it decides the order of the chat rows.
    void init()
    {
        QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from emp");
        // The directory knows the peer as "Wang" and the logged-in user as "Me"; the sender name
        // tests expect exactly these.
        QSqlQuery(CDatabase::getInstance()->connection())
            .exec("insert into emp(loginekid, orgid, userid, ekid, name) values ('10001', '1001', 'u2', '20002', 'Wang'), "
                  "('10001', '1001', 'u1', '10001', 'Me')");
        // A table name cannot be a bound value in SQL, so it is put into the text from this fixed
        // list.
        for (const char *table : { "msgrecord", "filemsg", "cardmsg", "mapmsg" })
            QSqlQuery(CDatabase::getInstance()->connection()).exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        Utils::getInstance()->writeConfig("showwidget", "model", true);
    }

    // Page sizes are listed from the oldest page to the newest. Pages are filled from the newest
    // record back, so the short page is the first one: 25 records give 5, 10 and 10.
    void historyPages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("pageSizes");
        QTest::newRow("none") << 0 << QList<int>();
        QTest::newRow("one short page") << 3 << QList<int> { 3 };
        QTest::newRow("exactly ten") << 10 << QList<int> { 10 };
        QTest::newRow("eleven") << 11 << QList<int> { 1, 10 };
        QTest::newRow("twenty-five") << 25 << QList<int> { 5, 10, 10 };
    }

    void historyPages()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, pageSizes);
        for (int m = 0; m < count; ++m)
            add(m);
        // These three records must not be counted: one has nodesplay 2, one has state -1, one
        // belongs to another peer. They are later than the counted ones, so if one slipped in it
        // would show on the page opened first.
        add(100, 0, "hidden", false, 0, 2);
        add(101, 0, "not shown", false, 0, 0, -1);
        add(102, 0, "other peer", false, 0, 0, 1, "30003");
        MsgHistoryListModel model("20002");
        // The tester watches the model's signals and structure for as long as it lives and reports
        // a broken model rule as a test failure, so it has to be created before the model is
        // driven.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.totalCount(), count);
        QCOMPARE(model.totalPage(), pageSizes.size());
        // The history opens on its newest page. With no records both the page count and the
        // current page are 0, not 1.
        QCOMPARE(model.currentPage(), pageSizes.size());
        // Walk back from the newest page to the first, then forward again.
        QStringList seen;
        // Each page is put in front of those seen so far because the walk runs backwards. With 11
        // records page 2 gives m1 to m10, then page 1 puts m0 before them. The last pass also
        // calls prePage() on page 1, where there is nothing further back.
        for (int p = pageSizes.size(); p >= 1; --p) {
            QCOMPARE(model.currentPage(), p);
            QCOMPARE(model.rowCount(), pageSizes.at(p - 1));
            seen = page(model) + seen;
            model.prePage();
        }
        QCOMPARE(seen, minutes(0, count - 1));
        model.lastPage();
        QCOMPARE(model.currentPage(), pageSizes.size());
        // The spy starts after lastPage(), so it counts only what nextPage() does. At the last
        // page that must be nothing, as a reset would make a view lose its position.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.nextPage();
        QCOMPARE(reset.count(), 0);
    }

    // Pages read on demand: what a page shows, wherever it lies in a history longer than the
    // window read around the page shown, and what a record stored while the history is open does.
    void historyPaging_data()
    {
        // The turn column is a list of steps separated by a comma and a space, and the other
        // columns describe the model after the last step. With 95 records the first page holds m0
        // to m4 and page p ends at m(10p - 6), so page 5 shows m35 to m44.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("turn");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("pages");
        QTest::newRow("last page on opening") << 95 << "" << 10 << minutes(85, 94) << 10;
        QTest::newRow("middle page") << 95 << "back 5" << 5 << minutes(35, 44) << 10;
        QTest::newRow("first page, short") << 95 << "first" << 1 << minutes(0, 4) << 10;
        QTest::newRow("forward from the first") << 95 << "first, next 6" << 7 << minutes(55, 64) << 10;
        QTest::newRow("back to the last from the first") << 95 << "first, last" << 10 << minutes(85, 94) << 10;
        QTest::newRow("empty conversation") << 0 << "first" << 0 << QStringList() << 0;
        // A record stored while the history is open does not shift its pages until refresh().
        // Before that the last page still ends at m94; afterwards it shows m86 to m95. With 100
        // records the extra one makes 101, so an eleventh page appears and the first page holds m0
        // alone.
        QTest::newRow("record added: pages keep the count") << 95 << "add, first, last" << 10 << minutes(85, 94) << 10;
        QTest::newRow("record added: first page unchanged") << 95 << "add, first" << 1 << minutes(0, 4) << 10;
        QTest::newRow("record added: shown after refresh") << 95 << "add, refresh" << 10 << minutes(86, 95) << 10;
        QTest::newRow("record added: new short page") << 100 << "add, refresh, first" << 1 << minutes(0, 0) << 11;
    }

    void historyPaging()
    {
        QFETCH(int, count);
        QFETCH(QString, turn);
        QFETCH(int, current);
        QFETCH(QStringList, shown);
        QFETCH(int, pages);
        // Stored newest first, so that row ids run against time.
        for (int m = count - 1; m >= 0; --m)
            add(m);
        add(200, 0, "other peer", false, 0, 0, 1, "30003");
        MsgHistoryListModel model("20002");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Skipping empty parts makes an empty turn mean no steps at all. The number of page turns
        // starts at the sixth character, after "back " or "next ". The "add" step stores a record
        // one minute later than the newest one, without telling the model.
        for (const QString &step : turn.split(", ", Qt::SkipEmptyParts)) {
            if (step == "first")
                model.firstPage();
            else if (step == "last")
                model.lastPage();
            else if (step.startsWith("back"))
                for (int i = step.mid(5).toInt(); i > 0; --i)
                    model.prePage();
            else if (step.startsWith("next"))
                for (int i = step.mid(5).toInt(); i > 0; --i)
                    model.nextPage();
            else if (step == "add")
                add(count);
            else if (step == "refresh")
                model.refresh();
        }
        QCOMPARE(model.currentPage(), current);
        QCOMPARE(model.totalPage(), pages);
        QCOMPARE(page(model), shown);
        // On an empty page index(0, 0) is an invalid index and its data an invalid QVariant, so
        // the role is valid exactly when rows are expected.
        QCOMPARE(model.index(0, 0).data(L::MsgEkidRole).isValid(), !shown.isEmpty());
    }

    void historyShowsRecordsNeverMarked()
    {
        // In SQL a comparison such as nodesplay != 2 is not true for NULL, so a filter without a
        // separate NULL check would lose this record. The value 1 must stay visible in the history
        // as well, although the chat window leaves such a record out.
        add(0, 0, "null nodesplay", false, 0, QVariant());
        add(1, 0, "cleared", false, 0, 1);
        MsgHistoryListModel model("20002");
        QCOMPARE(page(model), QStringList({ "null nodesplay", "cleared" }));
    }

    void historyOfOneDay()
    {
        for (int m = 0; m < 12; ++m)
            add(m);
        // Twelve records on the 18th and one on the 19th make 13, that is two pages of 3 and 10.
        add(0, 0, "next day", false, 0, 0, 1, "20002", QDateTime(QDate(2017, 1, 19), QTime(9, 0)));
        MsgHistoryListModel model("20002");
        QCOMPARE(model.totalCount(), 13);
        model.changeDate(QDate(2017, 1, 19));
        QCOMPARE(page(model), QStringList({ "next day" }));
        // A day without records gives zero pages and no rows, and the model must recover from that
        // state in the next step.
        model.changeDate(QDate(2016, 1, 1));
        QCOMPARE(model.totalPage(), 0);
        QCOMPARE(model.rowCount(), 0);
        // An invalid date lifts the day filter, and the history is back on its newest page, which
        // is page 2 of 2.
        model.changeDate(QDate());
        QCOMPARE(model.totalCount(), 13);
        QCOMPARE(model.currentPage(), 2);
    }

    void historyFilterKeepsQuotes()
    {
        add(0, 0, "mine");
        // Pasted into the statement, this peer id would close the string early and add a condition
        // that is true for any record, so "mine" would show up too.
        add(1, 0, "other", false, 0, 0, 1, "x' or '1'='1");
        MsgHistoryListModel model("x' or '1'='1");
        QCOMPARE(page(model), QStringList({ "other" }));
    }

    // The peer and the day are bound values: quotes, "%" and "_" match themselves only, with and
    // without the day filter.
    void historyFilterBindsItsValues_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::newRow("quote") << "a'b";
        QTest::newRow("percent") << "a%b";
        QTest::newRow("underscore") << "a_b";
    }
    void historyFilterBindsItsValues()
    {
        QFETCH(QString, peer);
        const QDateTime day(QDate(2017, 1, 19), QTime(9, 0));
        // The peers are chosen to be confused with one another: as a LIKE pattern "a_b" or "a%b"
        // would also match "aXb", and "a''b" is how "a'b" is written inside an SQL string. Each
        // record carries its peer as content, so a wrong match shows in the rows.
        for (const QString &other : { QString("a'b"), QString("a%b"), QString("a_b"), QString("aXb"), QString("a''b") })
            add(0, 0, other, false, 0, 0, 1, other, day);
        // This record lies on the 18th, a day before the others. It must appear without the day
        // filter and vanish with it, which shows that both values take part.
        add(1, 0, peer + " earlier", false, 0, 0, 1, peer);
        MsgHistoryListModel model(peer);
        QCOMPARE(page(model), QStringList({ peer + " earlier", peer }));
        model.changeDate(day.date());
        QCOMPARE(page(model), QStringList({ peer }));
    }

    // The history's count is kept beside the records: after every kind of change it is what a
    // count of the records gives.
    void historyCountFollowsEveryChange_data()
    {
        // Each row gives the steps and the count expected at the end. Clearing the conversation
        // keeps its records in the history, while deleting takes them out. Importing the same
        // messages a second time adds nothing, since their guids are already stored.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("count");
        QTest::newRow("stored") << QStringList { "store 3" } << 3;
        QTest::newRow("others not counted") << QStringList { "store 3", "other peer", "group sending", "failed" } << 3;
        QTest::newRow("one failed") << QStringList { "store 3", "fail first" } << 2;
        QTest::newRow("failed, then sent") << QStringList { "store 3", "fail first", "send first" } << 3;
        QTest::newRow("one deleted") << QStringList { "store 3", "delete first" } << 2;
        QTest::newRow("one removed") << QStringList { "store 3", "remove first" } << 2;
        // The first step takes the record out of the count and the second must not take it out
        // again. The expected 2 also needs the row to stay in the table after "delete first": if
        // it were gone, "remove first" would hit the next record and leave 1.
        QTest::newRow("deleted, then removed") << QStringList { "store 3", "delete first", "remove first" } << 2;
        QTest::newRow("conversation cleared") << QStringList { "store 3", "clear" } << 3;
        QTest::newRow("conversation deleted") << QStringList { "store 3", "delete all" } << 0;
        QTest::newRow("deleted, then stored") << QStringList { "store 3", "delete all", "store 3" } << 3;
        QTest::newRow("imported") << QStringList { "store 3", "import 2" } << 5;
        QTest::newRow("imported twice") << QStringList { "import 2", "import again" } << 2;
    }

    void historyCountFollowsEveryChange()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, count);
        QVariantList imported;
        for (const QString &step : steps) {
            // Read anew before each step, so "first" is the lowest id stored at that moment. With
            // an empty table it is 0, which is harmless as the steps that use it follow a "store
            // 3".
            const int first = scalar("select min(id) from msgrecord");
            if (step == "store 3")
                for (int m = 0; m < 3; ++m)
                    add(m);
            else if (step == "other peer")
                add(0, 0, QString(), false, 0, 0, 1, "30003");
            else if (step == "group sending")
                add(0, 0, QString(), true, 2);
            else if (step == "failed")
                add(0, 0, QString(), true, 0, 0, -1);
            else if (step == "fail first")
                records()->updateStateById(first, -1, false);
            else if (step == "send first")
                records()->updateStateById(first, 1, false);
            else if (step == "delete first")
                records()->delMsgRecordById(first, false);
            else if (step == "remove first")
                records()->delMsgRecordById(first, true);
            else if (step == "clear")
                records()->cleanMsgRecord("20002", 0);
            else if (step == "delete all")
                records()->delAllMsgRecord("20002", 0);
            else if (step.startsWith("import")) {
                // Only "import 2" fills the list. "import again" passes the same list with the
                // same guids, which is what makes it a repeat.
                if (step == "import 2")
                    for (int i = 0; i < 2; ++i)
                        imported << QVariantMap { { "msgtype", 0 }, { "fromekid", "20002" }, { "toekid", "10001" },
                            { "msgtxt", "hi" }, { "guid", QUuid::createUuid().toString() },
                            { "sendtime", "2017-01-18T10:00:00" }, { "uuid", "dev-1" } };
                RoamMsgImporter().manageRoamMsg(imported);
            }
        }
        // Counts straight from the table and spells out which records belong to the history: the
        // right user, organisation and peer, category 0, a state other than -1, and nodesplay NULL
        // or not 2. A change to the history's own filter has to be made here too.
        const int counted = scalar("select count(*) from msgrecord where loginekid = '10001' and orgid = '1001' and "
                                   "ekid = '20002' and category = 0 and msgstate != -1 and "
                                   "(nodesplay is null or nodesplay != 2)");
        // The first comparison checks that the steps did to the records what the data row says;
        // the second checks the count the model gives. Without the first, a wrong count and a
        // wrong expectation could agree unnoticed.
        QCOMPARE(counted, count);
        QCOMPARE(MsgHistoryListModel("20002").totalCount(), count);
    }

    void chatWindowRevealsSevenAtATime()
    {
        // The first window holds as many records as the peer has unread ones.
        for (int m = 0; m < 10; ++m) {
            // Each minute gets one record of category 2 and one of category 0, so a list that
            // mixed the two kinds would show 20 rows and not 10.
            add(m, 0, QString(), true, 2);
            add(m);
        }
        // Since add() stores records as read, the ten unread ones have to be made here. Otherwise
        // the window would open with three records, as in the tests below, and there would be
        // nothing left for a second step.
        QSqlQuery(CDatabase::getInstance()->connection()).exec("update msgrecord set read = 0 where category = 0");
        MsgRecordListModel model("20002");
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.refreshGroupTransModel();
        // Refreshing the group list loads the records but reveals none; rows appear only through
        // fetchMore(). Of ten records the first call shows 7 and the second the remaining 3.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 7);
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 10);
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QCOMPARE(inserted.count(), 2);
        // The arguments of rowsInserted are the parent, the first row and the last row, so the
        // second step must announce rows 7 to 9.
        QCOMPARE(inserted.at(1).at(1).toInt(), 7);
        QCOMPARE(inserted.at(1).at(2).toInt(), 9);
    }

    void chatWindowLoadsOlderRecords()
    {
        for (int m = 0; m < 12; ++m)
            add(m);
        MsgRecordListModel model("20002");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // With no unread records the window opens with the three newest, here m9 to m11. Five more
        // then reach back to m4, and the model reports how many it added.
        QCOMPARE(page(model), minutes(9, 11));
        QVERIFY(model.hasMoreRecords(0));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QCOMPARE(model.getMoreRecords(0, 5), 5);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(page(model), minutes(4, 11));
        model.delAllMsgRecord(0);
        QCOMPARE(model.rowCount(), 0);
        // A peer without records must give an empty list that offers nothing to fetch, or a view
        // would keep asking.
        MsgRecordListModel empty("30003");
        QCOMPARE(empty.rowCount(), 0);
        QVERIFY(!empty.canFetchMore(QModelIndex()));
    }

    void olderRecordsAndADeletionKeepTheRowsShown_data()
    {
        // The firstInserted column follows from the order of the rows. With the oldest first,
        // older records go in at row 0; with the newest first, they go after the three rows shown,
        // at row 3.
        QTest::addColumn<bool>("widget");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("firstInserted");
        QTest::addColumn<QStringList>("grown");
        // The widget interface's chat lists the oldest first, the QML chat and the group records
        // the newest first.
        QStringList newestFirst = minutes(4, 11);
        std::reverse(newestFirst.begin(), newestFirst.end());
        QTest::newRow("widget chat") << true << 0 << 0 << minutes(4, 11);
        QTest::newRow("QML chat") << false << 0 << 3 << newestFirst;
        QTest::newRow("group records") << false << 2 << 3 << newestFirst;
    }

    // Older records join the rows shown where they go, and a deleted one leaves its row alone:
    // no reset, so a view stays at the record the user reads.
    void olderRecordsAndADeletionKeepTheRowsShown()
    {
        QFETCH(bool, widget);
        QFETCH(int, category);
        QFETCH(int, firstInserted);
        QFETCH(QStringList, grown);
        Utils::getInstance()->writeConfig("showwidget", "model", widget);
        QList<int> ids;
        // The ids are kept in minute order, so ids.at(6) is the record shown as m6. In the group
        // case the records are sent ones stored under the user's own id, and the model is opened
        // with that id.
        for (int m = 0; m < 12; ++m)
            ids << add(m, 0, QString(), category == 2, category, 0, 1, category == 2 ? "10001" : "20002");
        MsgRecordListModel model(category == 2 ? "10001" : "20002");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The group list reveals its rows in steps, so they are all fetched before the spies
        // start. Otherwise a late reveal would be counted as an insertion of older records.
        if (category == 2) {
            model.refreshGroupTransModel();
            while (model.canFetchMore(QModelIndex()))
                model.fetchMore(QModelIndex());
        }
        QCOMPARE(model.rowCount(), 3);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QCOMPARE(model.getMoreRecords(category, 5), 5);
        QCOMPARE(inserted.count(), 1);
        // The five older records must arrive as one block: rows 0 to 4 with the oldest first, rows
        // 3 to 7 with the newest first.
        QCOMPARE(inserted.first().at(1).toInt(), firstInserted);
        QCOMPARE(inserted.first().at(2).toInt(), firstInserted + 4);
        QCOMPARE(page(model), grown);
        // m6 leaves; the others keep their order.
        model.removeRecord(ids.at(6));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(reset.count(), 0);
        grown.removeOne("m6");
        QCOMPARE(page(model), grown);
        // The window reaches back to m4 only, so m0 has no row. Removing it must emit nothing, and
        // the count of removals stays at 1.
        model.removeRecord(ids.at(0));
        QCOMPARE(removed.count(), 1);
    }

    // Older records join the loaded ones: records of one time on both sides of the window's edge
    // are each loaded once.
    void chatWindowGrowsAcrossRecordsOfOneTime()
    {
        const QDateTime at(QDate(2017, 1, 18), QTime(10, 0));
        // m0 to m8 all lie at 10:00 and m9 to m11 at 10:09 to 10:11. The window opens with the
        // last three, so the next five are cut out of nine records of equal time. An edge kept by
        // time alone would either skip the other four or load the first five twice.
        for (int m = 0; m < 12; ++m)
            add(m, 0, QString(), false, 0, 0, 1, "20002", m < 9 ? at : at.addSecs(60 * m));
        MsgRecordListModel model("20002");
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.getMoreRecords(0, 5), 5);
        QCOMPARE(model.getMoreRecords(0, 5), 4);
        // When nothing older is left the call returns 0, and hasMoreRecords() below must agree.
        QCOMPARE(model.getMoreRecords(0, 5), 0);
        QStringList shown = page(model);
        QCOMPARE(shown.size(), 12);
        QCOMPARE(shown.mid(9), minutes(9, 11));
        QStringList all = minutes(0, 11);
        // Only completeness matters here, not the order among equal times. Sorting as text puts
        // "m10" before "m2", but it does so in both lists, so they can still be compared.
        std::sort(shown.begin(), shown.end());
        std::sort(all.begin(), all.end());
        QCOMPARE(shown, all);
        QVERIFY(!model.hasMoreRecords(0));
    }

    void recordsOfOneTimeStandInTheOrderTheyCame_data()
    {
        QTest::addColumn<bool>("widget");
        QTest::newRow("widget chat, oldest first") << true;
        QTest::newRow("QML chat, newest first") << false;
    }

    // Records of one time (a burst within a millisecond) stand in the order they were stored however
    // the chat reads them: its first page, older ones, a reload, records just stored. A reload
    // ordered by time alone gave them in whatever order SQLite found them.
    void recordsOfOneTimeStandInTheOrderTheyCame()
    {
        QFETCH(bool, widget);
        Utils::getInstance()->writeConfig("showwidget", "model", widget);
        const QDateTime at(QDate(2017, 1, 18), QTime(10, 0, 0, 5));
        // Nine records share one time down to the millisecond, so only the order of storing can
        // tell them apart.
        for (int m = 0; m < 9; ++m)
            add(m, 0, QString(), false, 0, 0, 1, "20002", at);
        // Gives the expected rows for a range of minutes, turned round for the chat that lists the
        // newest first.
        const auto shownOrder = [widget](int from, int to) {
            QStringList rows = minutes(from, to);
            if (!widget)
                std::reverse(rows.begin(), rows.end());
            return rows;
        };
        MsgRecordListModel model("20002");
        // Three rows at the start are m6 to m8, and four older ones extend them to m2. The refresh
        // then brings in m0 and m1 too, because they have the same time as the earliest record
        // loaded.
        QCOMPARE(page(model), shownOrder(6, 8));
        QCOMPARE(model.getMoreRecords(0, 4), 4);
        QCOMPARE(page(model), shownOrder(2, 8));
        // A reload reaches back to the earliest time loaded: all of it.
        model.refresh();
        QCOMPARE(page(model), shownOrder(0, 8));
        // The elements of a braced list are evaluated from left to right, so m9 is stored before
        // m10 and the expected order is well defined.
        model.addStoredRecords({ add(9, 0, QString(), false, 0, 0, 1, "20002", at), add(10, 0, QString(), false, 0, 0, 1, "20002", at) }, {});
        QCOMPARE(page(model), shownOrder(0, 10));
        model.refresh();
        QCOMPARE(page(model), shownOrder(0, 10));
    }

    void storedRecordsJoinWhereAReloadPutsThem_data()
    {
        QTest::addColumn<bool>("widget");
        QTest::newRow("widget chat, oldest first") << true;
        QTest::newRow("QML chat, newest first") << false;
    }

    // Records just stored join the loaded ones as rows inserted, each where a reload of the window
    // puts it: the newest at the end, one of a time already shown beside it, none older than the
    // window reaches back, of another colleague or hidden; one taken in twice joins once.
    void storedRecordsJoinWhereAReloadPutsThem()
    {
        QFETCH(bool, widget);
        Utils::getInstance()->writeConfig("showwidget", "model", widget);
        for (int m = 0; m < 12; ++m)
            add(m);
        MsgRecordListModel model("20002");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The three opening rows and three older ones make a window of six, m6 to m11. Its early
        // edge at 10:06 decides which of the records stored below may join.
        QCOMPARE(model.getMoreRecords(0, 3), 3);
        QCOMPARE(model.rowCount(), 6);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy told(&model, &L::sigAddItemsToList);
        // Four of these eight join: the two at minute 20 and the second ones at minutes 10 and 8.
        // The others stay out: one is earlier than 10:06, one has another peer, one has nodesplay
        // 1 and one has state -1. Six rows therefore become ten.
        const QVector<int> ids { add(20, 0, "newest"), add(10, 0, "m10 again"), add(3, 0, "before the window"),
            add(15, 0, "another colleague's", false, 0, 0, 1, "20003"), add(16, 0, "cleared", false, 0, 1),
            add(17, 0, "file not received", false, 0, 0, -1), add(20, 0, "newest too"), add(8, 0, "m8 again") };
        // The second argument is passed on unchanged by sigAddItemsToList, which must be emitted
        // once for the whole batch and not once per record.
        model.addStoredRecords(ids, { "{a}", "{b}" });
        QCOMPARE(reset.count(), 0);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().first().toStringList(), QStringList({ "{a}", "{b}" }));
        const QStringList taken = page(model);
        QCOMPARE(taken.size(), 10);
        QVERIFY(taken.contains("newest") && taken.contains("newest too") && !taken.contains("before the window"));
        // The reload is the reference: rows inserted one by one must stand exactly where reading
        // the window again from the database puts them.
        model.refresh();
        QCOMPARE(taken, page(model));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The same ids are handed over again. Records already loaded must be recognised, so no row
        // is inserted.
        model.addStoredRecords(ids, {});
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(page(model), taken);
    }

    void sendingTurnsFailedInMemory()
    {
        // Both records are stored with state 0. The call must turn the one-to-one record to state
        // 3 and leave the group record at 0, so the two are checked in their own lists one after
        // the other.
        add(0, 0, "one-to-one", true, 0, 0, 0);
        add(1, 0, "group", true, 2, 0, 0, "20002");
        MsgRecordListModel model("20002");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.changeSendingToFailed();
        QCOMPARE(model.index(0, 0).data(L::MsgStateRole).toInt(), 3);
        // Views hear of the change on the row they show.
        QCOMPARE(changed.count(), 1);
        // The arguments of dataChanged are the first index, the last index and the roles. The
        // roles must name the state, or a view that follows them would not redraw it.
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
        QVERIFY(changed.at(0).at(2).value<QVector<int>>().contains(L::MsgStateRole));
        model.refreshGroupTransModel();
        model.fetchMore(QModelIndex());
        model.changeSendingToFailed();
        QCOMPARE(model.index(0, 0).data(L::MsgStateRole).toInt(), 0);
        // The spy has watched since the one-to-one list was shown, so a count still at 1 means the
        // call on the group list announced no change.
        QCOMPARE(changed.count(), 1);
    }

    void setDataChangesTheLoadedRecordOnly()
    {
        add(0, 0, "first", true);
        add(1, 0, "second", true);
        MsgRecordListModel chat("20002");
        QSignalSpy changed(&chat, &QAbstractItemModel::dataChanged);
        // Values are written with the roles of the table model but read with those of the list
        // model; the two sets must not be mixed up.
        QVERIFY(chat.setData(chat.index(1, 0), QDateTime(QDate(2017, 2, 1), QTime(8, 0)), R::DatetimeRole));
        QCOMPARE(chat.index(1, 0).data(L::DateRole).toString(), QString("2017-02-01"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), chat.index(1, 0));
        const QVector<int> roles = changed.at(0).at(2).value<QVector<int>>();
        // One stored time feeds several roles, so a change to it must announce the derived date
        // and the real time as well as the display time.
        QVERIFY(roles.contains(L::DatetimeRole) && roles.contains(L::DateRole) && roles.contains(L::RealDatetimeRole));
        // There is no row 2, so the index is invalid. The call must return false and emit nothing.
        QVERIFY(!chat.setData(chat.index(2, 0), 3, R::MsgStateRole));
        QCOMPARE(changed.count(), 1);
        // The database keeps its value; the history reads it from there.
        MsgHistoryListModel history("20002");
        QCOMPARE(history.index(1, 0).data(L::DateRole).toString(), QString("2017-01-18"));
        // The history refuses changes through setData(), so it cannot drift away from the records
        // it reads.
        QVERIFY(!history.setData(history.index(1, 0), 3, R::MsgStateRole));
    }

    // A row read before its record changes in memory shows the change at the next read.
    void rowShowsAChangeOfItsRecord_data()
    {
        // The value is written under tableRole and the effect is read under listRole. These differ
        // for the second row, where a new time is checked through the date shown.
        QTest::addColumn<bool>("byMessageId");
        QTest::addColumn<int>("tableRole");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("listRole");
        QTest::addColumn<QString>("shown");
        const QDateTime moved(QDate(2017, 2, 1), QTime(8, 0));
        QTest::newRow("state") << false << int(R::MsgStateRole) << QVariant(3) << int(L::MsgStateRole) << "3";
        QTest::newRow("time") << false << int(R::DatetimeRole) << QVariant(moved) << int(L::DateRole) << "2017-02-01";
        QTest::newRow("state by message id") << true << int(R::MsgStateRole) << QVariant(7) << int(L::MsgStateRole) << "7";
        QTest::newRow("time by message id")
            << true << int(R::DatetimeRole) << QVariant(moved) << int(L::DatetimeRole) << "2017/02/01 08:00:00";
    }

    void rowShowsAChangeOfItsRecord()
    {
        QFETCH(bool, byMessageId);
        QFETCH(int, tableRole);
        QFETCH(QVariant, value);
        QFETCH(int, listRole);
        QFETCH(QString, shown);
        add(0, 0, "first", true);
        add(1, 0, "second", true);
        MsgRecordListModel chat("20002");
        const QModelIndex row = chat.index(1, 0);
        // Reads the row under each role beforehand, so that anything the model keeps for a row is
        // already filled and would show up as an outdated value.
        for (int role : chat.roleNames().keys())
            row.data(role);
        // The row must not show the expected text yet, or the final comparison would pass without
        // any change having taken effect.
        QVERIFY(row.data(listRole).toString() != shown);
        // There are two ways to change a loaded record: by message id, which gives no result to
        // check here, and by index, which reports success.
        if (byMessageId)
            chat.changeMsgStatus(tableRole, value, row.data(L::MsgIdRole).toString());
        else
            QVERIFY(chat.setData(row, value, tableRole));
        QCOMPARE(row.data(listRole).toString(), shown);
        QCOMPARE(chat.index(0, 0).data(L::ContentRole).toString(), QString("first"));
    }

    void rowsShowNamesTimesAndContent()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // The first four records get the same time a day ago and the fifth the present time. The
        // row numbers below thus depend on records of one time keeping the order they were stored
        // in, and the two times give the two display formats.
        add(0, 0, "see http://example.com ^wx^", false, 0, 0, 1, "20002", now.addDays(-1));
        const int picture = add(1, 2, "", true, 0, 0, 1, "20002", now.addDays(-1));
        const int place = add(2, 5, "", false, 0, 0, 1, "20002", now.addDays(-1));
        const int card = add(3, 255, "[Zhao的名片]", false, 0, 0, 1, "20002", now.addDays(-1));
        add(4, 6, "x", false, 0, 0, 1, "20002", now);
        auto *files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel("filemsg"));
        // Two files hang on the same record and differ in the category after the record id, 0 and
        // 1. The row must show the first, "p.png".
        files->addFileMsg("p.png", "1KB", "", "png", "file:///tmp/p.png", picture, 0, 0, 2, 1, 0);
        files->addFileMsg("circle.png", "1KB", "", "png", "file:///tmp/c.png", picture, 1, 0, 2, 1, 0);
        static_cast<MapMsgTableModel *>(CDatabase::getInstance()->getModel("mapmsg"))->addMapMsg(place, "Harbour", "1", "2", 0);
        EKSDK_NAMESPACE::EkCard zhao;
        zhao.name = "Zhao";
        static_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel("cardmsg"))
            ->addCardMsg(zhao, card, CardMsgTableModel::ReceivedCategory);
        // The same record also gets a card of the circle category, stored later, so a lookup by
        // record id alone could return the wrong one.
        zhao.name = "Circle card";
        static_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel("cardmsg"))
            ->addCardMsg(zhao, card, CardMsgTableModel::CircleCategory);
        MsgHistoryListModel model("20002");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString text = model.index(0, 0).data(L::ContentRole).toString();
        // The text is turned into markup: the address becomes a link and the code between the
        // carets a picture. If this fails, the whole text is printed.
        QVERIFY2(text.contains("<a") && text.contains("face_1.png"), qPrintable(text));
        QCOMPARE(model.index(0, 0).data(L::MsgNameRole).toString(), QString("Wang"));
        QCOMPARE(model.index(1, 0).data(L::MsgNameRole).toString(), QString("Me"));
        QCOMPARE(model.index(1, 0).data(L::ContentRole).toMap().value("localname").toString(), QString("p.png"));
        QCOMPARE(model.index(2, 0).data(L::ContentRole).toMap().value("address").toString(), QString("Harbour"));
        QCOMPARE(model.index(3, 0).data(L::ContentRole).toMap().value("name").toString(), QString("Zhao"));
        // For this message type the row offers no content at all, although "x" is stored with the
        // record.
        QVERIFY(!model.index(4, 0).data(L::ContentRole).isValid());
        QCOMPARE(model.index(0, 0).data(L::DatetimeRole).toString(), now.addDays(-1).toString("yyyy/MM/dd hh:mm:ss"));
        QCOMPARE(model.index(4, 0).data(L::DatetimeRole).toString(), now.toString("hh:mm:ss"));
        // The data is offered under the model's own roles only; the standard display role stays
        // empty.
        QVERIFY(!model.index(0, 0).data(Qt::DisplayRole).isValid());
    }

    void senderNameRule_data()
    {
        // A stored name wins for a received message, and an empty one falls back to the directory.
        // For a sent message the directory name is shown even if another name is stored.
        QTest::addColumn<bool>("send");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("received, name stored") << false << "Stored" << "Stored";
        QTest::newRow("received, no name stored") << false << "" << "Wang";
        QTest::newRow("sent, name stored") << true << "Stored" << "Me";
    }

    void senderNameRule()
    {
        QFETCH(bool, send);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const int id = add(0, 0, QString(), send);
        // add() does not set a name, so it is written into the row afterwards, before the model
        // reads it.
        QSqlQuery(CDatabase::getInstance()->connection())
            .exec(QString("update msgrecord set name = '%1' where id = %2").arg(stored).arg(id));
        MsgHistoryListModel model("20002");
        QCOMPARE(model.index(0, 0).data(L::MsgNameRole).toString(), shown);
    }

    void displayTimeByCalendarDay_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("format");
        const QDate today = QDate::currentDate();
        // What counts is the calendar day, not the hours passed. One second after midnight gives
        // the time alone, while the last second of yesterday gives the full date, even if it was
        // only moments ago. Tomorrow also gets the full date.
        QTest::newRow("today, first second") << QDateTime(today, QTime(0, 0, 1)) << "hh:mm:ss";
        QTest::newRow("yesterday, last second") << QDateTime(today.addDays(-1), QTime(23, 59, 59)) << "yyyy/MM/dd hh:mm:ss";
        QTest::newRow("tomorrow") << QDateTime(today.addDays(1), QTime(0, 0, 1)) << "yyyy/MM/dd hh:mm:ss";
    }

    void displayTimeByCalendarDay()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, format);
        MsgHistoryListModel model("20002");
        QCOMPARE(model.getDisplayTime(at), at.toString(format));
        // The row shows the same for each way the time may be stored.
        const QStringList stored { at.toString(Qt::ISODateWithMs), at.toString("yyyy-MM-dd hh:mm:ss"),
            at.toString("yyyy-MM-ddThh:mm:ss") + "+08:00" };
        for (const QString &text : stored) {
            QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from msgrecord");
            QSqlQuery insert(CDatabase::getInstance()->connection());
            // Written with SQL and not through add(), because add() takes a QDateTime and the
            // exact text stored is what this test is about.
            QVERIFY(insert.prepare("insert into msgrecord(loginekid, msgtype, send, read, ekid, content, datetime, "
                                   "msgstate, orgid, nodesplay, category) values('10001', 0, 0, 1, '20002', 'x', ?, 1, "
                                   "'1001', 0, 0)"));
            insert.addBindValue(text);
            QVERIFY(insert.exec());
            // The model was built before any record existed, so it has to be refreshed to see the
            // new row.
            model.refresh();
            QCOMPARE(model.rowCount(), 1);
            QCOMPARE(model.index(0, 0).data(L::DatetimeRole).toString(), at.toString(format));
            QCOMPARE(model.index(0, 0).data(L::DateRole).toString(), at.toString("yyyy-MM-dd"));
        }
    }

    // Stored texts that are no ISO time, or no valid one, show what Qt's reading of them gives.
    void storedTimesThatAreNoIsoTime_data()
    {
        // An empty date means that no valid day could be read, as for 30 February. An hour of 24
        // still keeps its day.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("date");
        QTest::newRow("no such day") << "2017-02-30T10:00:00" << "";
        QTest::newRow("no such hour") << "2017-01-18T24:00:00" << "2017-01-18";
        QTest::newRow("slashes") << "2017/01/18 10:00:00" << "2017-01-18";
        QTest::newRow("digit after the day") << "2017-01-180" << "";
        QTest::newRow("letters") << "2017-0a-18T10:00:00" << "";
        QTest::newRow("day alone") << "2017-01-18" << "2017-01-18";
    }

    void storedTimesThatAreNoIsoTime()
    {
        QFETCH(QString, stored);
        QFETCH(QString, date);
        QSqlQuery insert(CDatabase::getInstance()->connection());
        QVERIFY(insert.prepare("insert into msgrecord(loginekid, msgtype, send, read, ekid, content, datetime, "
                               "msgstate, orgid, nodesplay, category) values('10001', 0, 0, 1, '20002', 'x', ?, 1, "
                               "'1001', 0, 0)"));
        insert.addBindValue(stored);
        QVERIFY(insert.exec());
        MsgHistoryListModel model("20002");
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 0).data(L::DateRole).toString(), date);
        // The expected text comes from Qt's own conversion of the stored string, passed through
        // the model's display function. The row thus has to agree with Qt even where the text is
        // no valid time.
        QCOMPARE(model.index(0, 0).data(L::DatetimeRole).toString(), model.getDisplayTime(QVariant(stored).toDateTime()));
    }

    void contentByType_data()
    {
        // An empty key means the content is plain text; otherwise it is a map and the key names
        // the entry to compare.
        QTest::addColumn<int>("msgtype");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("file") << 3 << 0 << "localname" << "own.txt";
        QTest::newRow("voice") << 1 << 0 << "localname" << "own.txt";
        QTest::newRow("group-sent file") << 3 << 2 << "localname" << "group.txt";
        QTest::newRow("card the user sent") << 10 << 0 << "name" << "Sent card";
        QTest::newRow("received card, old type") << -1 << 0 << "name" << "Received card";
        QTest::newRow("call record") << 11 << 0 << "" << "call text";
        QTest::newRow("offline-download notice") << 8 << 0 << "" << "call text";
    }

    // Each type reads its own attachment: the record's category for files, the writer's category
    // for cards.
    void contentByType()
    {
        QFETCH(int, msgtype);
        QFETCH(int, category);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const int id = add(0, msgtype, "call text", true, category);
        auto *files = static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel("filemsg"));
        // The record gets a file of each category and below a card of each category. A lookup that
        // ignores the category, or uses the wrong one, can then be recognised by the name it
        // returns.
        for (int c : { 0, 1, 2 })
            files->addFileMsg(c == 2 ? "group.txt" : c == 1 ? "circle.txt" : "own.txt", "1KB", "", "txt",
                "file:///tmp/x.txt", id, c, 0, 2, 0, 0);
        auto *cards = static_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel("cardmsg"));
        EKSDK_NAMESPACE::EkCard card;
        for (auto c : { CardMsgTableModel::SentCategory, CardMsgTableModel::ReceivedCategory,
                 CardMsgTableModel::CircleCategory }) {
            card.name = c == CardMsgTableModel::SentCategory ? "Sent card"
                : c == CardMsgTableModel::ReceivedCategory   ? "Received card"
                                                             : "Circle card";
            cards->addCardMsg(card, id, c);
        }
        MsgRecordListModel model("20002");
        // Records of category 2 appear only in the group list, which has to be loaded and then
        // revealed with fetchMore().
        if (category == 2) {
            model.refreshGroupTransModel();
            model.fetchMore(QModelIndex());
        }
        QCOMPARE(model.rowCount(), 1);
        const QVariant content = model.index(0, 0).data(L::ContentRole);
        // A map turned into a string is empty, so the two kinds of content have to be read in
        // different ways.
        QCOMPARE(key.isEmpty() ? content.toString() : content.toMap().value(key).toString(), value);
    }

    // Sender names are kept across pages until the directory changes.
    void senderNameFollowsTheDirectory_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("shown");
        QTest::newRow("renamed by a merge") << "merge" << "Me again";
        QTest::newRow("directory emptied") << "clean" << "";
    }

    void senderNameFollowsTheDirectory()
    {
        QFETCH(QString, change);
        QFETCH(QString, shown);
        // Twelve records make a first page of two rows and a last page of ten, so row 9 exists on
        // the last page only.
        for (int m = 0; m < 12; ++m)
            add(m, 0, QString(), true);
        MsgHistoryListModel model("20002");
        QCOMPARE(model.index(9, 0).data(L::MsgNameRole).toString(), QString("Me"));
        model.prePage();
        QCOMPARE(model.index(0, 0).data(L::MsgNameRole).toString(), QString("Me"));
        auto *directory = static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        QSignalSpy changed(directory, &EmpTableModel::directoryChanged);
        // The merge gives the user's existing entry a new name. Emptying the directory leaves no
        // entry, and the sender name must then become empty and not stay at the old one.
        if (change == "merge")
            directory->updateEmp(1001, QVariantList { QVariantMap { { "userid", "u1" }, { "ekid", "10001" }, { "name", "Me again" } } });
        else
            directory->cleanAllEmpInfo();
        // Either change must be announced exactly once, however many entries it touches.
        QCOMPARE(changed.count(), 1);
        // The model is still on the first page, where row 1 has not been read before. The later
        // check returns to row 9 of the last page, which was read under the old name and must not
        // bring it back.
        QCOMPARE(model.index(1, 0).data(L::MsgNameRole).toString(), shown);
        model.nextPage();
        QCOMPARE(model.index(9, 0).data(L::MsgNameRole).toString(), shown);
    }
};

// The macro supplies main(). As the Q_OBJECT class is defined in this source file, the code moc
// generates for it has to be included below the class.
EK_TEST_GUILESS_MAIN(TestMsgListModels)
#include "tst_msglistmodels.moc"

/*
 * Writes catalogue replies, home page marks, icons and attachments through the table models and
 * reads them back through the models' own queries or plain SQL on the same connection. The later
 * tests put the list models on top: these take in a change of the tables when refresh() is called,
 * so a test writes, refreshes and then compares. Model testers report a breach of Qt's item model
 * rules as a test failure, and signal spies count how much a refresh disturbs. init() empties the
 * four tables, but icon files written by a test stay on disk.
 */
#include "appfunclistmodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "funcicontablemodel.h"
#include "funclistmodel.h"
#include "funclisttablemodel.h"
#include "functionenclosuretablemodel.h"
#include "functiontest.h"
#include "functypetablemodel.h"
#include "homepagefunclistmodel.h"
#include "sqltransaction.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>

// The catalogue, category, icon and attachment tables and the catalogue's list models over a
// temporary database.
class TestFunctionTables : public QObject
{
    Q_OBJECT

private:
    static FuncListTableModel *catalogue() { return FunctionTest::table<FuncListTableModel>("funclist"); }
    static FuncIconTableModel *icons() { return FunctionTest::table<FuncIconTableModel>("funcicon"); }
    static FuncTypeTableModel *types() { return FunctionTest::table<FuncTypeTableModel>("functype"); }
    // Keeps one row for each pair of a record's id and a file's md5; the tests below use "d1" and
    // "d2" as records.
    static FunctionEnClosureTableModel *enclosures()
    {
        return FunctionTest::table<FunctionEnClosureTableModel>("functionenclosure");
    }

    // Builds a home page reply from pairs of function id and position, both as text: { "2", "7" }
    // puts function 2 at position 7.
    static QVariant homePage(const QList<QPair<QString, QString>> &marks)
    {
        QJsonArray data;
        for (const auto &mark : marks)
            data.append(QJsonObject { { "funid", mark.first }, { "orderid", mark.second } });
        return QVariantMap { { "orgid", 1001 }, { "ekid", 10001 }, { "function", QJsonObject { { "data", data } } } };
    }

    // Reads the columns by plain SQL, so a mark is checked without the code that orders and
    // filters the home page. Gives -1 both for a function without a row and for one that is not
    // marked; the position counts while ishomepage is 1.
    static int homePageOrder(int funcid)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec(
            QString("select homepageorder, ishomepage, lastdatetime from funclist where funcid = %1").arg(funcid));
        return query.next() && query.value(1).toInt() == 1 ? query.value(0).toInt() : -1;
    }

    // Does the two table steps of an icon's arrival: its colour row, then the call that lets the
    // entries using it count for the cursor. It writes no picture file. That is enough for
    // isAllIconDownloaded() and the category list, while the list models also need the file before
    // they give an icon address.
    static void storeIcon(const QString &name, const QString &color = "3a8ee6")
    {
        QVERIFY(icons()->replaceOneRow({ { FuncIconTableModel::JpgNameRole, name }, { FuncIconTableModel::TypeRole, 0 },
            { FuncIconTableModel::ColorRole, color } }));
        QVERIFY(catalogue()->synchronousLastDateTime(name));
    }

private slots:
    void init()
    {
        FunctionTest::clearTables({ "funclist", "funcicon", "functype", "functionenclosure" });
        FunctionTest::logInAs(10001, "1001");
    }

    // Home page and catalogue may arrive in either order. The mark for function 2 is stored first,
    // the catalogue then fills in its caption, and a second merge changes that caption; position 7
    // has to survive both merges.
    void catalogueMergeKeepsHomePageMarks()
    {
        // A home page naming a function the catalogue has not delivered yet.
        catalogue()->clearAllHomePageFuncData();
        QVERIFY(catalogue()->updateHomePageFuncData(homePage({ { "2", "7" } })));
        QCOMPARE(catalogue()->getHomePageFuncIdList(), QStringList { "2" });
        // A mark by itself is no catalogue entry: the id is kept for the home page, while category
        // 1 stays empty.
        QVERIFY(catalogue()->getFuncListByFunTypeCode(1).isEmpty());

        const QVariantMap lists = catalogue()->updateFuncList(FunctionTest::catalogueReply({
            // The apostrophe would end a text written into an SQL statement, and "%1" would be
            // replaced by QString::arg(). The caption has to come back with both intact.
            FunctionTest::entry(1, "O'Brien %1", "plan", 3, 1),
            FunctionTest::entry(2, "日程任务", "schedule", 3, 2),
            FunctionTest::entry(3, "网盘", "schedule", 1, 0),
        }));
        // One icon name per entry, repeats included; the controller asks once per distinct name.
        QCOMPARE(lists.value("funciconlist").toList().size(), 3);
        QCOMPARE(lists.value("functypelist").toList().size(), 3);
        QCOMPARE(homePageOrder(2), 7);
        // Function 1 came with the catalogue alone, and the merge must not put it on the home
        // page.
        QCOMPARE(homePageOrder(1), -1);
        QCOMPARE(catalogue()->getFunctionName(1), QString("O'Brien %1"));
        QCOMPARE(catalogue()->getFunctionName(9), QString());

        // Merged again (a change of the function): still on the home page, in its place.
        catalogue()->updateFuncList(FunctionTest::catalogueReply({ FunctionTest::entry(2, "日程", "schedule", 3, 2) }));
        QCOMPARE(homePageOrder(2), 7);
        QCOMPARE(catalogue()->getFunctionName(2), QString("日程"));
    }

    // Replacing takes two calls: the first removes the old marks and the second sets the new ones.
    // Function 2 is in the first reply and not in the second, so it has to be gone at the end.
    void homePageReplyReplacesTheMarks()
    {
        catalogue()->updateFuncList(FunctionTest::catalogueReply({ FunctionTest::entry(1, "a", "a", 1, 0),
            FunctionTest::entry(2, "b", "b", 1, 0), FunctionTest::entry(3, "c", "c", 1, 0) }));
        catalogue()->updateHomePageFuncData(homePage({ { "1", "1" }, { "2", "2" } }));
        catalogue()->clearAllHomePageFuncData();
        QVERIFY(catalogue()->getHomePageFuncIdList().isEmpty());
        // Positions arrive as text, and as text "10" would sort before "2".
        catalogue()->updateHomePageFuncData(homePage({ { "3", "10" }, { "1", "2" } }));
        // Numeric order: position 2 before position 10.
        QCOMPARE(catalogue()->getHomePageFuncIdList(), QStringList({ "1", "3" }));
    }

    // The cursor is the newest datetime among the entries whose icon has arrived. With 100.0 for
    // "old" and 300.0 for "new", storing "old" gives 100.0, and storing "new" gives 300.0 even
    // though "old" is still missing.
    void catalogueCursor_data()
    {
        QTest::addColumn<QStringList>("arrived");
        QTest::addColumn<double>("cursor");
        QTest::newRow("no icon yet") << QStringList() << 0.0;
        QTest::newRow("icon of the newest") << QStringList { "new" } << 300.0;
        QTest::newRow("icon of an older one only") << QStringList { "old" } << 100.0;
        QTest::newRow("empty name marks nothing") << QStringList { "" } << 0.0;
    }

    void catalogueCursor()
    {
        QFETCH(QStringList, arrived);
        QFETCH(double, cursor);
        // With no entries at all the cursor is 0, the same as with entries whose icons are all
        // outstanding.
        QCOMPARE(catalogue()->getLastDate("1001", "10001"), 0.0);
        catalogue()->updateFuncList(FunctionTest::catalogueReply(
            { FunctionTest::entry(1, "old", "old", 1, 0, 100.0), FunctionTest::entry(2, "new", "new", 1, 0, 300.0) }));
        for (const QString &name : arrived) {
            // storeIcon() checks that both its steps succeed, so the empty name, which has to be
            // refused, is given to the table directly.
            if (name.isEmpty())
                QVERIFY(!catalogue()->synchronousLastDateTime(name));
            else
                storeIcon(name);
        }
        QCOMPARE(catalogue()->getLastDate("1001", "10001"), cursor);
        // Another account's cursor is its own.
        QCOMPARE(catalogue()->getLastDate("1001", "10002"), 0.0);
    }

    // Four entries, of which two may be listed: function 3 is withdrawn and function 4 has an icon
    // name that is not a bare file name. The category list and the check for outstanding icons
    // have to agree on which entries count.
    void categoryListNeedsTheIconAndLeavesOutWithdrawn()
    {
        // Shares the icon "plan" with function 1, so once that icon is stored the entry is missing
        // from the list for its status alone.
        QVariantMap withdrawn = FunctionTest::entry(3, "gone", "plan", 1, 0);
        withdrawn.insert("istatus", 2);
        catalogue()->updateFuncList(FunctionTest::catalogueReply(
            { FunctionTest::entry(1, "计划", "plan", 1, 0), FunctionTest::entry(2, "日程", "sched", 1, 0), withdrawn,
                FunctionTest::entry(4, "bad", "../evil", 1, 0) }));
        QVERIFY(!catalogue()->isAllIconDownloaded());
        storeIcon("plan");
        // One of the two icons is still outstanding: "plan" is stored, "sched" is not.
        QVERIFY(!catalogue()->isAllIconDownloaded());
        storeIcon("sched", "e6a23c");
        // A name that is never asked for ("../evil") does not keep the catalogue waiting.
        QVERIFY(catalogue()->isAllIconDownloaded());

        const QVariantList list = catalogue()->getFuncListByFunTypeCode(1);
        // Functions 1 and 2 remain.
        QCOMPARE(list.size(), 2);
        const QVariantMap first = list.first().toMap();
        // The list gives the icon as a complete file address and not as the bare name that the
        // service sent.
        QVERIFY(first.value("jpgname").toString().startsWith("file:///"));
        QVERIFY(first.value("jpgname").toString().endsWith("/plan.png"));
        QVERIFY(!first.value("funccolor").toString().isEmpty());
    }

    void categoriesAndColours()
    {
        // Functions 1 and 3 both name category 1. The later one replaces name and order, so the
        // category ends as "协同办公" with order 3 and no longer as "办公" with order 2. Function 4 has
        // no category data at all.
        types()->updateFuncType(
            { QVariantMap { { "funcid", 1 },
                  { "parameter",
                      QJsonObject { { "funtypecode", 1 }, { "funtypename", "办公" }, { "funtypeorder", 2 } } } },
                QVariantMap { { "funcid", 2 },
                    { "parameter",
                        QJsonObject { { "funtypecode", 2 }, { "funtypename", "应用" }, { "funtypeorder", 1 } } } },
                QVariantMap { { "funcid", 3 },
                    { "parameter",
                        QJsonObject { { "funtypecode", 1 }, { "funtypename", "协同办公" }, { "funtypeorder", 3 } } } },
                QVariantMap { { "funcid", 4 } } });
        // Sorted by funtypeorder, not by code: "应用" with order 1 stands before "协同办公" with order
        // 3, and code 0 comes ahead of both.
        const QVariantList list = types()->getFuncTypes();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).toMap().value("funtypecode").toInt(), 0);
        QCOMPARE(list.at(1).toMap().value("funtypename").toString(), QString("应用"));
        QCOMPARE(list.at(2).toMap().value("funtypename").toString(), QString("协同办公"));
        // The read follows the logged-in organisation, and 1002 has no categories of its own.
        FunctionTest::logInAs(10001, "1002");
        QVERIFY(types()->getFuncTypes().isEmpty());

        // An icon without a stored colour reads as black, so a caller always gets a usable colour
        // text.
        QCOMPARE(icons()->getFuncColor("none"), QString("000000"));
        // No catalogue entry uses the icon "x", and storing it is still expected to succeed. The
        // second call replaces the colour in the same row, so the table ends with one row.
        storeIcon("x", "111111");
        storeIcon("x", "222222");
        QCOMPARE(icons()->getFuncColor("x"), QString("222222"));
        QCOMPARE(FunctionTest::count("funcicon"), 1);
    }

    // The suffix is what follows the last dot: "report.final.pdf" gives "pdf" and "notes." gives
    // an empty text. A name without a dot is its own suffix.
    void attachmentsReplaceARecord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("two dots") << "report.final.pdf"
                                  << "pdf";
        QTest::newRow("no dot") << "README"
                                << "README";
        QTest::newRow("trailing dot") << "notes."
                                      << "";
    }

    // One update replaces the attachments of a record as a whole. Within a single list the first
    // entry for an md5 wins, so "second" is dropped and two of the three entries are stored.
    void attachmentsReplaceARecord()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        const QVariantList list { QVariantMap { { "enclosuremd5", "m1" }, { "enclosurename", name } },
            QVariantMap { { "enclosuremd5", "m1" }, { "enclosurename", "second" } },
            QVariantMap { { "enclosuremd5", "m2" }, { "enclosurename", "b.txt" }, { "upload", 1 } } };
        enclosures()->updateFunctionEnClosureInfo(0, "d1", list);
        const QVariantList stored = enclosures()->getEnClosureByFuncid("d1");
        QCOMPARE(stored.size(), 2);
        const QVariantMap first = enclosures()->getEnclosureInfo("d1", "m1");
        QCOMPARE(first.value("enclosurename").toString(), name);
        QCOMPARE(first.value("suffix").toString(), suffix);
        // The entry for "m1" carries no upload value, which is stored as 0.
        QCOMPARE(first.value("upload").toInt(), 0);
        // An unknown md5 gives an empty map, so callers can tell it from a stored attachment.
        QVERIFY(enclosures()->getEnclosureInfo("d1", "none").isEmpty());

        // The apostrophe checks that a path goes through the statement unchanged.
        QVERIFY(enclosures()->updatePathInfo("d1", "m1", "/tmp/it's here"));
        QCOMPARE(enclosures()->getFilePath("d1", "m1"), QString("/tmp/it's here"));
        // The same attachment delivered again is a new row: the path stored for the old one is
        // gone.
        enclosures()->updateFunctionEnClosureInfo(0, "d1", QVariantList { list.first() });
        QCOMPARE(enclosures()->getFilePath("d1", "m1"), QString());
        // An empty list is a valid update, and it removes what the record had.
        enclosures()->updateFunctionEnClosureInfo(0, "d1", QVariantList());
        QVERIFY(enclosures()->getEnClosureByFuncid("d1").isEmpty());
    }

    // The update opens a transaction of its own inside the outer one. Rolling the outer one back
    // leaves "d2" empty and committing it leaves one row, so the outcome rests with the outer
    // transaction both times.
    void attachmentMergeNestsInTheOuterTransaction()
    {
        const QVariantList list { QVariantMap { { "enclosuremd5", "m1" }, { "enclosurename", "a.doc" } } };
        {
            SqlTransaction outer(CDatabase::getInstance()->openedFile());
            enclosures()->updateFunctionEnClosureInfo(0, "d2", list);
            // Its own commit did not end the outer transaction: abandoning it keeps nothing.
            outer.rollback();
        }
        QVERIFY(enclosures()->getEnClosureByFuncid("d2").isEmpty());
        {
            SqlTransaction outer(CDatabase::getInstance()->openedFile());
            enclosures()->updateFunctionEnClosureInfo(0, "d2", list);
            // The row becomes lasting here, not at the update's own commit. The block then ends
            // the outer transaction before the table is read.
            QVERIFY(outer.commit());
        }
        QCOMPARE(enclosures()->getEnClosureByFuncid("d2").size(), 1);
    }

    // Looks at the three list models twice: over empty tables, where the home page consists of its
    // closing tile alone, and over a catalogue with a withdrawn function and a mark that has no
    // catalogue entry.
    void listModelsAndTheMoreTile()
    {
        FuncListModel all;
        HomePageFuncListModel home;
        AppFuncListModel app;
        // Attached before the first refresh, so that the testers watch the models through each
        // change made here.
        QAbstractItemModelTester allTester(&all, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester homeTester(&home, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester appTester(&app, QAbstractItemModelTester::FailureReportingMode::QtTest);
        home.refresh();
        app.refresh();
        QCOMPARE(home.rowCount(), 1);
        QCOMPARE(app.rowCount(), 0);
        // With no functions the closing tile is row 0. Its caption, type, picture and colour come
        // from the model itself, as the tables are empty at this point.
        const QModelIndex tile = home.index(0);
        QCOMPARE(home.data(tile, FuncListTableModel::CaptionRole).toString(), QString("更多应用"));
        QCOMPARE(home.data(tile, FuncListTableModel::FuncTypeRole).toInt(), 111);
        QCOMPARE(home.data(tile, FuncCatalogueListModel::JpgNameRole).toString(),
            QString("qrc:///qml/ekvo/images/appadd.png"));
        QCOMPARE(home.data(tile, FuncCatalogueListModel::FuncColorRole).toString(), QString("e8e9e9"));
        // The closing tile stands for no function, so it has no id. Code that reads an id from a
        // home page row has to expect an invalid value here.
        QVERIFY(!home.data(tile, FuncListTableModel::FuncIdRole).isValid());
        // Row 1 does not exist, so the index is invalid and reading it gives an invalid value.
        QVERIFY(!home.data(home.index(1), FuncListTableModel::CaptionRole).isValid());

        QVariantMap withdrawn = FunctionTest::entry(3, "撤下", "c", 1, 0);
        withdrawn.insert("istatus", 2);
        catalogue()->updateFuncList(FunctionTest::catalogueReply(
            { FunctionTest::entry(1, "a", "a", 1, 0), FunctionTest::entry(2, "b", "b", 1, 0), withdrawn }));
        // By position the ids come as 9, 2, 3; function 9 is unknown to the catalogue and so has
        // no caption.
        catalogue()->updateHomePageFuncData(homePage({ { "3", "10" }, { "2", "2" }, { "9", "1" } }));
        all.refresh();
        home.refresh();
        app.refresh();
        // Functions 1 and 2: the whole list leaves out the withdrawn function 3 and the bare mark
        // of 9.
        QCOMPARE(all.rowCount(), 2);
        // The withdrawn function stays while it is on the home page; one without caption does not show.
        QCOMPARE(app.rowCount(), 2);
        // Ordered by home page position, 2 before 10. Function 1 is missing because it is not
        // marked for the home page.
        QCOMPARE(app.data(app.index(0), FuncListTableModel::FuncIdRole).toInt(), 2);
        QCOMPARE(app.data(app.index(1), FuncListTableModel::FuncIdRole).toInt(), 3);
        // Functions 2 and 3 and the closing tile, which has moved from row 0 to row 2.
        QCOMPARE(home.rowCount(), 3);
        QCOMPARE(home.data(home.index(2), FuncListTableModel::CaptionRole).toString(), QString("更多应用"));
        // No icon until its file is downloaded (the tile shows its colour), then the file.
        QVERIFY(app.data(app.index(0), FuncCatalogueListModel::JpgNameRole).toUrl().isEmpty());
        const QString downloaded = FuncListTableModel::iconUrl("b").toLocalFile();
        // The image folder may not exist yet, and writing a file does not create it.
        QVERIFY(QDir().mkpath(QFileInfo(downloaded).path()));
        // These 64 bytes are no picture. The model looks for the file and does not decode it, so
        // this is enough to get an address.
        QVERIFY(EkTest::writeSeededFile(downloaded, 64, 'b'));
        const QUrl icon = app.data(app.index(0), FuncCatalogueListModel::JpgNameRole).toUrl();
        QVERIFY(icon.isLocalFile());
        QCOMPARE(QFileInfo(icon.toLocalFile()).fileName(), QString("b.png"));
        // File and colour are stored separately: the file is there now, but without a row in
        // funcicon the colour is still the default.
        QCOMPARE(app.data(app.index(0), FuncCatalogueListModel::FuncColorRole).toString(), QString("000000"));
        // Unlike the rows, the list of ids keeps 9, so a mark is not lost because its function
        // cannot be shown yet.
        QCOMPARE(home.getFuncList(), QStringList({ "9", "2", "3" }));
    }

    // The service's home page asked for again: the tiles are built anew only when what they show
    // changed, so a click on a tile is not lost to an answer that changes nothing.
    void homePageReadAgainKeepsUnchangedTiles()
    {
        catalogue()->updateFuncList(FunctionTest::catalogueReply(
            { FunctionTest::entry(1, "a", "a", 1, 0), FunctionTest::entry(2, "b", "b", 1, 0) }));
        catalogue()->updateHomePageFuncData(homePage({ { "1", "1" }, { "2", "2" } }));
        HomePageFuncListModel home;
        QAbstractItemModelTester tester(&home, QAbstractItemModelTester::FailureReportingMode::QtTest);
        home.refresh();
        QCOMPARE(home.rowCount(), 3);
        // Attached after the first refresh, whose reset is expected and must not be counted.
        QSignalSpy resets(&home, &QAbstractItemModel::modelReset);
        home.refresh();
        QCOMPARE(resets.count(), 0);

        // Swapping the two positions changes the order of the tiles, which calls for a reset.
        catalogue()->updateHomePageFuncData(homePage({ { "1", "2" }, { "2", "1" } }));
        home.refresh();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(home.data(home.index(0), FuncListTableModel::FuncIdRole).toInt(), 2);
        // The order stays and one caption changes, which calls for another reset. The merge keeps
        // the marks, so function 1 is still at position 2 and its new caption is read from row 1.
        catalogue()->updateFuncList(FunctionTest::catalogueReply(
            { FunctionTest::entry(1, "甲", "a", 1, 0), FunctionTest::entry(2, "b", "b", 1, 0) }));
        home.refresh();
        QCOMPARE(resets.count(), 2);
        QCOMPARE(home.data(home.index(1), FuncListTableModel::CaptionRole).toString(), QString("甲"));
    }

    // An icon stored after the tiles were made (its file, then its colour) reaches them at the next
    // read: the tiles keep their delegates and are told of the two roles that changed.
    void iconStoredLaterReachesTheTiles()
    {
        catalogue()->updateFuncList(FunctionTest::catalogueReply(
            { FunctionTest::entry(1, "a", "late", 1, 0), FunctionTest::entry(2, "b", "b", 1, 0) }));
        catalogue()->updateHomePageFuncData(homePage({ { "1", "1" }, { "2", "2" } }));
        HomePageFuncListModel home;
        // Both models are watched, since each has to notice the change at its own refresh.
        AppFuncListModel app;
        QAbstractItemModelTester homeTester(&home, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester appTester(&app, QAbstractItemModelTester::FailureReportingMode::QtTest);
        home.refresh();
        app.refresh();
        QCOMPARE(home.data(home.index(0), FuncCatalogueListModel::FuncColorRole).toString(), QString("000000"));
        // The spies start after the first refresh, so what they count comes from the icon's
        // arrival.
        QSignalSpy homeResets(&home, &QAbstractItemModel::modelReset);
        QSignalSpy homeChanges(&home, &QAbstractItemModel::dataChanged);
        QSignalSpy appChanges(&app, &QAbstractItemModel::dataChanged);

        const QString file = FuncListTableModel::iconUrl("late").toLocalFile();
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(EkTest::writeSeededFile(file, 64, 'l'));
        // File and colour are both in place before the next refresh, so one read picks up both and
        // one signal can announce them.
        storeIcon("late", "8e6fd8");
        home.refresh();
        app.refresh();
        QCOMPARE(homeResets.count(), 0);
        QCOMPARE(homeChanges.count(), 1);
        // The first two arguments are the corners of the changed range. Both are row 0, so the
        // tile of function 2, whose icon did not change, is left alone.
        QCOMPARE(homeChanges.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(homeChanges.at(0).at(1).toModelIndex().row(), 0);
        QVector<int> roles = homeChanges.at(0).at(2).value<QVector<int>>();
        // The order of the roles within the signal carries no meaning, so they are sorted before
        // the comparison; the expected list has to be in ascending order for the same reason.
        std::sort(roles.begin(), roles.end());
        QCOMPARE(roles, QVector<int>({ FuncCatalogueListModel::JpgNameRole, FuncCatalogueListModel::FuncColorRole }));
        QCOMPARE(appChanges.count(), 1);
        QCOMPARE(app.data(app.index(0), FuncCatalogueListModel::FuncColorRole).toString(), QString("8e6fd8"));
        QCOMPARE(app.data(app.index(0), FuncCatalogueListModel::JpgNameRole).toUrl(), FuncListTableModel::iconUrl("late"));

        // Told once: a read that changes nothing more tells nothing.
        home.refresh();
        QCOMPARE(homeChanges.count(), 1);
        QCOMPARE(homeResets.count(), 0);
        // init() does not clear the image folder, and a file left here would give the tile its
        // icon from the start.
        QVERIFY(QFile::remove(file));
    }

    void homePageArrayFilter_data()
    {
        QTest::addColumn<QJsonArray>("array");
        QTest::addColumn<QStringList>("kept");
        // Takes a JSON value and not a string, so that a row can also pass a number as the id.
        auto element = [](const QJsonValue &id) { return QJsonObject { { "funid", id }, { "orderid", "1" } }; };
        // The repeated "2" is dropped and the order of the array is kept, giving "2", "1".
        QTest::newRow("known ids, first of each")
            << QJsonArray { element("2"), element("1"), element("2") } << QStringList { "2", "1" };
        // The catalogue of the test holds function 123, and "12" must not match the beginning of
        // it.
        QTest::newRow("prefix of an id") << QJsonArray { element("12") } << QStringList();
        QTest::newRow("unknown id") << QJsonArray { element("9") } << QStringList();
        QTest::newRow("empty id") << QJsonArray { element("") } << QStringList();
        // Function 123 does exist, but an id given as a JSON number is refused all the same.
        QTest::newRow("not a text") << QJsonArray { element(123) } << QStringList();
    }

    void homePageArrayFilter()
    {
        QFETCH(QJsonArray, array);
        QFETCH(QStringList, kept);
        catalogue()->updateFuncList(FunctionTest::catalogueReply({ FunctionTest::entry(1, "a", "a", 1, 0),
            FunctionTest::entry(2, "b", "b", 1, 0), FunctionTest::entry(123, "c", "c", 1, 0) }));
        // Supplies the known ids, so it has to be refreshed before the filter is asked.
        FuncListModel all;
        all.refresh();
        QStringList ids;
        for (const QJsonValue &value : HomePageListBase::checkListData(&all, array))
            ids << value.toObject().value("funid").toString();
        QCOMPARE(ids, kept);

        HomePageFuncListModel home;
        // In the first data row the filtered array holds two elements after this call and still
        // two after the empty one; in the other rows it is empty both times.
        home.refresh(&all, array);
        home.refresh(&all, QJsonArray());
        // An empty array filters the last non-empty one again.
        QCOMPARE(home.filteredArray().size(), kept.size());
    }
};

EK_TEST_GUILESS_MAIN(TestFunctionTables)

#include "tst_functiontables.moc"

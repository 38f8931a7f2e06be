/*
 * Exercises the diary table, the comment table and the list model on one database that init()
 * empties and seeds before each test and data row. Helpers build maps shaped like server answers
 * or local edits. The tests pass them to updateDiary(), updateOneDiary(), saveMyDiaryInfo() or
 * updateDiaryRefers() and read the outcome back by SQL or through the models. The account and
 * organisation held by DataManager are shared state that decides which rows a read finds, so tests
 * that switch the account depend on init() to restore it.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "diarylistmodel.h"
#include "diaryrefertablemodel.h"
#include "diarytablemodel.h"
#include "ektest.h"
#include "ekutils.h"
#include "functionenclosuretablemodel.h"
#include "functiontest.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>

// The diary store over a temporary database: server lists merged by dailylogid per list, the
// user's own diaries kept until the server acknowledges them.
class TestDiary : public QObject
{
    Q_OBJECT

private:
    static DiaryTableModel *diaries() { return FunctionTest::table<DiaryTableModel>("diary"); }
    static DiaryReferTableModel *comments() { return FunctionTest::table<DiaryReferTableModel>("diaryrefer"); }

    // Comments for one diary of author 10002. An empty referlist is a valid answer too, used below
    // to show that it removes nothing.
    static QVariantMap details(const QVariantList &referlist, int diaryid = 9)
    {
        return { { "orgid", 1001 }, { "ekid", 10002 }, { "diaryid", diaryid }, { "referlist", referlist } };
    }

    // The time goes in as a double and shownComments() expects the same text back, so the
    // conversion has to be exact to the second.
    static QVariantMap comment(const QString &phone, const QString &text, const QString &when)
    {
        return { { "phone", phone }, { "refer", text }, { "extra", "" },
            { "referdate",
                EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime::fromString(when, "yyyy-MM-dd hh:mm:ss")) } };
    }

    // Joins each comment as "name|refer|referdate" in the order the table returns them, so
    // comparing the list checks sorting as well. A commenter without a name gives a string that
    // starts with a bar.
    static QStringList shownComments(int diaryid = 9)
    {
        QStringList found;
        for (const QVariant &value : comments()->getDiaryRefersByEkid("10002", diaryid)) {
            const QVariantMap item = value.toMap();
            found << item.value("name").toString() + "|" + item.value("refer").toString() + "|"
                    + item.value("referdate").toString();
        }
        return found;
    }

    // Every diary made here has diaryid 7 and the phone of 13800010002 unless the test replaces
    // them, so dailylogid is what tells the diaries apart. Entries of more go into the nested
    // extra object, not the top level.
    static QVariantMap serverDiary(const QString &dailylogid, const QString &caption, int editType = 0,
        double lastdate = 45000.5, const QJsonObject &more = {})
    {
        QJsonObject extra { { "dailylogid", dailylogid }, { "dailylogtype", 1 }, { "addr", "上海" } };
        // insert() overwrites an existing key, so more can replace the defaults above as well as
        // add to them.
        for (auto it = more.begin(); it != more.end(); ++it)
            extra.insert(it.key(), it.value());
        return { { "edittype", editType }, { "diaryid", 7 }, { "phone", "13800010002" }, { "createdate", 45000.25 },
            { "lastdate", lastdate }, { "msgtype", 0 }, { "caption", caption }, { "content", caption + "内容" },
            { "status", 1 }, { "refercount", 2 }, { "userlist", "13800010002" }, { "extra", extra } };
    }

    // Saves as the user's own client would: diaryid is 0 because the server has not given a number
    // yet, and the dailylogid chosen here links the later answer to the row.
    static void saveOwn(const QString &dailylogid, const QString &caption, int editType = 0)
    {
        diaries()->saveMyDiaryInfo(
            QVariantMap { { "edittype", editType }, { "diaryid", 0 }, { "msgtype", 0 }, { "caption", caption },
                { "content", caption }, { "userlist", "13800010002" }, { "circlelist", "c1" } },
            QVariantMap { { "dailylogid", dailylogid }, { "dailylogtype", 0 } });
    }

    // "datasrc|dailylogid|caption|unupload" of every row.
    static QStringList rows()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select datasrc, dailylogid, caption, unupload from diary order by datasrc, dailylogid");
        QStringList found;
        while (query.next()) {
            // NULL is spelled out because toString() would give an empty text. The three states
            // seen in these tests are NULL for a row taken from a server list, 1 for a local
            // change still to be sent and 0 for one acknowledged. Passing the four strings in one
            // arg() call keeps a marker such as %1 inside a caption from being replaced.
            found << QString("%1|%2|%3|%4")
                         .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                             query.value(3).isNull() ? QString("NULL") : query.value(3).toString());
        }
        return found;
    }

private slots:
    void init()
    {
        FunctionTest::clearTables({ "diary", "functionenclosure", "diaryrefer", "emp", "circle", "contact", "phone" });
        QSqlQuery query(CDatabase::getInstance()->connection());
        // Author 10002 is left out of the directory here and added by the test that needs the
        // name.
        QVERIFY(query.exec("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) "
                           "values('10001', '1001', '1', 'lina', 0, '10003', '李娜', '13800010003')"));
        EKSDK_NAMESPACE::EkContact me(10001, "13800010001");
        // Must agree with the loginekid of the row above, or names would be looked up under
        // another account.
        DataManager::getInstance()->setMyself(me);
        DataManager::getInstance()->setOrgId("1001");
    }

    // Each row gives the list, what is stored beforehand, the incoming edittype and the whole
    // table afterwards. Edit types 0 and 1 both end in a stored diary, while 2 deletes it. The one
    // case where the incoming text loses is an unsent local edit in list 3, which stays
    // "3|{d}|本地|1"; a deletion from the server still removes it.
    void merge_data()
    {
        QTest::addColumn<int>("datasrc");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("editType");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("new in feed") << 1 << "" << 0 << QStringList { "1|{d}|新|NULL" };
        QTest::newRow("deleted, not stored") << 1 << "" << 2 << QStringList {};
        QTest::newRow("feed replaces") << 1 << "server" << 1 << QStringList { "1|{d}|新|NULL" };
        QTest::newRow("colleague's deleted") << 2 << "server" << 2 << QStringList {};
        QTest::newRow("own replaces server copy") << 3 << "server" << 1 << QStringList { "3|{d}|新|NULL" };
        QTest::newRow("own keeps unsent edit") << 3 << "unsent" << 1 << QStringList { "3|{d}|本地|1" };
        QTest::newRow("own deletion removes unsent edit") << 3 << "unsent" << 2 << QStringList {};
        QTest::newRow("acknowledged edit replaced") << 3 << "acknowledged" << 0 << QStringList { "3|{d}|新|NULL" };
    }

    void merge()
    {
        QFETCH(int, datasrc);
        QFETCH(QString, before);
        QFETCH(int, editType);
        QFETCH(QStringList, after);
        if (before == "server")
            diaries()->updateDiary(1001, datasrc, QVariantList { serverDiary("{d}", "旧") });
        // An acknowledged edit starts as an unsent one: saveOwn() leaves unupload at 1 and the
        // answer below sets it to 0. The merge may then replace the local text, so the last row
        // ends as "3|{d}|新|NULL".
        if (before == "unsent" || before == "acknowledged")
            saveOwn("{d}", "本地");
        if (before == "acknowledged")
            diaries()->updateOneDiary(1001, 3, serverDiary("{d}", "", 0));
        // The call under test. The comparison covers the full table, so a second row for the same
        // dailylogid would fail it too.
        diaries()->updateDiary(1001, datasrc, QVariantList { serverDiary("{d}", "新", editType) });
        QCOMPARE(rows(), after);
    }

    void listsAreKeptApart()
    {
        diaries()->updateDiary(1001, 1, QVariantList { serverDiary("{a}", "甲"), serverDiary("{b}", "乙") });
        diaries()->updateDiary(1001, 3, QVariantList { serverDiary("{a}", "甲") });
        // Clearing list 1 removes {a} and {b} there, but the copy of {a} in list 3 has to survive
        // although it has the same dailylogid.
        diaries()->clearDiary(1001, 1);
        diaries()->updateDiary(1001, 1, QVariantList { serverDiary("{c}", "丙") });
        QCOMPARE(rows(), QStringList({ "1|{c}|丙|NULL", "3|{a}|甲|NULL" }));
        QSqlQuery query(CDatabase::getInstance()->connection());
        // The server map carried 13800010002, yet a row of list 3 is stored under the user's own
        // number.
        query.exec("select phone from diary where datasrc = 3");
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QString("13800010001"));
    }

    void circles_data()
    {
        QTest::addColumn<QJsonObject>("more");
        QTest::addColumn<QString>("circles");
        // Group ids may come as text or as a number; "a" and 12 are joined by a colon to "a:12".
        QTest::newRow("two") << QJsonObject {
            { "grouplist", QJsonArray { QJsonObject { { "groupid", "a" } }, QJsonObject { { "groupid", 12 } } } }
        } << "a:12";
        QTest::newRow("empty") << QJsonObject { { "grouplist", QJsonArray {} } } << "";
        QTest::newRow("missing") << QJsonObject {} << "";
    }

    void circles()
    {
        QFETCH(QJsonObject, more);
        QFETCH(QString, circles);
        diaries()->updateDiary(1001, 1, QVariantList { serverDiary("{a}", "甲", 0, 45000.5, more) });
        QCOMPARE(diaries()->getCircleListById("{a}"), circles);
        QSqlQuery query(CDatabase::getInstance()->connection());
        // A null QString equals an empty one, so the comparison above cannot tell them apart. This
        // count makes sure that an empty or absent group list is stored as empty text and not as
        // NULL.
        query.exec("select count(*) from diary where circlelist is null");
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 0);
    }

    void attachmentsAreReplacedOnlyWhenSent()
    {
        const QJsonArray files { QJsonObject { { "enclosuremd5", "m1" }, { "enclosurename", "a.txt" } },
            QJsonObject { { "enclosuremd5", "m2" }, { "enclosurename", "b.txt" } } };
        auto *enclosures = FunctionTest::table<FunctionEnClosureTableModel>("functionenclosure");
        diaries()->updateDiary(
            1001, 1, QVariantList { serverDiary("{a}", "甲", 0, 45000.5, { { "enclosure", files } }) });
        QCOMPARE(enclosures->getEnClosureByFuncid("{a}").size(), 2);
        // This update has no enclosure key, which means the attachments are unchanged, so both
        // stay.
        diaries()->updateDiary(1001, 1, QVariantList { serverDiary("{a}", "甲2") });
        QCOMPARE(enclosures->getEnClosureByFuncid("{a}").size(), 2);
        // A list that is present replaces the stored one as a whole: m1 goes and m2 remains.
        diaries()->updateDiary(1001, 1,
            QVariantList { serverDiary("{a}", "甲3", 0, 45000.5, { { "enclosure", QJsonArray { files.at(1) } } }) });
        QCOMPARE(enclosures->getEnClosureByFuncid("{a}").size(), 1);
        QCOMPARE(rows(), QStringList { "1|{a}|甲3|NULL" });
    }

    // Follows one diary through its states: saved and pending, acknowledged, replaced by a server
    // copy, edited, deleted and pending again, and finally removed once the deletion is answered.
    void savedDiaryWaitsForItsAnswer()
    {
        saveOwn("{new}", "第一篇");
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select lastdate, edittype from diary");
        QVERIFY(query.next());
        // A new diary has no server date yet, so its lastdate is 0 until a server list brings one.
        QCOMPARE(query.value(0).toDouble(), 0.0);
        // Lists the changes still to be sent. The dailylogid sits inside extra, in the same shape
        // as the maps that come from the server.
        QVariantList pending = diaries()->uploadDiaryFormLocal();
        QCOMPARE(pending.size(), 1);
        const QVariantMap change = pending.first().toMap();
        QCOMPARE(change.value("caption").toString(), QString("第一篇"));
        QCOMPARE(change.value("orgid").toString(), QString("1001"));
        QCOMPARE(change.value("extra").toMap().value("dailylogid").toString(), QString("{new}"));
        QCOMPARE(diaries()->getLastDiaryFromLocal().value("userlist").toString(), QString("13800010002"));

        // An answer for a diary not stored changes nothing.
        diaries()->updateOneDiary(1001, 3, serverDiary("{other}", "", 0));
        QCOMPARE(diaries()->uploadDiaryFormLocal().size(), 1);
        diaries()->updateOneDiary(1001, 3, serverDiary("{new}", "", 0));
        QVERIFY(diaries()->uploadDiaryFormLocal().isEmpty());
        query.exec("select diaryid, unupload, status from diary");
        QVERIFY(query.next());
        // The answer brings the server's number, 7 in place of the 0 saved locally, and clears the
        // pending mark. Matching goes by dailylogid, since the local row had no usable diaryid.
        QCOMPARE(query.value(0).toInt(), 7);
        QCOMPARE(query.value(1).toInt(), 0);

        // An edit keeps the list's place; an acknowledged deletion removes the diary.
        diaries()->updateDiary(1001, 3, QVariantList { serverDiary("{new}", "服务器", 0, 45100.5) });
        saveOwn("{new}", "改过", 1);
        query.exec("select lastdate from diary");
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toDouble(), 45100.5);
        // A local deletion is kept as a pending row with edittype 2, because the server still has
        // to be told. The row disappears when the answer with edittype 2 arrives.
        saveOwn("{new}", "", 2);
        QCOMPARE(diaries()->uploadDiaryFormLocal().first().toMap().value("edittype").toInt(), 2);
        diaries()->updateOneDiary(1001, 3, serverDiary("{new}", "", 2));
        QCOMPARE(rows(), QStringList {});
    }

    void cursorsPerListAndAuthor()
    {
        diaries()->updateDiary(
            1001, 2, QVariantList { serverDiary("{a}", "甲", 0, 45000.5), serverDiary("{b}", "乙", 0, 45002.5) });
        // Of 45000.5 and 45002.5 the later one is returned. The lines below change the author, the
        // list, the organisation and the account in turn, and each gives 0.0, the value for
        // nothing stored.
        QCOMPARE(diaries()->getLastDate("1001", "13800010002", 2), 45002.5);
        QCOMPARE(diaries()->getLastDate("1001", "13800010003", 2), 0.0);
        QCOMPARE(diaries()->getLastDate("1001", "13800010002", 3), 0.0);
        // The quotes are part of the id and must be compared as plain text, so no organisation
        // matches.
        QCOMPARE(diaries()->getLastDate("1001' or '1'='1", "13800010002", 2), 0.0);
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10009, "13800010009"));
        QCOMPARE(diaries()->getLastDate("1001", "13800010002", 2), 0.0);
    }

    void listModels()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) "
                           "values('10001', '1001', '1', 'wangfang', 0, '10002', '王芳', '13800010002')"));
        QVERIFY(query.exec("insert into circle(loginekid, orgid, circleid, circlename) "
                           "values('10001', '1001', 'c1', '项目组')"));
        // The dates are crossed on purpose: {a} has the earlier createdate but the later lastdate
        // of the two. The feed and the colleague's list can therefore be seen to sort differently.
        QVariantMap older = serverDiary("{a}", "第一行\n第二行", 0, 45003.5,
            { { "grouplist", QJsonArray { QJsonObject { { "groupid", "c1" } }, QJsonObject { { "groupid", "c9" } } } } });
        older.insert("createdate", 45001.25);
        // The doubled colon leaves an empty piece between the two phones, which must not count as
        // a user.
        older.insert("userlist", "13800010003::13800019999");
        QVariantMap newer = serverDiary("{b}", "较新", 0, 45002.5);
        newer.insert("createdate", 45002.25);
        QVariantMap mine = serverDiary("{c}", "自己的", 0, 45004.5);
        mine.insert("phone", "13800010001");
        diaries()->updateDiary(1001, 1, QVariantList { older, newer, mine });
        // Diary number 7 is the one serverDiary() gives. One comment is stored although the server
        // map says refercount 2, so the count of 1 expected below comes from the comment table.
        comments()->updateDiaryRefers(details({ comment("13800010003", "好", "2030-01-03 09:00:00") }, 7));

        DiaryListModel feed;
        // Watches the model from here on and reports broken row signals or indexes as test
        // failures, so it is attached before the first refresh.
        QAbstractItemModelTester tester(&feed, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(feed.rowCount(), 0);
        feed.setOrgId("1001");
        feed.setPhone("13800010001");
        feed.refresh();
        // Without a data source the refresh finds no rows, even with organisation and phone set.
        QCOMPARE(feed.rowCount(), 0);
        feed.setDataSrc(1);
        feed.refresh();
        // Three diaries are in list 1, but the one written by the phone set on the feed is left
        // out.
        QCOMPARE(feed.rowCount(), 2);
        auto value = [&feed](int row, int role) { return feed.data(feed.index(row), role); };
        // {b} leads with createdate 45002.25 against 45001.25, although its lastdate is lower.
        QCOMPARE(value(0, DiaryListModel::DailyLogIdRole).toString(), QString("{b}"));
        // In the feed this role gives the author's name; the colleague's list below gets the
        // diary's caption from the same role.
        QCOMPARE(value(0, DiaryListModel::CaptionRole).toString(), QString("王芳"));
        QCOMPARE(value(1, DiaryListModel::ReferCountRole).toInt(), 1);
        QCOMPARE(value(0, DiaryListModel::EditStatusRole).toInt(), 1);
        // Day 45002 counted from 1899-12-30 is 2023-03-17. The time of day is left out of the
        // comparison.
        QVERIFY(value(0, DiaryListModel::CreateDateRole).toString().startsWith("2023-03-17 "));
        const QVariantList users = value(1, DiaryListModel::UserListRole).toList();
        QCOMPARE(users.size(), 2);
        QCOMPARE(users.at(0).toMap().value("name").toString(), QString("李娜"));
        // An unknown phone keeps its place as an empty map, whereas an unknown circle below keeps
        // its id with an empty name.
        QVERIFY(users.at(1).toMap().isEmpty());
        const QVariantList circles = value(1, DiaryListModel::CircleListRole).toList();
        QCOMPARE(circles.size(), 2);
        QCOMPARE(circles.at(0).toMap().value("circlename").toString(), QString("项目组"));
        QCOMPARE(circles.at(1).toMap(), (QVariantMap { { "circleid", "c9" }, { "circlename", "" } }));
        QVERIFY(!feed.data(feed.index(2), DiaryListModel::CaptionRole).isValid());

        DiaryListModel colleague;
        colleague.setOrgId("1001");
        colleague.setPhone("13800010002");
        colleague.setDataSrc(2);
        colleague.refresh();
        // The diaries were stored in list 1, so an ordinary refresh of list 2 finds nothing, while
        // otherRefresh() finds this author's two diaries there.
        QCOMPARE(colleague.rowCount(), 0);
        colleague.otherRefresh();
        QCOMPARE(colleague.rowCount(), 2);
        // Here {a} leads by lastdate, 45003.5 against 45002.5, the reverse of the feed.
        QCOMPARE(colleague.data(colleague.index(0), DiaryListModel::DailyLogIdRole).toString(), QString("{a}"));
        // The line break in the stored caption is shown as a space.
        QCOMPARE(colleague.data(colleague.index(0), DiaryListModel::CaptionRole).toString(), QString("第一行 第二行"));
    }

    // Named from a personal card before the directory; unknown commenters stay nameless.
    void commentsPerCommenter()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("insert into contact(id, loginekid, name) values(7, '10001', '赵敏（名片）')"));
        // Links the number to the card through contactid 7; this phone has no row in emp.
        QVERIFY(query.exec("insert into phone(loginekid, contactid, phone) values('10001', 7, '13800010006')"));
        comments()->updateDiaryRefers(details({ comment("13800010003", "写得好", "2030-01-03 09:00:00"),
            comment("13800019999", "<b>赞</b>", "2030-01-03 10:00:00"),
            comment("13800010006", "已阅", "2030-01-03 08:00:00") }));
        // A second comment from the same phone replaces the first, so four comments sent leave
        // three stored.
        comments()->updateDiaryRefers(details({ comment("13800010003", "改一下", "2030-01-03 11:00:00") }));
        comments()->updateDiaryRefers(details({}));
        // Newest first: 11:00, 10:00, 08:00. The unknown commenter's name is empty and the tags in
        // the text come back unchanged.
        QCOMPARE(shownComments(),
            QStringList({ "李娜|改一下|2030-01-03 11:00:00", "|<b>赞</b>|2030-01-03 10:00:00",
                "赵敏（名片）|已阅|2030-01-03 08:00:00" }));
        QCOMPARE(comments()->getDiaryReferCountByEkid("10002", 9), 3);
        QCOMPARE(comments()->getDiaryReferCountByEkid("10002", 8), 0);
        QVERIFY(shownComments(8).isEmpty());
    }

    // The roles as the views and the table's readers number them.
    void commentRoles()
    {
        const QHash<int, QByteArray> names = comments()->roleNames();
        QCOMPARE(names.value(260), QByteArray("referphone"));
        QCOMPARE(names.value(261), QByteArray("diaryid"));
        comments()->updateDiaryRefers(details({ comment("13800010003", "好", "2030-01-03 09:00:00") }));
        comments()->select();
        QCOMPARE(comments()->rowCount(), 1);
        QCOMPARE(comments()->data(comments()->index(0, 0), 260).toString(), QString("13800010003"));
        QCOMPARE(comments()->data(comments()->index(0, 0), 261).toInt(), 9);
    }

    // Comments fetched under one account are not shown to another on the same machine.
    void commentsKeepToTheirAccount()
    {
        comments()->updateDiaryRefers(details({ comment("13800010003", "写得好", "2030-01-03 09:00:00") }));
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10009, "13800010009"));
        QCOMPARE(comments()->getDiaryReferCountByEkid("10002", 9), 0);
        QVERIFY(shownComments().isEmpty());
        // Same commenter and same diary as above, but for account 10009. It must be stored beside
        // the first comment instead of replacing it, which shows once the account is switched
        // back.
        comments()->updateDiaryRefers(details({ comment("13800010003", "另一个账号", "2030-01-03 12:00:00") }));
        QCOMPARE(comments()->getDiaryReferCountByEkid("10002", 9), 1);
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001, "13800010001"));
        QCOMPARE(shownComments(), QStringList { "李娜|写得好|2030-01-03 09:00:00" });
    }
};

EK_TEST_GUILESS_MAIN(TestDiary)
#include "tst_diary.moc"

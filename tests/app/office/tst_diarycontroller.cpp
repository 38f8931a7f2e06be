/*
 * Feeds the diary controller hand-made variant maps shaped like server replies, straight into its
 * slots, and checks what comes out in its models, its signals and the diary table read by SQL. The
 * helpers build those maps and read the table back; init empties the tables and sets up one user,
 * one circle and one colleague. Merging a received list ends later than the slot that starts it,
 * so cases wait for the refresh signal or for the count of running merges to reach 0 before they
 * look. The controller is one object for all cases, and what it holds in memory is not reset by
 * init.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "diarycontroller.h"
#include "diarylistmodel.h"
#include "diarytablemodel.h"
#include "ektest.h"
#include "ekutils.h"
#include "experiencecontroller.h"
#include "funclisttablemodel.h"
#include "functiontest.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QUuid>

using EKSDK_NAMESPACE::EkUtils;

// The diary controller over a temporary database, its replies fed as the facade would: saving
// offline first, the manage answers, the day views and the work-board feed.
class TestDiaryController : public QObject
{
    Q_OBJECT

private:
    static DiaryController *controller() { return DiaryController::getInstance(); }

    static double at(const QString &text)
    {
        // The replies carry dates as doubles. This lets the cases write them as readable text to
        // the minute.
        return EkUtils::datetimeToDouble(QDateTime::fromString(text, "yyyy-MM-dd hh:mm"));
    }

    // What the user interface would pass for saving. The diaryid is 0 because the server has given
    // no number yet, and the text in extra is there to be replaced by the record that
    // getExtraString builds.
    static QVariantMap diary(const QString &caption, int editType = 0, const QString &circles = QString())
    {
        return { { "orgid", "1001" }, { "edittype", editType }, { "diaryid", 0 }, { "msgtype", 0 },
            { "caption", caption }, { "content", caption + "内容" }, { "userlist", "13800010002" },
            { "circlelist", circles }, { "extra", "caller's" } };
    }

    // A diary as the server lists it. All of them share diaryid 7, so only the dailylogid inside
    // extra tells them apart. The user list ends with a colon, which later shows up as an empty
    // last entry.
    static QVariantMap serverDiary(const QString &dailylogid, const QString &caption, const QString &created)
    {
        return { { "edittype", 0 }, { "diaryid", 7 }, { "phone", "13800010002" }, { "createdate", at(created) },
            { "lastdate", at(created) }, { "msgtype", 0 }, { "caption", caption }, { "content", caption },
            { "status", 0 }, { "userlist", "13800010002:13800010003:" },
            { "extra", QJsonObject { { "dailylogid", dailylogid }, { "dailylogtype", 0 } } } };
    }

    static void ownReply(const QVariantList &list)
    {
        QSignalSpy refreshed(controller(), &DiaryController::refreshOwnDiaries);
        controller()->slot_onRecvOwnDiaries(QVariantMap { { "orgid", 1001 }, { "diarylist", list } });
        // wait() counts only signals that come after it was called, so this relies on the refresh
        // being sent from the event loop and not from within the slot.
        QVERIFY(refreshed.wait(5000));
    }

    // "dailylogid|diaryid|unupload" of the own rows.
    static QStringList ownRows()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        // Only own diaries (datasrc 3), in the order they were inserted. A column without a value
        // gives an empty part, as in "{srv}|7|".
        query.exec("select dailylogid, diaryid, unupload from diary where datasrc = 3 order by id");
        QStringList found;
        while (query.next())
            found << QString("%1|%2|%3")
                         .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
        return found;
    }

    static QString savedId()
    {
        // The newest own row by insertion; an empty string if there is none.
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select dailylogid from diary where datasrc = 3 order by id desc");
        return query.next() ? query.value(0).toString() : QString();
    }

    // The dailylogid in extra leads from the answer back to the local row, since an unsent diary
    // has no server number to match. For an accepted new diary, 55 is the number the row has to
    // take over.
    static QVariantMap manageReply(int result, int editType, const QString &dailylogid)
    {
        return { { "result", result }, { "orgid", 1001 }, { "edittype", editType }, { "diaryid", 55 }, { "msgtype", 0 },
            { "createdate", at("2030-01-03 08:00") }, { "extra", QJsonObject { { "dailylogid", dailylogid } } } };
    }

private slots:
    void initTestCase()
    {
        CDatabase::getInstance();
        controller();
    }

    void init()
    {
        // Cleared by SQL without the controller knowing, so a case that needs its lists empty has
        // to reload or clear them itself.
        FunctionTest::clearTables({ "diary", "functionenclosure", "diaryrefer", "emp", "circle", "funclist" });
        EKSDK_NAMESPACE::EkContact me(10001, "13800010001");
        DataManager::getInstance()->setMyself(me);
        DataManager::getInstance()->setOrgId("1001");
        QSqlQuery query(CDatabase::getInstance()->connection());
        // Only c1 has a name. Circle c9, used below, is unknown and must come out with an empty
        // one.
        QVERIFY(query.exec("insert into circle(loginekid, orgid, circleid, circlename) "
                           "values('10001', '1001', 'c1', '项目组')"));
        // Links phone 13800010002 to ekid 10002. Comments are saved by phone and asked for by
        // ekid, so they are found through this row.
        QVERIFY(query.exec("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) "
                           "values('10001', '1001', '1', 'wangfang', 0, '10002', '王芳', '13800010002')"));
    }

    void extraRecord_data()
    {
        // The expected groups and files are compact JSON texts. They can be compared as text
        // because QJsonObject keeps its keys sorted.
        QTest::addColumn<QString>("circles");
        QTest::addColumn<QVariant>("enclosure");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QString>("files");
        // No circles still gives one group with an empty id and name, not an empty list.
        QTest::newRow("no circles, no files") << QString() << QVariant() << "[{\"groupid\":\"\",\"groupname\":\"\"}]"
                                              << "[]";
        QTest::newRow("two circles") << "c1:c9" << QVariant(QVariantList {})
                                     << "[{\"groupid\":\"c1\",\"groupname\":\"项目组\"},{\"groupid\":\"c9\","
                                        "\"groupname\":\"\"}]"
                                     << "[]";
        // An empty part between two colons is kept as a group, so "c1::c9" makes three.
        QTest::newRow("empty middle") << "c1::c9" << QVariant()
                                      << "[{\"groupid\":\"c1\",\"groupname\":\"项目组\"},{\"groupid\":\"\","
                                         "\"groupname\":\"\"},{\"groupid\":\"c9\",\"groupname\":\"\"}]"
                                      << "[]";
        // A missing size is sent as null instead of being left out, and the local path does not
        // appear in the record at all.
        QTest::newRow("file without size")
            << "c1"
            << QVariant(QVariantList { QVariantMap { { "enclosuremd5", "m" }, { "enclosurename", "a.txt" },
                   { "enclosuretype", 1 }, { "enclosurepath", "/tmp/a.txt" } } })
            << "[{\"groupid\":\"c1\",\"groupname\":\"项目组\"}]"
            << "[{\"enclosuremd5\":\"m\",\"enclosurename\":\"a.txt\",\"enclosuresize\":null,\"enclosuretype\":1}]";
    }

    void extraRecord()
    {
        QFETCH(QString, circles);
        QFETCH(QVariant, enclosure);
        QFETCH(QString, groups);
        QFETCH(QString, files);
        // The values go in as text and must come out as JSON numbers: "1" becomes 1, "121.5"
        // becomes 121.5, and "x", which is no number, becomes 0.
        const QVariantMap request = controller()
                                        ->getExtraString(diary("周报", 1, circles),
                                            QVariantMap { { "dailylogtype", "1" }, { "longitude", "121.5" },
                                                { "latitude", "x" }, { "addr", "上海" } },
                                            enclosure)
                                        .toMap();
        QCOMPARE(request.value("circlelist").toString(), circles);
        QCOMPARE(request.value("orgid").toString(), QString("1001"));
        const QJsonObject extra = request.value("extra").toJsonObject();
        QCOMPARE(QJsonDocument(extra.value("grouplist").toArray()).toJson(QJsonDocument::Compact), groups.toUtf8());
        QCOMPARE(QJsonDocument(extra.value("enclosure").toArray()).toJson(QJsonDocument::Compact), files.toUtf8());
        QCOMPARE(extra.value("dailylogtype").toInt(), 1);
        QCOMPARE(extra.value("longitude").toDouble(), 121.5);
        // The default of -1 would show if the field were missing or not a number, so 0.0 proves
        // that a number was stored.
        QCOMPARE(extra.value("latitude").toDouble(-1), 0.0);
        QCOMPARE(extra.value("addr").toString(), QString("上海"));
        const QString id = extra.value("dailylogid").toString();
        // The round trip through QUuid accepts only the standard form with braces. The null check
        // is needed too, since the text of a null UUID would survive the same round trip.
        QVERIFY2(QUuid(id).toString() == id && !QUuid(id).isNull(), qPrintable(id));
        // A new id on every call without one, the caller's id kept.
        QVERIFY(controller()
                    ->getExtraString(diary("x"), QVariant(), QVariant())
                    .toMap()
                    .value("extra")
                    .toJsonObject()
                    .value("dailylogid")
                    .toString()
            != id);
        // "{k}" is not a valid UUID. It must be passed on unchanged all the same, so a given id is
        // not checked or rewritten.
        QCOMPARE(controller()
                     ->getExtraString(diary("x"), QVariantMap { { "dailylogid", "{k}" } }, QVariant())
                     .toMap()
                     .value("extra")
                     .toJsonObject()
                     .value("dailylogid")
                     .toString(),
            QString("{k}"));
    }

    // Saved with unupload 1 under one new id; each answer ends or keeps the uploads.
    void manageAnswers_data()
    {
        // "ID" in the expected rows stands for the id that the controller makes up while the case
        // runs.
        QTest::addColumn<int>("editType");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("stillToSend");
        // The row takes over the server's number, 55, and unupload falls to 0.
        QTest::newRow("new diary accepted") << 0 << 0 << QStringList { "ID|55|0" } << 0;
        // A refusal is an answer: the change ends, it is not sent again.
        QTest::newRow("refused") << 1 << 1 << QStringList { "ID|0|0" } << 0;
        // In the refused changes the diaryid stays 0: the number in the answer is not taken over.
        QTest::newRow("expired") << 1 << 2 << QStringList { "ID|0|0" } << 0;
        QTest::newRow("already read") << 1 << 3 << QStringList { "ID|0|0" } << 0;
        // Only here does the row itself go. A deletion that is refused, as in the next row, leaves
        // the diary in place.
        QTest::newRow("deletion accepted") << 2 << 0 << QStringList {} << 0;
        QTest::newRow("deletion of a read diary") << 2 << 3 << QStringList { "ID|0|0" } << 0;
    }

    void manageAnswers()
    {
        QFETCH(int, editType);
        QFETCH(int, result);
        QFETCH(QStringList, rows);
        QFETCH(int, stillToSend);
        // Covers the whole case: the first refresh comes during the save, the second after the
        // answer.
        QSignalSpy refreshed(controller(), &DiaryController::refreshOwnDiaries);
        controller()->saveDiary(diary("日报", editType), QVariantMap { { "dailylogtype", 0 } });
        QCOMPARE(refreshed.count(), 1);
        const QString id = savedId();
        // No server number yet, and unupload is 1: the diary is stored before anything is known to
        // have reached the server.
        QCOMPARE(ownRows(), QStringList { id + "|0|1" });
        QCOMPARE(controller()->mydiarymodel()->rowCount(), 1);
        // The resend pass runs while the diary is unsent, and stops once a pass finds none.
        QVERIFY(controller()->isResendTimerActive());
        // Called by hand, so the case does not have to wait for the timer to fire.
        controller()->slot_onTimeout();
        QVERIFY(controller()->isResendTimerActive());

        QSignalSpy answers(controller(), &DiaryController::manageResult);
        controller()->slot_onManageResult(manageReply(result, editType, id));
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.first().first().toMap().value("result").toInt(), result);
        // The answer is signalled at once, but the own list is refreshed later, so these two are
        // polled before the table is read.
        QTRY_COMPARE(refreshed.count(), 2);
        QTRY_COMPARE(controller()->runningMerges(), 0);
        // Turns "ID|55|0" into the row with the real id. A deleted diary has an empty list, where
        // there is nothing to replace.
        QCOMPARE(ownRows(), rows.replaceInStrings("ID", id));
        // The timer's state is read only after one more pass, because it is a pass without unsent
        // diaries that ends it.
        controller()->slot_onTimeout();
        QCOMPARE(controller()->isResendTimerActive(), stillToSend > 0);
        QCOMPARE(FunctionTest::table<DiaryTableModel>("diary")->uploadDiaryFormLocal().size(), stillToSend);
    }

    // A merge of the own list keeps what is still to be sent; the answer then completes it.
    void ownMergeKeepsUnsent()
    {
        // The id is chosen here so that the server's list below can hold the same diary with an
        // older text.
        controller()->saveDiary(diary("离线写的"), QVariantMap { { "dailylogid", "{mine}" } });
        ownReply({ serverDiary("{mine}", "服务器旧版", "2030-01-02 09:00"),
            serverDiary("{srv}", "服务器的", "2030-01-02 10:00") });
        // The unsent row keeps number 0 and unupload 1 although the server's copy says 7. The
        // other diary is new and is simply added, with no unupload value.
        QCOMPARE(ownRows(), QStringList({ "{mine}|0|1", "{srv}|7|" }));
        QCOMPARE(controller()->getOneDiary("{mine}").value("caption").toString(), QString("离线写的"));
    }

    void dayViewsAndBoard()
    {
        // The entry supplies the title "日志" that the work-board items below begin with.
        FunctionTest::table<FuncListTableModel>("funclist")
            ->updateFuncList(FunctionTest::catalogueReply({ FunctionTest::entry(3, "日志", "diary", 3, 3) }));
        // The times sit at the edges of the day: 23:59 on the 3rd still belongs to it, and 23:59
        // on the 2nd, one minute before it begins, does not.
        ownReply({ serverDiary("{a}", "早上", "2030-01-03 08:05"), serverDiary("{b}", "深夜", "2030-01-03 23:59"),
            serverDiary("{c}", "昨天", "2030-01-02 23:59") });
        QAbstractItemModelTester tester(
            controller()->mydiarymodel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QVariantMap day = controller()->getDayDiarys("20300103");
        QCOMPARE(day.value("count").toInt(), 2);
        QStringList ids;
        // In these maps "diaryid" holds the text id, such as "{b}", and not the server's number 7.
        for (const QVariant &value : day.value("datelist").toList())
            ids << value.toMap().value("diaryid").toString();
        // Newest first, although the reply listed the morning diary before the late one.
        QCOMPARE(ids, QStringList({ "{b}", "{a}" }));
        QCOMPARE(controller()->getDayDiarys("20300104").value("count").toInt(), 0);

        QStringList items;
        // Each item is joined into one line, so a wrong field shows up in the comparison together
        // with its neighbours.
        for (const QVariant &value : controller()->getHandledDiarys("20300103")) {
            const QVariantMap item = value.toMap();
            items << QStringList { item.value("caption").toString(), item.value("content").toString(),
                item.value("msgid").toString(), item.value("time").toString(), item.value("type").toString(),
                item.value("imagepath").toString(), item.value("idisstring").toString() }
                         .join('|');
        }
        QCOMPARE(items,
            QStringList({ "日志-新建|深夜|{b}|23:59|diary|../views/images/diaryalert.png|1",
                "日志-新建|早上|{a}|08:05|diary|../views/images/diaryalert.png|1" }));

        // The last diary is the newest by time: "{c}" came last in the reply but is a day older.
        QCOMPARE(controller()->getLastDiary().value("dailylogid").toString(), QString("{b}"));
        // The colon at the end of the stored list leaves an empty third entry, which callers have
        // to expect.
        QCOMPARE(controller()->getUserList(), QStringList({ "13800010002", "13800010003", "" }));
        QVERIFY(controller()->getCircleList().isEmpty());
        QVERIFY(controller()->getOneDiary("{none}").isEmpty());
    }

    void noOwnDiary()
    {
        // Asked for again, because init emptied the table while the controller may still hold the
        // diaries of the case before.
        controller()->getOwnDiaries("1001");
        const QVariantMap last = controller()->getLastDiary();
        // Without a diary the map still has its 10 keys, so isEmpty() cannot tell the two cases
        // apart; the invalid diaryid can.
        QCOMPARE(last.size(), 10);
        QVERIFY(!last.value("diaryid").isValid());
        QVERIFY(controller()->getUserList().isEmpty());
        QCOMPARE(controller()->getHandledDiarys("20300103"), QVariantList());
    }

    // The feed is replaced whole; its newest author's diaries are shown next. Demo lists come in
    // the same way.
    void feedReplies()
    {
        // Forgets the feed of earlier cases, so the count of 1 below can come only from this
        // reply.
        controller()->clearDiaryController();
        ExperienceController::getInstance()->RefreshExperienceDiary(QVariantMap {
            { "orgid", 1001 }, { "diarylist", QVariantList { serverDiary("{f1}", "同事的", "2030-01-03 08:00") } } });
        QTRY_COMPARE(controller()->otherDiariesCount(), 1);
        // The phone is that of the feed's newest author, and the other list then fills with that
        // author's diaries, again after a delay.
        QCOMPARE(controller()->getOneUserPhone(), QString("13800010002"));
        QTRY_COMPARE(controller()->otherdiarymodel()->rowCount(), 1);
        // An empty list is a valid reply and must clear the feed, not leave the old one standing.
        controller()->slot_onRecvDiaries(QVariantMap { { "orgid", 1001 }, { "diarylist", QVariantList {} } });
        QTRY_COMPARE(controller()->runningMerges(), 0);
        // The count is read only once the merge has ended and the model has been refreshed from
        // it.
        controller()->refershModel();
        QCOMPARE(controller()->otherDiariesCount(), 0);
        // A reply with a result other than 0 must not start a merge at all, so the count is
        // checked at once, without a wait. The replies above have no result field and are
        // accepted.
        controller()->slot_onRecvDiaries(QVariantMap { { "result", 1 }, { "orgid", 1001 },
            { "diarylist", QVariantList { serverDiary("{f2}", "失败的", "2030-01-03 08:00") } } });
        QCOMPARE(controller()->runningMerges(), 0);
    }

    void comments()
    {
        QSignalSpy details(controller(), &DiaryController::recvDetails);
        controller()->referDiary(QVariantMap { { "orgid", "1001" }, { "diaryid", 9 }, { "phone", "13800010002" },
            { "refer", "第一次" }, { "extra", "" } });
        // The same user comments on the same diary again: the second text takes the place of the
        // first, so the count stays 1. Markup in the text is kept as it was typed.
        controller()->referDiary(QVariantMap { { "orgid", "1001" }, { "diaryid", 9 }, { "phone", "13800010002" },
            { "refer", "<b>改过</b>" }, { "extra", "" } });
        QCOMPARE(controller()->getOneDiaryRefersCount("10002", 9), 1);
        QCOMPARE(controller()->getOneDiaryRefers("10002", 9).first().toMap().value("refer").toString(),
            QString("<b>改过</b>"));
        // This comment comes from another phone, in the form the server sends for one diary, with
        // the ekid as a number instead of text.
        controller()->slot_onRecvDetails(QVariantMap { { "orgid", 1001 }, { "ekid", 10002 }, { "diaryid", 9 },
            { "referlist",
                QVariantList { QVariantMap { { "phone", "13800010003" }, { "refer", "同事评论" },
                    { "referdate", at("2030-01-03 09:00") }, { "extra", "" } } } } });
        QCOMPARE(details.count(), 1);
        const QVariantMap shown = details.first().first().toMap();
        QCOMPARE(shown.value("diaryid").toInt(), 9);
        // What the signal carries must agree with what is stored. The check after it is needed
        // because two empty lists would agree as well.
        QCOMPARE(shown.value("referlist").toList().size(), controller()->getOneDiaryRefersCount("10002", 9));
        QVERIFY(controller()->getOneDiaryRefersCount("10002", 9) >= 1);
    }

    void detailFlag()
    {
        // The flag is set first, so that its being false afterwards can only be the work of the
        // clearing call.
        controller()->setShowDetailsDiary(true);
        QVERIFY(controller()->getShowDetailsDiary());
        controller()->clearDiaryController();
        QVERIFY(!controller()->getShowDetailsDiary());
    }
};

EK_TEST_GUILESS_MAIN(TestDiaryController)
#include "tst_diarycontroller.moc"

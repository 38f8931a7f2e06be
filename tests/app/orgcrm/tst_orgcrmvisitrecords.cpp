/*
 * Plays both ends of the visit-record exchange: a test makes an edit through the controller, reads
 * the record's mark (createtype) straight from the database, then feeds the service's answer into
 * the matching slot and reads again. The mark's hex digits track separate waits: the lowest is the
 * record's own edit, 0x10 its reminders, 0x100 its attachments, and 0 means settled. Tables are
 * emptied before each test function and data row, but the controller is one instance that keeps
 * unanswered edits in between. A refusal ends the oldest of those, so the tests ahead of the
 * refusal test answer the record edits they make.
 */
#include "cdatabase.h"
#include "ektestgui.h"
#include "functiontest.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmrelatedcontroller.h"
#include "settingscontroller.h"

#include "tablefixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

// The visit-record side of the customer register over a temporary database: local rows and
// marks first, the service's answers fed as the facade delivers them (no service runs, so
// requests and transfers go nowhere), reminders, comments and attachment choices.
class TestOrgCrmVisitRecords : public QObject
{
    Q_OBJECT

private:
    // A merge runs on a task, which a loaded machine may start late.
    static const int kMergeWaitMs = 20000;
    // One folder for the whole run, so files written by earlier tests are still there later; the
    // download test also makes it the download folder. A new test needs file names that do not
    // clash with those.
    QTemporaryDir m_files;

    static OrgCrmRelatedController *crm() { return OrgCrmRelatedController::getInstance(); }

    // The iswarn and isenclosure switches follow from whether the lists are empty, not from what
    // they hold: six false flags still give iswarn 1. The fixed run time in 2099 keeps the
    // reminder moments in the future and lets tests compare them as literal text.
    static QVariantMap newRecord(const QString &packid, const QVariantList &warnlist = {},
        const QVariantList &enclosures = {}, const QString &runtime = QStringLiteral("2099-01-20 10:00:00"))
    {
        return { { "crmuserid", "c1" }, { "edittype", 0 }, { "packid", packid }, { "msg", "拜访" },
            { "runtime", runtime }, { "address", "上海" }, { "iswarn", warnlist.isEmpty() ? 0 : 1 },
            { "warnlist", warnlist }, { "isenclosure", enclosures.isEmpty() ? 0 : 1 },
            { "enclosurelist", enclosures } };
    }

    // Returns -99 when no row has this packid, a value outside the marks used here, so a missing
    // record cannot be mistaken for a settled one (0). The account is not part of the query.
    static int mark(const QString &packid)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("select createtype from orgcrmmsg where packid = ?");
        query.addBindValue(packid);
        query.exec();
        return query.next() ? query.value(0).toInt() : -99;
    }

    static QStringList column(const QString &sql) { return TableFixture::column(sql); }

    // The slot is found by its name at run time, so a renamed slot or changed parameter compiles
    // and fails only here. Callers read the database right after this returns, which relies on the
    // call being direct, as it is when the controller lives in the test's thread. A failed QVERIFY
    // leaves only this helper; the calling test runs on.
    static void answer(const char *slot, const QJsonObject &json)
    {
        QVERIFY(QMetaObject::invokeMethod(
            crm(), slot, Q_ARG(QVariant, QVariantMap({ { "result", 0 }, { "crmmsgjson", json } }))));
    }

    // Carries a nonzero result and no crmmsgjson, hence no packid: the controller has to work out
    // from its own list of unanswered edits which one was refused.
    static void refusal(const char *slot)
    {
        QVERIFY(QMetaObject::invokeMethod(crm(), slot, Q_ARG(QVariant, QVariantMap({ { "result", 1 } }))));
    }

    // The file is closed when the function returns, so its content is on disk before a caller uses
    // the URL. A second call with the same name replaces the content, and a failed open still
    // yields a URL.
    QUrl fileOf(const QString &name, const QByteArray &content)
    {
        QFile file(QDir(m_files.path()).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return QUrl::fromLocalFile(file.fileName());
    }

    // A row of one of the visit tables, written as the service's merge or another account left it.
    static void storedRow(const QString &table, const QString &loginekid, const QString &crmuserid,
        const QString &packid, int createtype, const QString &extraColumn = QString(), const QString &extra = QString())
    {
        // Table and column names cannot be bound, so they are put into the text, while the values
        // are bound. With reviewpackid as extra column the statement ends in "createtype,
        // reviewpackid) values ('1001', ?, ?, ?, ?, ?)"; without one, both additions are empty and
        // four placeholders remain.
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare(QStringLiteral("insert into %1 (orgid, loginekid, crmuserid, packid, createtype%2) values "
                                     "('1001', ?, ?, ?, ?%3)")
                          .arg(table, extraColumn.isEmpty() ? QString() : ", " + extraColumn,
                              extraColumn.isEmpty() ? QString() : QStringLiteral(", ?")));
        // Positional binding: these calls must keep the order of the column list above, with the
        // optional value last.
        query.addBindValue(loginekid);
        query.addBindValue(crmuserid);
        query.addBindValue(packid);
        query.addBindValue(createtype);
        if (!extraColumn.isEmpty())
            query.addBindValue(extra);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }

    // "table account customer createtype" of every row of the four visit tables, sorted.
    static QStringList visitRows()
    {
        // A row reads like "orgcrmmsg 10001 {SVC-9} 273". Sorting makes the result independent of
        // storage order, and expected lists must be written in that order: orgcrmmsg first, since
        // a space sorts before a letter, then the enclosure, review and warn tables.
        QStringList rows;
        for (const char *table : { "orgcrmmsg", "orgcrmmsgwarn", "orgcrmmsgreview", "orgcrmmsgenclosure" }) {
            for (const QString &row : column(QStringLiteral("select loginekid || ' ' || crmuserid || ' ' || createtype "
                                                            "from %1")
                                                 .arg(QLatin1String(table))))
                rows << QLatin1String(table) + QLatin1Char(' ') + row;
        }
        rows.sort();
        return rows;
    }

    static QString md5Of(const QByteArray &content)
    {
        return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    }

private slots:
    // A failure here makes Qt Test skip the test functions, which could not write their files
    // without the folder.
    void initTestCase() { QVERIFY(m_files.isValid()); }

    // Qt Test runs this before each data row as well as each function, so a row starts from empty
    // tables. The account and organisation set here are the 10001 and 1001 that the stored rows
    // and expected lists name.
    void init()
    {
        FunctionTest::clearTables(
            { "orgcrmuser", "orgcrmmsg", "orgcrmmsgwarn", "orgcrmmsgreview", "orgcrmmsgenclosure", "emp" });
        FunctionTest::logInAs(10001, "1001");
    }

    // A new record with reminders and attachments goes through the marks as each answer comes
    // back, and leaves the pending list only at 0; until then a further edit is dropped.
    void marksThroughConfirmation_data()
    {
        QTest::addColumn<bool>("enclosuresFirst");
        // The mark once the record and one of its two lists are answered: what is left is the
        // digit of the other list, 0x100 for attachments or 0x10 for reminders.
        QTest::addColumn<int>("middle");
        QTest::newRow("reminders first") << false << 0x100;
        QTest::newRow("attachments first") << true << 0x10;
    }

    void marksThroughConfirmation()
    {
        QFETCH(bool, enclosuresFirst);
        QFETCH(int, middle);
        const QString packid = crm()->createNewPickId();
        const QVariantMap attached { { "enclosuremd5", "m1" }, { "enclosurename", "a.txt" },
            { "enclosureurl", fileOf("a.txt", "甲") }, { "editstatus", 0 } };
        // Flags 0 and 4 are ticked, which gives two reminder rows, and there is one attachment.
        // The mark is therefore 0x111: 1 for a new record, 0x10 for reminders and 0x100 for
        // attachments.
        crm()->editOrgCrmMsg(newRecord(packid, { true, false, false, false, true, false }, { attached }));
        QCOMPARE(mark(packid), 0x111);
        QVERIFY(crm()->isRecordUploading(packid));
        // The same edit is tried twice: now, while the record is still waiting, when the stored
        // text must stay as it was, and again at the end, when it must be taken.
        QVariantMap again = newRecord(packid);
        again.insert("edittype", 1);
        again.insert("msg", "第二次");
        crm()->editOrgCrmMsg(again);
        QCOMPARE(column("select msgcontent from orgcrmmsg"), QStringList({ "拜访" }));

        // The answer to the record clears only the lowest digit, 0x111 to 0x110. For a new record
        // the single date it carries becomes both the creation and the edit date.
        answer("slot_onRecvOrgCrmMsgResult",
            { { "packid", packid }, { "iedittype", 0 }, { "editdate", "2017-01-05 10:00:00" } });
        QCOMPARE(mark(packid), 0x110);
        QCOMPARE(column("select createdate || '|' || editdate from orgcrmmsg"),
            QStringList({ "2017-01-05 10:00:00|2017-01-05 10:00:00" }));
        const QJsonObject reminders { { "packid", packid } };
        const QJsonObject files { { "packid", packid },
            { "data",
                QJsonArray { QJsonObject {
                    { "enclosuremd5", "m1" }, { "enclosureid", "15" }, { "createdate", "2017-01-05 10:01:00" } } } } };
        // Reminder and attachment answers may come in either order, as each clears only its own
        // digit. The attachment answer matches its row by enclosuremd5 and brings the id the
        // service gave it.
        answer(enclosuresFirst ? "slot_onRecvOrgCrmMsgEnClosureResult" : "slot_onRecvOrgCrmMsgWarnResult",
            enclosuresFirst ? files : reminders);
        QCOMPARE(mark(packid), middle);
        QVERIFY(crm()->isRecordUploading(packid));
        answer(enclosuresFirst ? "slot_onRecvOrgCrmMsgWarnResult" : "slot_onRecvOrgCrmMsgEnClosureResult",
            enclosuresFirst ? reminders : files);
        QCOMPARE(mark(packid), 0);
        QVERIFY(!crm()->isRecordUploading(packid));
        QCOMPARE(column("select createtype from orgcrmmsgwarn"), QStringList({ "0", "0" }));
        QCOMPARE(column("select enclosureid || '|' || createtype from orgcrmmsgenclosure"), QStringList({ "15|0" }));

        // With the mark at 0 the edit goes through. An edit type is stored as a mark one higher,
        // so change (1) gives 2, and with no reminders or attachments in this edit no higher digit
        // is set.
        crm()->editOrgCrmMsg(again);
        QCOMPARE(column("select msgcontent from orgcrmmsg"), QStringList({ "第二次" }));
        QCOMPARE(mark(packid), 2);
        answer("slot_onRecvOrgCrmMsgResult", { { "packid", packid }, { "iedittype", 1 }, { "editdate", "2018" } });
        QCOMPARE(mark(packid), 0);
    }

    // The service answers a new customer with an id of its own: the customer's visit records, their
    // reminders, comments and attachments follow in one step, marks kept, so that what waits is sent
    // under the new id; another account's rows stay, and a record the service already listed under
    // the new id gives way to the local one.
    void serviceChosenIdReachesTheVisitRecords_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("rows");
        // 273 is 0x111, the record with all three parts waiting; its reminder and attachment rows
        // carry -1 while unconfirmed. The move to the new id must leave these numbers untouched.
        QTest::newRow("record waiting with reminders and an attachment")
            << "waiting"
            << QStringList({ "orgcrmmsg 10001 {SVC-9} 273", "orgcrmmsgenclosure 10001 {SVC-9} -1",
                   "orgcrmmsgwarn 10001 {SVC-9} -1" });
        QTest::newRow("settled record with a colleague's comment")
            << "settled" << QStringList({ "orgcrmmsg 10001 {SVC-9} 0", "orgcrmmsgreview 10001 {SVC-9} 0" });
        QTest::newRow("another account's rows stay")
            << "other account" << QStringList({ "orgcrmmsg 10002 {C1} 0", "orgcrmmsgreview 10002 {C1} 0" });
        // Both rows have packid p1, one under each customer id. One row may remain, and its mark 1
        // shows that it is the local one still to be sent.
        QTest::newRow("already listed under the new id")
            << "listed" << QStringList({ "orgcrmmsg 10001 {SVC-9} 1" });
    }

    void serviceChosenIdReachesTheVisitRecords()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, rows);
        const QString waitingId = crm()->createNewPickId();
        // The customer is added through the controller, not written as a row, so that the answer
        // below has an edit to confirm.
        crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 0 }, { "userid", "{C1}" }, { "name", "王客户" },
            { "phone", "13800000001" }, { "company", "远景" }, { "usertype", 1 }, { "order", 0 } });
        if (fixture == "waiting") {
            const QVariantMap attached { { "enclosuremd5", md5Of("甲") }, { "enclosurename", "a.txt" },
                { "enclosureurl", fileOf("a.txt", "甲") }, { "editstatus", 0 } };
            QVariantMap record = newRecord(waitingId, { true }, { attached });
            record.insert("crmuserid", "{C1}");
            crm()->editOrgCrmMsg(record);
        } else if (fixture == "settled") {
            storedRow("orgcrmmsg", "10001", "{C1}", "p1", 0);
            storedRow("orgcrmmsgreview", "10001", "{C1}", "p1", 0, "reviewpackid", "r1");
        } else if (fixture == "other account") {
            storedRow("orgcrmmsg", "10002", "{C1}", "p1", 0);
            storedRow("orgcrmmsgreview", "10002", "{C1}", "p1", 0, "reviewpackid", "r1");
        } else {
            storedRow("orgcrmmsg", "10001", "{SVC-9}", "p1", 0, "msgcontent", "服务端");
            storedRow("orgcrmmsg", "10001", "{C1}", "p1", 1, "msgcontent", "本地");
        }
        // The outer id is the one the program sent, {C1}, and the userid inside data is the one
        // the service chose, {SVC-9}. The pair tells the controller which rows to move and where
        // to.
        crm()->slot_onRecvOrgCrmUserResult(QVariantMap { { "result", 0 },
            { "crmuserjson",
                QVariant::fromValue(QJsonObject { { "id", "{C1}" }, { "editdate", "2030-01-03 09:30:00" },
                    { "data",
                        QJsonArray { QJsonObject { { "userid", "{SVC-9}" }, { "iedittype", 0 }, { "resultcode", 0 } } } } }) } });
        QCOMPARE(visitRows(), rows);
        if (fixture == "listed")
            QCOMPARE(column("select msgcontent from orgcrmmsg"), QStringList { "本地" });
        // Asks the table what a re-upload would send. Only the "waiting" and "listed" rows have a
        // nonzero mark under this account, so only they may yield entries, and none of them may
        // still carry the old customer id.
        QStringList waiting;
        for (const QVariant &upload : FunctionTest::table<OrgCrmMsgRecordTableModel>("orgcrmmsg")->uploadOrgCrmMsgFormLocal())
            waiting << upload.toMap().value("crmuserid").toString();
        QCOMPARE(waiting.isEmpty(), fixture != "waiting" && fixture != "listed");
        QVERIFY(!waiting.contains("{C1}"));
        // Answered, so that no edit of this case stays waiting for the next ones.
        if (fixture == "waiting") {
            // Only the record's own edit is answered, so the mark stops at 0x110. The "listed"
            // record was written straight into the table, so the controller holds no edit for it.
            answer("slot_onRecvOrgCrmMsgResult", { { "packid", waitingId }, { "iedittype", 0 }, { "editdate", "2030" } });
            QCOMPARE(mark(waitingId), 0x110);
        }
    }

    // Fetched records are merged on a task; the views hear of it once no merge runs any more, a
    // customer list merged meanwhile included, and again after each later fetch.
    void mergeIsAnnouncedOnceNothingRuns()
    {
        QSignalSpy merged(crm(), &OrgCrmRelatedController::recvOrgCrmMsgInfo);
        // The second round shows that the announcement is repeated for a later fetch. Each round
        // has its own packid, so the row count equals the round number, as does the signal count:
        // two merges are started per round, but one announcement is expected.
        for (int round = 1; round <= 2; ++round) {
            crm()->slot_onRecvOrgCrmUserInfo(QVariantMap { { "crmuserdata", QVariantMap { { "data", QVariantList() } } } });
            answer("slot_onRecvOrgCrmMsg",
                { { "data",
                    QJsonArray { QJsonObject { { "orgid", 1001 }, { "ekid", 10002 }, { "crmuserid", "c1" },
                        { "packid", QString("fetched%1").arg(round) }, { "msg", "合并" }, { "edittype", "0" } } } } });
            QTRY_COMPARE_WITH_TIMEOUT(merged.count(), round, kMergeWaitMs);
            QCOMPARE(column("select count(*) from orgcrmmsg where crmuserid = 'c1'"), QStringList { QString::number(round) });
        }
    }

    // A refusal names no record: it ends the oldest unanswered edit. A new record the service never
    // took leaves, a refused change or delete is the service's record again (mark 0); the user is
    // told, and no re-upload pass sends it again. The next edit is still answered by its own answer.
    void refusalEndsTheOldestEdit_data()
    {
        QTest::addColumn<int>("editType");
        // A refused new record loses its row, because the service has nothing to fall back on; a
        // refused change or delete returns to 0, because the service still holds the record.
        QTest::addColumn<int>("markAfter"); // -99: no row
        QTest::addColumn<QString>("text");
        QTest::newRow("new record") << 0 << -99 << "添加记录失败";
        QTest::newRow("change") << 1 << 0 << "修改失败";
        QTest::newRow("delete") << 2 << 0 << "删除记录失败";
    }

    void refusalEndsTheOldestEdit()
    {
        QFETCH(int, editType);
        QFETCH(int, markAfter);
        QFETCH(QString, text);
        crm()->editOrgCrmMsg(newRecord("p1"));
        // A change or delete needs a record the service already knows, so the creation is
        // confirmed first. The second edit then gives mark 2 for a change or 3 for a delete.
        if (editType != 0) {
            answer("slot_onRecvOrgCrmMsgResult", { { "packid", "p1" }, { "iedittype", 0 }, { "editdate", "2017" } });
            QVariantMap change = newRecord("p1");
            change.insert("edittype", editType);
            crm()->editOrgCrmMsg(change);
            QCOMPARE(mark("p1"), editType + 1);
        }
        // Made after p1's edit, so p1 is the older of two unanswered edits. With a single edit
        // waiting, the test could not tell the oldest from the newest.
        crm()->editOrgCrmMsg(newRecord("p2"));
        QSignalSpy results(crm(), &OrgCrmRelatedController::recvOrgCrmMsgResult);
        QSignalSpy told(crm(), &OrgCrmRelatedController::editOrgCrmMsgRefused);
        refusal("slot_onRecvOrgCrmMsgResult");
        QCOMPARE(results.count(), 1);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first(), (QVariantList { "p1", text }));
        QCOMPARE(mark("p1"), markAfter);
        QVERIFY(!crm()->isRecordUploading("p1"));
        QVERIFY(crm()->isRecordUploading("p2"));
        // A nonzero mark left on p1 would make this pass send the refused edit again.
        crm()->uploadOrgCrmMsgsFromLocal();
        QVERIFY(!crm()->isRecordUploading("p1"));
        // Shows that the refusal took exactly one edit off the list: p2 is still matched by its
        // own answer, and p1 stays as the refusal left it.
        answer("slot_onRecvOrgCrmMsgResult", { { "packid", "p2" }, { "iedittype", 0 }, { "editdate", "2017" } });
        QCOMPARE(mark("p2"), 0);
        QCOMPARE(mark("p1"), markAfter);
    }

    // The delete keeps the row with mark 3 until the answer removes it with its related rows.
    void deleteWaitsForTheAnswer()
    {
        // The record and its reminder are both confirmed first, so the mark is 0 before the delete
        // and the 3 seen afterwards comes from the delete alone (edit type 2 plus one).
        crm()->editOrgCrmMsg(newRecord("p1", { true }));
        answer("slot_onRecvOrgCrmMsgResult", { { "packid", "p1" }, { "iedittype", 0 }, { "editdate", "2017" } });
        answer("slot_onRecvOrgCrmMsgWarnResult", { { "packid", "p1" } });
        crm()->editOrgCrmMsg(
            QVariantMap { { "crmuserid", "c1" }, { "edittype", 2 }, { "packid", "p1" }, { "iswarn", 0 } });
        QCOMPARE(mark("p1"), 3);
        // Until the service agrees, the record is still listed for its customer.
        QCOMPARE(crm()->getOrgCrmGeneralMsgList("c1").size(), 1);
        answer("slot_onRecvOrgCrmMsgResult", { { "packid", "p1" }, { "iedittype", 2 } });
        QVERIFY(crm()->getOrgCrmDetailMsgRecord("p1").toMap().isEmpty());
        QCOMPARE(FunctionTest::count("orgcrmmsgwarn"), 0);
    }

    // The six reminder choices become moments before the run time and come back as minutes; a
    // short list ticks only what it holds.
    void reminderOffsets_data()
    {
        // A flag's position picks the offset before the run time: 5, 10, 30, 60, 1440 and 4320
        // minutes. With a run time of 2099-01-20 10:00:00, position 4 gives 2099-01-19 10:00:00,
        // and position 1 gives 09:50:00 on the day itself.
        QTest::addColumn<QVariantList>("flags");
        QTest::addColumn<QStringList>("moments");
        QTest::addColumn<QStringList>("minutes");
        QTest::newRow("five minutes and a day")
            << QVariantList { true, false, false, false, true, false }
            << QStringList({ "2099-01-19 10:00:00", "2099-01-20 09:55:00" }) << QStringList({ "1440", "5" });
        QTest::newRow("every choice") << QVariantList { true, true, true, true, true, true }
                                      << QStringList(
                                             { "2099-01-17 10:00:00", "2099-01-19 10:00:00", "2099-01-20 09:00:00",
                                                 "2099-01-20 09:30:00", "2099-01-20 09:50:00", "2099-01-20 09:55:00" })
                                      << QStringList({ "4320", "1440", "60", "30", "10", "5" });
        QTest::newRow("short list") << QVariantList { false, true } << QStringList({ "2099-01-20 09:50:00" })
                                    << QStringList({ "10" });
        // Only the seventh flag is set, and it has no offset, so no reminder row is written
        // although the list is not empty.
        QTest::newRow("long list reads six")
            << QVariantList { false, false, false, false, false, false, true } << QStringList() << QStringList();
    }

    void reminderOffsets()
    {
        QFETCH(QVariantList, flags);
        QFETCH(QStringList, moments);
        QFETCH(QStringList, minutes);
        const QString packid = crm()->createNewPickId();
        crm()->editOrgCrmMsg(newRecord(packid, flags));
        // The fixed-width date format makes text order the same as time order, so the expected
        // moments are listed from earliest to latest.
        QCOMPARE(column("select warntime from orgcrmmsgwarn order by warntime"), moments);
        QStringList shown;
        for (const QVariant &value : crm()->getOrgCrmMsgWarnList(packid))
            shown << value.toString();
        // Both lists are sorted as text, because the order in which the controller returns the
        // minutes is not part of the check.
        shown.sort();
        QStringList expected = minutes;
        expected.sort();
        QCOMPARE(shown, expected);
    }

    // A comment is stored unconfirmed, listed once the answer names it, with equal dates.
    void commentConfirmation()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        // The comment itself carries no author name; the listed reviewname is found through this
        // employee row, whose ekid is that of the logged-in account.
        QVERIFY(query.exec("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) "
                           "values('10001', '1001', '1', 'me', 0, '10001', '王芳', '13800010001')"));
        QSignalSpy answered(crm(), &OrgCrmRelatedController::recvOrgCrmMsgReViewResult);
        crm()->editOrgCrmMsgReView(QVariantMap { { "reviewpackid", "r1" }, { "crmuserid", "c1" }, { "packid", "p1" },
            { "reviewcontent", "[赞]" }, { "edittype", 0 } });
        QVERIFY(crm()->getOrgCrmMsgReferList("p1").isEmpty());
        // The second entry names a comment that is not stored here. It must be passed over without
        // adding a row, which the final count of 1 confirms.
        answer("slot_onRecvOrgCrmMsgReViewResult",
            { { "packid", "p1" },
                { "data",
                    QJsonArray { QJsonObject { { "reviewpackid", "r1" }, { "createdate", "2017-01-05 12:00:00" } },
                        QJsonObject { { "reviewpackid", "someone-elses" }, { "createdate", "x" } } } } });
        QCOMPARE(answered.count(), 1);
        QCOMPARE(answered.first().first().toString(), QString("p1"));
        const QVariantList listed = crm()->getOrgCrmMsgReferList("p1");
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().toMap().value("reviewname").toString(), QString("王芳"));
        QCOMPARE(listed.first().toMap().value("editdate").toString(), QString("2017-01-05 12:00:00"));
        QCOMPARE(FunctionTest::count("orgcrmmsgreview"), 1);
    }

    // Chosen files: at most 30 MiB each, none already attached.
    void attachmentChoice()
    {
        // 30 * 1024 * 1024 = 31457280 bytes is the largest size accepted; one byte more is
        // refused.
        const QUrl atLimit = fileOf("limit.bin", QByteArray(31457280, 'a'));
        const QUrl tooLarge = fileOf("large.bin", QByteArray(31457281, 'a'));
        const QUrl known = fileOf("known.txt", "已有");
        const QUrl fresh = fileOf("fresh.txt", "新");
        QSignalSpy refused(crm(), &OrgCrmRelatedController::uploadEnClosureSizeOffNormalUpper);
        // The second argument holds the MD5 sums already attached, so "known.txt" is dropped by
        // content, not by name, and without a signal. The choice is not compared with itself:
        // "fresh.txt" given twice yields two entries. Only the oversized file raises the refusal
        // signal.
        const QVariantList entries
            = crm()->addOrgCrmEnClosureInfoList({ atLimit, tooLarge, known, fresh, fresh }, { md5Of("已有") });
        QStringList names;
        for (const QVariant &entry : entries)
            names << entry.toMap().value("enclosurename").toString();
        QCOMPARE(names, QStringList({ "limit.bin", "fresh.txt", "fresh.txt" }));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().toString(), QString("large.bin"));
        QCOMPARE(entries.at(1).toMap().value("enclosuresuffix").toString(), QString("txt"));
    }

    // A download whose file lies in the download folder with the right content needs no
    // transfer; a file of that name with other content is left alone.
    void downloadOfAFileAlreadyThere()
    {
        // The folder is stored as a file URL string, not as a plain path.
        SettingsController::getInstance()->setValue(
            QUrl::fromLocalFile(m_files.path()).toString(), "defaultdir", "filetranspath");
        auto *enclosures = FunctionTest::table<OrgCrmMsgEnClosureTableModel>("orgcrmmsgenclosure");
        // Both attachments start with load status 1, not on this computer. The files are written
        // only after that, so a status of 0 later on can come only from the download call.
        enclosures->updateOrgCrmMsgEnClosureInfo(
            QJsonArray { QJsonObject { { "packid", "p1" }, { "crmuserid", "c1" }, { "enclosuremd5", md5Of("报价") },
                             { "enclosurename", "报价.pdf" }, { "enclosurenode", "http://127.0.0.1:1/x" } },
                QJsonObject { { "packid", "p1" }, { "crmuserid", "c1" }, { "enclosuremd5", md5Of("远端") },
                    { "enclosurename", "other.pdf" }, { "enclosurenode", "http://127.0.0.1:1/y" } } },
            "c1", "p1");
        QCOMPARE(column("select enclosureloadstatus from orgcrmmsgenclosure"), QStringList({ "1", "1" }));
        fileOf("报价.pdf", "报价");
        fileOf("other.pdf", "别的内容");
        QSignalSpy refreshed(crm(), &OrgCrmRelatedController::refreshOrgCrmVisitingRecord);
        // For "报价.pdf" the content found matches the recorded MD5, so the row turns to 0 and the
        // view is refreshed at once. "other.pdf" has the right name but another MD5, so it stays
        // at 1 and causes no refresh, hence the count of one.
        for (const QVariant &entry : crm()->getOrgCrmMsgEnClosureListFrmLocal("p1"))
            crm()->downEnClosureFile("c1", "p1", entry);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(column("select enclosurename || '|' || enclosureloadstatus from orgcrmmsgenclosure order by "
                        "enclosurename"),
            QStringList({ "other.pdf|1", "报价.pdf|0" }));
        // The path is given out only for the attachment whose file is really here; a file that
        // merely shares the name is not offered for opening.
        QVERIFY(crm()->getOrgCrmEnClosureLocalFile("p1", md5Of("远端")).isEmpty());
        QCOMPARE(QFileInfo(crm()->getOrgCrmEnClosureLocalFile("p1", md5Of("报价"))).fileName(), QString("报价.pdf"));
        QFile other(QDir(m_files.path()).filePath("other.pdf"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("别的内容"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its .moc output has to be included at the
// end, after the class is complete.
EK_TEST_MAIN(TestOrgCrmVisitRecords)
#include "tst_orgcrmvisitrecords.moc"

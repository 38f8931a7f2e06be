/*
 * Checks four table models (visit records, reminders, comments and attachments) and the transfer
 * queue by feeding them replies built as JSON and comparing what is stored. A reply goes in either
 * through mergeOnTask, which runs the record merge and its nested lists on a task thread, or
 * straight into a model's update method. Results are read back through raw SQL and through the
 * models' own readers, so storing and reading are both tested. The tests share one database, one
 * login and one download folder, and init() resets all three before each of them.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ekasynctask.h"
#include "ekasynctaskmanager.h"
#include "ektest.h"
#include "ekutils.h"
#include "functiontest.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmmsgreviewtablemodel.h"
#include "orgcrmmsgwarntablemodel.h"
#include "orgcrmtransferqueue.h"
#include "settingscontroller.h"

#include "tablefixture.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>

#include <QTemporaryDir>
#include <QUrl>
#include <memory>

// The visit-record tables over a temporary database: the service's replies merged with their
// reminders, comments and attachments on a task thread, the readers, and the local rows the merges
// must leave alone.
class TestOrgCrmTables : public QObject
{
    Q_OBJECT

private:
    // The folder attachments are looked up in. Its path goes into the settings once, in
    // initTestCase, so init() may empty and recreate the folder but must keep the same path.
    QTemporaryDir m_downloads;

    static OrgCrmMsgRecordTableModel *records() { return FunctionTest::table<OrgCrmMsgRecordTableModel>("orgcrmmsg"); }
    static OrgCrmMsgWarnTableModel *warns() { return FunctionTest::table<OrgCrmMsgWarnTableModel>("orgcrmmsgwarn"); }
    static OrgCrmMsgReViewTableModel *reviews()
    {
        return FunctionTest::table<OrgCrmMsgReViewTableModel>("orgcrmmsgreview");
    }
    static OrgCrmMsgEnClosureTableModel *enclosures()
    {
        return FunctionTest::table<OrgCrmMsgEnClosureTableModel>("orgcrmmsgenclosure");
    }

    // A record as the service sends it, by default written by the logged-in account 10001 and not
    // deleted. The counts are fixed numbers, not derived from the lists withLists adds, and the
    // entry has no list keys at all until withLists is used.
    static QJsonObject record(const QString &packid, const QJsonValue &edittype = QJsonValue("0"), int ekid = 10001,
        const QString &msg = QStringLiteral("拜访"))
    {
        return { { "edittype", edittype }, { "orgid", 1001 }, { "ekid", ekid }, { "crmuserid", "c1" },
            { "packid", packid }, { "msg", msg }, { "createdate", "2017-01-05 10:00:00" },
            { "editdate", "2017-01-05 10:00:00" }, { "runtime", "2017-01-05 15:00:00" }, { "address", "上海" },
            { "longitude", "121.5" }, { "latitude", "31.2" }, { "asl", "4" }, { "iswarn", "1" }, { "warncount", 2 },
            { "enclosurecount", 1 }, { "reviewcount", 1 } };
    }

    // Takes the entry by value, so the caller's object stays unchanged. All three keys are written
    // even for empty lists; "present but empty" and "key missing" are different replies, and the
    // tests use both.
    static QJsonObject withLists(
        QJsonObject entry, const QJsonArray &warnList, const QJsonArray &reviewList, const QJsonArray &enclosureList)
    {
        entry.insert("datawarn", warnList);
        entry.insert("datareview", reviewList);
        entry.insert("dataenclosure", enclosureList);
        return entry;
    }

    // A reminder names no record: the merge has to file it under the packid of the record whose
    // list it came in.
    static QJsonObject warn(const QString &warntime) { return { { "ekid", 10001 }, { "warntime", warntime } }; }

    // The comment's author 10003 is the second employee seeded by init(), which is where the
    // expected "reviewname" comes from.
    static QJsonObject review(const QString &reviewpackid, const QJsonValue &edittype = QJsonValue("0"),
        const QString &msg = QStringLiteral("好"))
    {
        return { { "edittype", edittype }, { "packid", "p1" }, { "reviewpackid", reviewpackid }, { "crmuserid", "c1" },
            { "createdate", "2017-01-05 11:00:00" }, { "editdate", "2017-01-05 11:00:00" }, { "reviewekid", 10003 },
            { "msg", msg } };
    }

    // The MD5 is what identifies an attachment within its record in these tests; it need not match
    // any real content unless a test also puts a file on disk.
    static QJsonObject enclosure(const QString &md5, const QString &name, const QJsonValue &edittype = QJsonValue("0"),
        const QString &node = QStringLiteral("http://127.0.0.1:1/files/x"))
    {
        return { { "edittype", edittype }, { "packid", "p1" }, { "crmuserid", "c1" }, { "enclosuremd5", md5 },
            { "createdate", "2017-01-05 11:00:00" }, { "enclosureid", "7" }, { "enclosurename", name },
            { "enclosuretype", 1 }, { "ekid", 10002 }, { "enclosurenode", node } };
    }

    // Wraps the entries under "data", the shape updateOrgCrmMsg expects.
    static QVariant reply(const QJsonArray &data) { return QVariant(QJsonObject { { "data", data } }); }

    // Runs the visit-record merge by name on a task thread, as the controller does, and waits for
    // it to end.
    static void mergeOnTask(const QJsonArray &data)
    {
        // The method is given as text, so renaming updateOrgCrmMsg shows up here at run time and
        // not when compiling.
        EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(
            records(), QStringLiteral("updateOrgCrmMsg"), true, Q_ARG(QVariant, *new QVariant(reply(data))));
        // QVERIFY returns from this helper alone: a failed run marks the test as failed, but the
        // calling test still goes on to its own checks.
        QVERIFY(TableFixture::runToEnd(task));
    }

    static QStringList column(const QString &sql) { return TableFixture::column(sql); }

    // Writes the row by SQL instead of through the model, so that a test can choose any
    // createtype. The orgid and loginekid match the login made in init(); otherwise the readers
    // would not find the row.
    static void insertLocalRecord(const QString &packid, int createtype, const QString &msg)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare(
            "insert into orgcrmmsg(orgid, loginekid, ekid, crmuserid, packid, msgcontent, runtime, createdate, "
            "createtype) values('1001', '10001', '10001', 'c1', ?, ?, '2017-01-05 15:00:00', "
            "'2017-01-05 09:00:00', ?)");
        query.addBindValue(packid);
        query.addBindValue(msg);
        query.addBindValue(createtype);
        QVERIFY(query.exec());
    }

    // Puts a file directly into the download folder and returns the MD5 of its content as
    // lower-case hex, or an empty string if the file cannot be opened.
    QString writeDownload(const QString &name, const QByteArray &content)
    {
        QFile file(m_downloads.path() + '/' + name);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(content);
        return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_downloads.isValid());
        // The setting holds a file URL, while downloadPath gives back a plain path; the comparison
        // below fixes that conversion before any attachment test relies on it.
        SettingsController::getInstance()->setValue(
            QUrl::fromLocalFile(m_downloads.path()).toString(), "defaultdir", "filetranspath");
        QCOMPARE(OrgCrmMsgEnClosureTableModel::downloadPath("a.txt", "m"), QDir(m_downloads.path()).filePath("a.txt"));
    }

    void init()
    {
        FunctionTest::clearTables({ "orgcrmmsg", "orgcrmmsgwarn", "orgcrmmsgreview", "orgcrmmsgenclosure", "emp" });
        QSqlQuery query(CDatabase::getInstance()->connection());
        // The replies carry no names, so the readers can get them from these rows alone: 10001
        // becomes "ekidname" of a record and 10003 "reviewname" of a comment.
        QVERIFY(query.exec("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) values "
                           "('10001', '1001', '1', 'me', 0, '10001', '王芳', '13800010001'), "
                           "('10001', '1001', '1', 'lina', 0, '10003', '李娜', '13800010003')"));
        FunctionTest::logInAs(10001, "1001");
        // removeRecursively deletes the folder itself along with its files, so it has to be made
        // again before a test can write into it.
        QDir(m_downloads.path()).removeRecursively();
        QDir().mkpath(m_downloads.path());
    }

    // The record merge and its nested merges on a task thread: every row is committed once the
    // task has ended, and the GUI thread's readers see them.
    void mergeWritesRecordAndItsLists()
    {
        mergeOnTask({ withLists(record("p1"), { warn("2017-01-05 14:55:00"), warn("2017-01-05 14:00:00") },
                          { review("r1") }, { enclosure("aa11", "报价.pdf") }),
            withLists(record("p2"), {}, {}, {}) });

        QCOMPARE(column("select packid from orgcrmmsg order by packid"), QStringList({ "p1", "p2" }));
        const QVariantMap p1 = records()->getMsgInfoByPackId("p1");
        // QVariantMap returns its keys sorted, hence the alphabetical list. It is compared in
        // full, so adding or dropping a field in the reader means changing this list too.
        QCOMPARE(p1.keys(),
            QStringList({ "address", "createdate", "crmuserid", "ekid", "ekidname", "enclosurecount", "msgcontent",
                "packid", "runtime", "warncount" }));
        QCOMPARE(p1.value("ekidname").toString(), QString("王芳"));
        QCOMPARE(p1.value("warncount").toInt(), 2);
        // Rows written by a merge get createtype 0, meaning nothing is left to send; that is why
        // the upload list at the end of this test is empty.
        QCOMPARE(column("select createtype from orgcrmmsg"), QStringList({ "0", "0" }));
        QCOMPARE(warns()->getOrgCrmMsgWarnList("p1").size(), 2);
        const QVariantList comments = reviews()->getOrgCrmMsgReferList("p1");
        QCOMPARE(comments.size(), 1);
        QCOMPARE(comments.first().toMap().value("reviewname").toString(), QString("李娜"));
        QCOMPARE(enclosures()->getOrgCrmEnClosureMd5ListByPackId("p1"), QStringList({ "aa11" }));
        QVERIFY(records()->getMsgInfoByPackId("nothing").isEmpty());
        QVERIFY(records()->uploadOrgCrmMsgFormLocal().isEmpty());
    }

    // "edittype" deletes only as the text "2"; the other lists of a deleted record stay.
    void recordEditType_data()
    {
        QTest::addColumn<QJsonValue>("edittype");
        QTest::addColumn<int>("ekid");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("text 2 deletes") << QJsonValue("2") << 10001 << QStringList();
        QTest::newRow("number 2 stores") << QJsonValue(2) << 10001 << QStringList({ "p1|新" });
        QTest::newRow("text 1 stores") << QJsonValue("1") << 10001 << QStringList({ "p1|新" });
        QTest::newRow("missing stores") << QJsonValue() << 10001 << QStringList({ "p1|新" });
        // The stored row belongs to 10001, so a delete naming 10009 does not match it: the row is
        // neither removed nor given the new text.
        QTest::newRow("other author's delete keeps") << QJsonValue("2") << 10009 << QStringList({ "p1|拜访" });
    }

    void recordEditType()
    {
        QFETCH(QJsonValue, edittype);
        QFETCH(int, ekid);
        QFETCH(QStringList, after);
        mergeOnTask({ withLists(record("p1"), { warn("2017-01-05 14:00:00") }, { review("r1") }, {}) });
        QJsonObject second = record("p1", edittype, ekid, "新");
        // QJsonValue() is null, not absent. Removing the key makes this row test an entry without
        // "edittype" instead of one with a null value.
        if (edittype.isNull())
            second.remove("edittype");
        // This reply has no list keys, so the one comment counted below must be left over from the
        // first merge, even where the record itself was deleted.
        mergeOnTask({ second });
        QCOMPARE(column("select packid || '|' || msgcontent from orgcrmmsg"), after);
        QCOMPARE(FunctionTest::count("orgcrmmsgreview"), 1);
    }

    // A fetch does not overwrite or delete a record with an unsent local change, nor its reminders
    // and attachments; comments still arrive. A settled row is replaced.
    void fetchKeepsUnsentRecord_data()
    {
        QTest::addColumn<int>("createtype");
        QTest::addColumn<QJsonValue>("edittype");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("warnRows");
        // 0x112 is 274 in decimal, which is how the column reads back. The last value is the
        // number of reminders afterwards: 0 here, because the reply's reminder is dropped together
        // with its record.
        QTest::newRow("unsent edit kept") << 0x112 << QJsonValue("1") << "本地|274" << 0;
        QTest::newRow("unsent new kept") << 1 << QJsonValue("1") << "本地|1" << 0;
        QTest::newRow("unsent kept through delete") << 2 << QJsonValue("2") << "本地|2" << 0;
        QTest::newRow("settled replaced") << 0 << QJsonValue("1") << "服务|0" << 1;
        // A negative createtype does not count as an unsent change, so the row is replaced just
        // like one with 0 and ends up with 0.
        QTest::newRow("unstamped replaced") << -1 << QJsonValue("1") << "服务|0" << 1;
    }

    void fetchKeepsUnsentRecord()
    {
        QFETCH(int, createtype);
        QFETCH(QJsonValue, edittype);
        QFETCH(QString, after);
        QFETCH(int, warnRows);
        insertLocalRecord("p1", createtype, "本地");
        mergeOnTask({ withLists(
            record("p1", edittype, 10001, "服务"), { warn("2017-01-05 14:00:00") }, { review("r1") }, {}) });
        QCOMPARE(column("select msgcontent || '|' || createtype from orgcrmmsg"), QStringList({ after }));
        QCOMPARE(FunctionTest::count("orgcrmmsgwarn"), warnRows);
        QCOMPARE(FunctionTest::count("orgcrmmsgreview"), 1);
        // Rows with a createtype above 0 are still to be uploaded: 1, 2 and 274 each give one
        // entry. For 0 and -1 the merge has replaced the row, which leaves none.
        QCOMPARE(records()->uploadOrgCrmMsgFormLocal().size(), createtype > 0 ? 1 : 0);
    }

    // Unconfirmed local reminders survive the merge, even at a moment the service lists too, and
    // the refusal of the duplicate does not lose the other rows of the reply.
    void reminderMergeKeepsLocal()
    {
        // A settled record the reply does not mention; it must still be there afterwards, as a
        // fetch removes no record just because it is absent from the reply.
        insertLocalRecord("p0", 0, "其他");
        // These reminders are stored before record p1 exists, and they carry createtype -1 until
        // confirmWarns is called.
        QVERIFY(warns()->insertLocalWarns("c1", "p1", { "2017-01-05 14:00:00", "2017-01-05 12:00:00" }));
        mergeOnTask(
            { withLists(record("p1"),
                  { warn("2017-01-05 14:00:00"), warn("2017-01-05 14:55:00"), warn("2017-01-05 14:55:00") }, {}, {}),
                record("p2") });
        // The service's 14:00 gives way to the local one, which keeps -1. Its 14:55 was sent twice
        // and is stored once with 0, and 12:00 was only ever local, so three rows remain.
        QCOMPARE(column("select warntime || '|' || createtype from orgcrmmsgwarn order by warntime"),
            QStringList({ "2017-01-05 12:00:00|-1", "2017-01-05 14:00:00|-1", "2017-01-05 14:55:00|0" }));
        QCOMPARE(column("select packid from orgcrmmsg order by packid"), QStringList({ "p0", "p1", "p2" }));

        // An empty list clears what the service had sent before: 14:55 goes, and the two local
        // reminders bring the count from three down to two.
        mergeOnTask({ withLists(record("p1"), {}, {}, {}) });
        QCOMPARE(FunctionTest::count("orgcrmmsgwarn"), 2);
        // Confirming comes before reading the upload list: both local reminders are then offered
        // with edittype 0. The list is matched on crmuserid as well as packid, so "c2" gets
        // nothing.
        QVERIFY(warns()->confirmWarns("c1", "p1"));
        const QVariantList upload = warns()->getUpLoadOrgCrmMsgWarn("c1", "p1");
        QCOMPARE(upload.size(), 2);
        QCOMPARE(upload.first().toMap().value("edittype").toInt(), 0);
        QVERIFY(warns()->getUpLoadOrgCrmMsgWarn("c2", "p1").isEmpty());
        QVERIFY(warns()->deleteMultiRowByPackId("p1"));
        QCOMPARE(FunctionTest::count("orgcrmmsgwarn"), 0);
    }

    // Comments: only the text "2" deletes; a repeat replaces; local ones wait for confirmation.
    void commentMerge()
    {
        // Entries are applied in order, so the second r1 overwrites the first and its text is the
        // one that stays.
        reviews()->updateOrgCrmReViewMsg(QJsonArray { review("r1"), review("r2"), review("r1", "0", "改") });
        QCOMPARE(column("select reviewpackid || '|' || msgcontent from orgcrmmsgreview order by reviewpackid"),
            QStringList({ "r1|改", "r2|好" }));
        // The number 2 is not a delete, so r1 is simply stored again, while the text "2" removes
        // r2.
        reviews()->updateOrgCrmReViewMsg(QJsonArray { review("r1", QJsonValue(2)), review("r2", "2") });
        QCOMPARE(column("select reviewpackid from orgcrmmsgreview"), QStringList({ "r1" }));

        QVERIFY(reviews()->insertOneRow({ { OrgCrmMsgReViewTableModel::OrgIdRole, "1001" },
            { OrgCrmMsgReViewTableModel::LoginEkidRole, "10001" }, { OrgCrmMsgReViewTableModel::PackIdRole, "p1" },
            { OrgCrmMsgReViewTableModel::CrmUserIdRole, "c1" }, { OrgCrmMsgReViewTableModel::ReviewPackIdRole, "r9" },
            { OrgCrmMsgReViewTableModel::ReviewEkidRole, "10077" },
            { OrgCrmMsgReViewTableModel::CreateTypeRole, -1 } }));
        // Two comments are stored, but r9 with createtype -1 is held back from the list. Once the
        // service sends r9 itself, further down, both are listed.
        QCOMPARE(reviews()->getOrgCrmMsgReferList("p1").size(), 1);
        QCOMPARE(reviews()->getOrgCrmMsgReViewCreateType("r9"), -1);
        QCOMPARE(reviews()->getOrgCrmMsgReViewCreateType("r1"), 0);
        // An unknown id also gives 0, the same answer as for a settled comment, so 0 does not
        // prove that the comment exists.
        QCOMPARE(reviews()->getOrgCrmMsgReViewCreateType("none"), 0);
        reviews()->updateOrgCrmReViewMsg(QJsonArray { review("r9") });
        QVariantList listed = reviews()->getOrgCrmMsgReferList("p1");
        QCOMPARE(listed.size(), 2);
        QVERIFY(reviews()->deleteMultiRowByUserId("c1"));
        QCOMPARE(FunctionTest::count("orgcrmmsgreview"), 0);
    }

    // A name from the service is one bare name inside the download folder, and a file there is
    // the attachment only when its content has the attachment's MD5.
    void attachmentNamesAndFiles_data()
    {
        // In order: the name as sent, the name expected in the table, the file to create (empty
        // for none), whether that file has the right content, and the expected status, where 0
        // means downloaded and 1 means not. "<md5>" stands for the real hash, filled in by the
        // test.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<bool>("rightContent");
        QTest::addColumn<int>("loadstatus");
        QTest::newRow("downloaded") << "报价.pdf"
                                    << "报价.pdf"
                                    << "报价.pdf" << true << 0;
        QTest::newRow("not downloaded") << "报价.pdf"
                                        << "报价.pdf"
                                        << "" << true << 1;
        QTest::newRow("same name, other content") << "报价.pdf"
                                                  << "报价.pdf"
                                                  << "报价.pdf" << false << 1;
        // The folders are cut off, leaving ".bashrc", and then the leading dot goes, leaving
        // "bashrc". The file is looked for under that shortened name too.
        QTest::newRow("climbing out to a hidden name") << "../../.bashrc"
                                                       << "bashrc"
                                                       << "bashrc" << true << 0;
        // Backslashes separate folders as well, whatever system the client runs on, so only
        // "b.txt" is left.
        QTest::newRow("windows folders") << "C:\\a\\b.txt"
                                         << "b.txt"
                                         << "b.txt" << true << 0;
        // Nothing usable remains of "..", so the MD5 takes the place of the name.
        QTest::newRow("parent only") << ".."
                                     << "<md5>"
                                     << "" << true << 1;
        QTest::newRow("folder only, downloaded under its MD5") << "dir/"
                                                               << "<md5>"
                                                               << "<md5>" << true << 0;
        // Qt reads a path that starts with ":" as a built-in resource. The name is kept as it is,
        // but the lookup must still end at a file in the download folder.
        QTest::newRow("resource name") << ":x"
                                       << ":x"
                                       << ":x" << true << 0;
    }

    void attachmentNamesAndFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, onDisk);
        QFETCH(bool, rightContent);
        QFETCH(int, loadstatus);
        const QByteArray content("报价单内容");
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
        stored.replace("<md5>", md5);
        onDisk.replace("<md5>", md5);
        if (!onDisk.isEmpty())
            writeDownload(onDisk, rightContent ? content : QByteArray("别的"));
        enclosures()->updateOrgCrmMsgEnClosureInfo(QJsonArray { enclosure(md5, name) }, "c1", "p1");

        const QVariantList listed = enclosures()->getOrgCrmMsgEnClosureListFrmLocal("p1");
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().toMap().value("enclosurename").toString(), stored);
        QCOMPARE(listed.first().toMap().value("enclosureloadstatus").toInt(), loadstatus);
        // The path has to agree with the status: it is empty exactly when the attachment is not
        // downloaded.
        const QString local = enclosures()->localFileOf("p1", md5);
        QCOMPARE(local.isEmpty(), loadstatus != 0);
        // The file's parent must be the download folder itself, so a name that led into a
        // subfolder or out of the folder would fail here.
        if (!local.isEmpty())
            QCOMPARE(QFileInfo(local).absolutePath(), QFileInfo(m_downloads.path()).absoluteFilePath());
    }

    // The service's node names a file on the computer that attached it: whatever lies at that path
    // here is not the attachment, and not a file this client may open or send.
    void attachmentNodeIsNotALocalFile_data()
    {
        QTest::addColumn<QString>("atThatPath");
        QTest::newRow("absent here") << QString();
        QTest::newRow("present with other content") << "私人文件";
        // Even a file whose MD5 matches is not accepted at that path, so the right content alone
        // is not enough.
        QTest::newRow("present with the same content") << "内容";
    }

    void attachmentNodeIsNotALocalFile()
    {
        QFETCH(QString, atThatPath);
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash("内容", QCryptographicHash::Md5).toHex());
        // The file lies one level below the download folder, so the place where "x.bin" would
        // normally be looked for stays empty in all three cases.
        const QString path = QDir(m_downloads.path()).filePath("elsewhere/x.bin");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // The "absent here" row passes a null string, which means that no file is created at all.
        if (!atThatPath.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(atThatPath.toUtf8());
        }
        const QString node = QUrl::fromLocalFile(path).toString();
        enclosures()->updateOrgCrmMsgEnClosureInfo(QJsonArray { enclosure(md5, "x.bin", "0", node) }, "c1", "p1");
        // In SQL, joining a null to a text makes the whole result null, so coalesce is needed for
        // an unset localfile to read as empty. The node is stored as sent, with status 1.
        QCOMPARE(column("select enclosurepath || '|' || enclosureloadstatus || '|' || coalesce(localfile, '') from "
                        "orgcrmmsgenclosure"),
            QStringList({ node + "|1|" }));
        QVERIFY(enclosures()->localFileOf("p1", md5).isEmpty());
        QVERIFY(enclosures()->localFileOf("c1", "p1", md5).isEmpty());
    }

    // The merge files an attachment under the record it came with, whatever the entry says: a
    // record's list cannot reach another record's attachments.
    void attachmentsBelongToTheMergedRecord()
    {
        const QString waiting = QDir(m_downloads.path()).filePath("waiting.txt");
        QFile file(waiting);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("待上传");
        // Closing writes out the buffered text; without it the MD5 taken next could be that of an
        // empty file.
        file.close();
        const QString md5 = EKSDK_NAMESPACE::EkUtils::getFileMd5(waiting);
        QVERIFY(enclosures()->insertLocalEnclosure("c9", "p9", md5, "waiting.txt", waiting));
        // Both entries name c9 and p9, the owner of the waiting file, but are merged under other
        // records: one tries to replace its attachment, the other to delete it.
        QJsonObject foreign = enclosure(md5, "x.bin", "0", "http://127.0.0.1:1/x");
        foreign.insert("packid", "p9");
        foreign.insert("crmuserid", "c9");
        QJsonObject removal = enclosure(md5, "x.bin", "2");
        removal.insert("packid", "p9");
        removal.insert("crmuserid", "c9");
        enclosures()->updateOrgCrmMsgEnClosureInfo(QJsonArray { foreign }, "c1", "p1");
        enclosures()->updateOrgCrmMsgEnClosureInfo(QJsonArray { removal }, "c2", "p2");
        // The first entry became a new row of c1 and p1, the delete found nothing under c2 and p2,
        // and the waiting row still has its local createtype of -1.
        QCOMPARE(column("select crmuserid || '|' || packid || '|' || enclosureloadstatus || '|' || createtype from "
                        "orgcrmmsgenclosure order by packid"),
            QStringList({ "c1|p1|1|0", "c9|p9|1|-1" }));
        QCOMPARE(enclosures()->localFileOf("c9", "p9", md5), waiting);
    }

    // The upload list keeps the order the files were attached in, lists nothing without an MD5,
    // and a delete from the service removes a file still waiting for upload.
    void attachmentLists()
    {
        // The MD5s go in as m2, m1, m3, so sorting by MD5 or by name would give a different order
        // from the expected one. The attachment without an MD5 is accepted by the call but appears
        // in neither list.
        QVERIFY(enclosures()->insertLocalEnclosure("c1", "p1", "m2", "b.txt", "/tmp/b.txt"));
        QVERIFY(enclosures()->insertLocalEnclosure("c1", "p1", "m1", "a.b.txt", "/tmp/a.b.txt"));
        QVERIFY(enclosures()->insertLocalEnclosure("c1", "p1", "", "empty", "/tmp/empty"));
        QVERIFY(enclosures()->insertLocalEnclosure("c1", "p1", "m3", "noext", "/tmp/noext"));
        QStringList order;
        for (const QVariant &entry : enclosures()->getUpLoadOrgCrmMsgEnClosureList("c1", "p1", 1))
            order << entry.toMap().value("enclosuremd5").toString();
        QCOMPARE(order, QStringList({ "m2", "m1", "m3" }));
        QStringList suffixes;
        for (const QVariant &entry : enclosures()->getOrgCrmMsgEnClosureListFrmLocal("p1"))
            suffixes << entry.toMap().value("enclosuresuffix").toString();
        QCOMPARE(suffixes, QStringList({ "txt", "txt", "" }));

        QVERIFY(enclosures()->updateLoadStatus("c1", "p1", "m2", 0));
        // Updating an attachment that does not exist also returns true, so the result does not
        // tell whether a row was changed.
        QVERIFY(enclosures()->updateLoadStatus("c1", "p1", "not-there", 0));
        // The last argument selects by load status: m2 alone was set to 0, while m1 and m3 still
        // have 1.
        QCOMPARE(enclosures()->getUpLoadOrgCrmMsgEnClosureList("c1", "p1", 0).size(), 1);
        enclosures()->updateOrgCrmMsgEnClosureInfo(QJsonArray { enclosure("m1", "a.b.txt", "2") }, "c1", "p1");
        QCOMPARE(enclosures()->getOrgCrmEnClosureMd5ListByPackId("p1"), QStringList({ "m2", "m3" }));
        QVERIFY(enclosures()->deleteMultiRowByUserId("c1"));
        QCOMPARE(FunctionTest::count("orgcrmmsgenclosure"), 0);
    }

    // The record readers: newest visit first with empty run times last, the day windows of the
    // work board, and nothing of another account or organisation.
    void recordReaders()
    {
        // The time is read once, so all the rows and the dates asked for below refer to the same
        // day.
        const QDateTime now = QDateTime::currentDateTime();
        const QString today = now.toString("yyyyMMdd");
        auto at = [](const QDateTime &time) { return time.toString("yyyy-MM-dd hh:mm:ss"); };
        // Created one second before today begins and run yesterday at noon, so it must stay out of
        // today's results.
        QJsonObject past = record("past");
        past.insert("runtime", at(QDateTime(now.date().addDays(-1), QTime(12, 0))));
        past.insert("createdate", at(QDateTime(now.date().addDays(-1), QTime(23, 59, 59))));
        // Takes both edges of today: created at its first second and run at its last.
        QJsonObject soon = record("soon");
        soon.insert("runtime", at(QDateTime(now.date(), QTime(23, 59, 59))));
        soon.insert("createdate", at(QDateTime(now.date(), QTime(0, 0))));
        // Midnight already belongs to the next day, so this row tests the upper end of today's
        // window.
        QJsonObject tomorrow = record("tomorrow");
        tomorrow.insert("runtime", at(QDateTime(now.date().addDays(1), QTime(0, 0))));
        tomorrow.insert("createdate", at(QDateTime(now.date().addDays(1), QTime(0, 0))));
        // Both times fall within today, but the author is 10003: the list by crmuserid shows this
        // record, and the day readers leave it out.
        QJsonObject colleague = record("colleague", "0", 10003);
        colleague.insert("runtime", at(QDateTime(now.date(), QTime(23, 0))));
        colleague.insert("createdate", at(QDateTime(now.date(), QTime(12, 0))));
        QJsonObject noTime = record("notime");
        noTime.insert("runtime", "");
        records()->updateOrgCrmMsg(reply({ past, soon, tomorrow, colleague, noTime }));
        // The same account in another organisation must see none of these rows. Logging back in to
        // 1001 is needed before the remaining checks.
        FunctionTest::logInAs(10001, "1002");
        QVERIFY(records()->getMsgInfoByCrmUserId("c1").isEmpty());
        FunctionTest::logInAs(10001, "1001");

        QStringList order;
        for (const QVariant &entry : records()->getMsgInfoByCrmUserId("c1"))
            order << entry.toMap().value("packid").toString();
        QCOMPARE(order, QStringList({ "tomorrow", "soon", "colleague", "past", "notime" }));

        // Sorts the ids, so the checks on the day readers do not depend on the order of their
        // results.
        auto packids = [](const QVariantList &list) {
            QStringList found;
            for (const QVariant &entry : list)
                found << entry.toMap().value("packid").toString();
            found.sort();
            return found;
        };
        QCOMPARE(packids(records()->getOrgCrmMsgByDate(today)), QStringList({ "soon" }));
        QCOMPARE(packids(records()->getUnhandledOrgCrmMsgByDate(today)), QStringList({ "soon" }));
        QCOMPARE(packids(records()->getUnhandledOrgCrmMsgByDate(now.date().addDays(1).toString("yyyyMMdd"))),
            QStringList({ "tomorrow" }));
        // The visit of yesterday noon has already taken place, so it no longer counts as
        // unhandled.
        QVERIFY(records()->getUnhandledOrgCrmMsgByDate(now.date().addDays(-1).toString("yyyyMMdd")).isEmpty());
        // The readers take dates as yyyyMMdd. The dashed form finds nothing, although "notime" was
        // created on that very day.
        QVERIFY(records()->getOrgCrmMsgByDate("2017-01-05").isEmpty());
        QCOMPARE(records()->getOrgCrmMsgExecuteTime("soon"), at(QDateTime(now.date(), QTime(23, 59, 59))));
        QVERIFY(records()->deleteOneRowByPackId("soon"));
        // Deletes by crmuserid whoever the author is, so the colleague's record goes too.
        QVERIFY(records()->deleteOneRowByUserId("c1"));
        QCOMPARE(FunctionTest::count("orgcrmmsg"), 0);
    }

    // Values with quotes are bound, never pasted into the statements.
    void quotesAreValues()
    {
        // Pasted between quotes, this would turn a condition into one that is true for each row.
        // Bound as a value it matches nothing: the deletes succeed without removing the one
        // record.
        const QString hostile = QStringLiteral("x' or '1'='1");
        insertLocalRecord("p1", 1, "本地");
        QVERIFY(records()->getMsgInfoByPackId(hostile).isEmpty());
        QVERIFY(records()->deleteOneRowByUserId(hostile));
        QVERIFY(enclosures()->deleteMultiRowByPackId(hostile));
        QCOMPARE(FunctionTest::count("orgcrmmsg"), 1);
        const QVariantList upload = records()->uploadOrgCrmMsgFormLocal();
        QCOMPARE(upload.size(), 1);
        QCOMPARE(upload.first().toMap().value("msg").toString(), QString("本地"));
        QCOMPARE(upload.first().toMap().value("createtype").toInt(), 1);
    }

    // The transfer line of one direction: one slot, records served by the smallest id as text,
    // first in first out within a record, slots never above the start.
    void transferQueueOrder_data()
    {
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QStringList>("served");
        QTest::newRow("one record in order") << QStringList({ "7:a", "7:b", "7:c" }) << QStringList({ "a", "b", "c" });
        // Compared as text, "100" comes before "20", so y is served first; x and z share a record
        // and keep their order of arrival.
        QTest::newRow("text order, not arrival")
            << QStringList({ "20:x", "100:y", "20:z" }) << QStringList({ "y", "x", "z" });
        QTest::newRow("braced ids") << QStringList({ "{B}:2", "{A}:1" }) << QStringList({ "1", "2" });
        QTest::newRow("nothing waits") << QStringList() << QStringList();
    }

    void transferQueueOrder()
    {
        QFETCH(QStringList, queued);
        QFETCH(QStringList, served);
        OrgCrmTransferQueue queue;
        QVERIFY(queue.takeSlot());
        QVERIFY(!queue.takeSlot());
        // Splits at the first colon: "7:a" queues an item named "a" for record 7.
        for (const QString &item : queued)
            queue.enqueue(item.section(':', 0, 0), { { "name", item.section(':', 1) } });
        QStringList order;
        QVariantMap next;
        // takeNext returns false once nothing waits, which ends the loop. It hands out items while
        // the one slot is still taken, so taking a slot is a separate step.
        while (queue.takeNext(&next))
            order << next.value("name").toString();
        QCOMPARE(order, served);
        QVERIFY(queue.isEmpty());
        // One slot was taken but two are given back; the count has to stop at 1, or two transfers
        // could later run at once.
        queue.giveSlot();
        queue.giveSlot();
        QCOMPARE(queue.freeSlots(), 1);
    }

    void modelsStayConsistent()
    {
        // Puts one row into each of the four tables, so that the same row count fits each model
        // below.
        records()->updateOrgCrmMsg(reply({ withLists(
            record("p1"), { warn("2017-01-05 14:00:00") }, { review("r1") }, { enclosure("aa", "a.txt") }) }));
        // The casts give the list one common element type, which the braces need in order to hold
        // four different model classes.
        for (CSqlTableModel *model : { static_cast<CSqlTableModel *>(records()), static_cast<CSqlTableModel *>(warns()),
                 static_cast<CSqlTableModel *>(reviews()), static_cast<CSqlTableModel *>(enclosures()) }) {
            // The tester is attached before selectAll, so it also watches the signals sent while
            // the model reloads, and it reports a broken model rule as a test failure.
            QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QVERIFY(model->selectAll());
            QCOMPARE(model->rowCount(), 1);
        }
    }
};

EK_TEST_GUILESS_MAIN(TestOrgCrmTables)
#include "tst_orgcrmtables.moc"

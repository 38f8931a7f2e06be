/*
 * Runs attachment transfers end to end between two programs and a file server started by the
 * harness. This process picks and uploads files, then saves a diary that names them; a second
 * process is told over invoke() to fetch that diary and download from it, and the files on disk
 * are compared by MD5. The first case leaves the diary id and the MD5s in members that the
 * download case needs, so the two must run in that order. Transfers and answers arrive later than
 * the calls that cause them, so the cases poll or wait with a time limit.
 */
#include "diarycontroller.h"
#include "testscene.h"
#include "ekutils.h"
#include "ektestgui.h"
#include "filelistmodel.h"
#include "harness.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "sdkdatamanager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Used both to seed the server and to log in the two users, so the three places have to agree.
const QString kPassword = QStringLiteral("diary-files");
// Thirty seconds for each single wait, not for a whole case.
const int kWaitMs = 30000;

// A file of that size with bytes of the seed; its URL.
QUrl writeFile(const QString &path, qint64 size, char seed)
{
    // A file that could not be written gives an empty URL.
    return EkTest::writeSeededFile(path, size, seed) ? QUrl::fromLocalFile(path) : QUrl();
}

DiaryController *diaries()
{
    return DiaryController::getInstance();
}

FileListModel *transfers()
{
    return static_cast<FileListModel *>(diaries()->getFileListModel());
}

QVariant field(int row, int role)
{
    return transfers()->index(row).data(role);
}

// The text endings cover both outcomes, for example "上传成功" and "上传失败", while "传输队列中..." matches
// neither. An empty list counts as ended, so files must be sent before this is polled.
bool allEnded()
{
    for (int row = 0; row < transfers()->rowCount(); ++row) {
        const QString speed = field(row, FileListModel::SpeedRole).toString();
        if (!speed.endsWith(QStringLiteral("成功")) && !speed.endsWith(QStringLiteral("失败")))
            return false;
    }
    return true;
}

} // namespace

// Diary attachments against the stand-in's file server: 张伟 (the program, in this process)
// uploads them two at a time under their MD5s and saves the diary; 王芳 (ekvo-programpeer) reads
// it and downloads them, a hostile name staying inside her download folder.
class TestDiaryAttachmentService : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    // Obtained from the harness's peer setup and not deleted here.
    PeerProcess *m_wang = nullptr;
    QTemporaryDir m_files;
    // Set by twoUploadsAtATime together with m_md5s, and read by colleagueDownloads.
    QString m_diaryId;
    QStringList m_md5s;

    // Picks and uploads files (size bytes each); the attachment maps.
    QVariantList upload(const QString &prefix, int count, qint64 size)
    {
        QList<QUrl> urls;
        // Each file gets its own letter: "up" with a count of 3 makes up0.dat from 'a', up1.dat
        // from 'b' and up2.dat from 'c'. The sizes are equal, so only the letters keep the MD5s
        // apart.
        for (int i = 0; i < count; ++i)
            urls << writeFile(m_files.filePath(QString("%1%2.dat").arg(prefix).arg(i)), size, char('a' + i));
        const QVariantList maps = diaries()->addDiaryEnClosureInfoList(urls, {});
        // Sent in the order picked. The cases rely on this: after init, row i of the transfer list
        // belongs to map i.
        for (const QVariant &map : maps)
            diaries()->sendEnClosureFile(map);
        return maps;
    }

    QVariantList wangsAttachments()
    {
        // A result that is not an array becomes an empty list, so this can be polled before the
        // diary has arrived.
        return m_wang->invoke("DiaryController.getOneDiaryEnClosure", { m_diaryId }).result.toArray().toVariantList();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // The server has to run first, since both the peer and the login below need it.
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        m_wang = ProgramSteps::addProgramPeer(m_harness, EKVO_PROGRAMPEER, "wangfang", kPassword, kWaitMs, 1.0);
        QVERIFY(m_wang);
        const QVariantMap login = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword, "1001", kWaitMs);
        // The default of -1 matters: a reply without a result would otherwise read as 0, which
        // means success.
        QCOMPARE(login.value("result", -1).toInt(), 0);
    }

    void cleanupTestCase()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // Only the list is emptied. Files on the server and saved diaries remain from one case to the
    // next.
    void init() { diaries()->clearFileListModel(); }

    // Two uploads start, the third waits; each lands under its MD5, and the diary saved with
    // them (one named by a hostile author) is answered.
    void twoUploadsAtATime()
    {
        QVariantList maps = upload("up", 3, 300 * 1024);
        QCOMPARE(maps.size(), 3);
        QCOMPARE(transfers()->rowCount(), 3);
        // Read straight after the sends and before any wait, so the first two rows must already
        // hold a transfer id of 0 or more.
        for (int row = 0; row < 2; ++row) {
            QVERIFY(field(row, FileListModel::TransIdRole).toInt() >= 0);
            QCOMPARE(field(row, FileListModel::SpeedRole).toString(), QString("传输连接中..."));
        }
        // -1 stands for no transfer id. A refused start has it too, so the text is needed to tell
        // a queued row from a failed one.
        QCOMPARE(field(2, FileListModel::TransIdRole).toInt(), -1);
        QCOMPARE(field(2, FileListModel::SpeedRole).toString(), QString("传输队列中..."));

        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), kWaitMs);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(field(row, FileListModel::SpeedRole).toString(), QString("上传成功"));
            QCOMPARE(field(row, FileListModel::ProgressRole).toDouble(), 1.0);
            // The third row had -1 before. A real id now shows that it was started once a slot
            // came free.
            QVERIFY(field(row, FileListModel::TransIdRole).toInt() >= 0);
        }
        for (const QVariant &map : maps) {
            const QString md5 = map.toMap().value("enclosuremd5").toString();
            // Asks the server by organisation and MD5. Its own MD5 of the stored file is compared,
            // not just the fact that the file exists.
            const QJsonObject stored = m_harness.server().control("file-stored 1001 " + md5);
            QVERIFY2(stored.value("exists").toBool(), qPrintable(md5));
            QCOMPARE(stored.value("md5").toString(), md5);
            m_md5s << md5;
        }

        // The name is changed only after the upload, so the stored bytes and the MD5 stay right
        // and just the saved diary carries the climbing path.
        QVariantMap hostile = maps.at(2).toMap();
        hostile.insert("enclosurename", "../../逃逸.dat");
        maps[2] = hostile;
        // Set up before saving, so that an early answer is not missed.
        QSignalSpy answers(diaries(), &DiaryController::manageResult);
        diaries()->saveDiary(QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "diaryid", 0 }, { "msgtype", 0 },
                                 { "caption", "带附件的日报" }, { "content", "三个附件" },
                                 { "userlist", "13800010002" }, { "circlelist", "" }, { "extra", "" } },
            QVariantMap { { "dailylogtype", 0 } }, maps);
        // saveDiary has already written the row locally, so its id can be read before the server
        // answers. The highest id among the own rows (datasrc 3) is the newest one.
        m_diaryId = ProgramSteps::row("select dailylogid from diary where datasrc = 3 order by id desc")
                        .value("dailylogid")
                        .toString();
        QVERIFY(answers.wait(kWaitMs));
        QCOMPARE(answers.first().first().toMap().value("result", -1).toInt(), 0);
        QCOMPARE(diaries()->getOneDiaryEnClosure(m_diaryId).size(), 3);
    }

    // 王芳 reads the diary and downloads two attachments: the files hold the uploaded bytes and
    // the hostile name is a plain file in her download folder.
    void colleagueDownloads()
    {
        // Stops at once if the upload case did not get far enough, instead of running into
        // timeouts.
        QVERIFY(!m_diaryId.isEmpty() && m_md5s.size() == 3);
        EK_CALL(*m_wang, "DiaryController.getOtherDiaries", { "1001", "13800010001" });
        // The call before only asks for the diaries. The list is polled until all three
        // attachments have reached the other process.
        QVERIFY(EkTest::waitUntil([&] { return wangsAttachments().size() == 3; }, kWaitMs));
        const QString folder = m_wang->invoke("Program.defaultDir").result.toString();
        QVERIFY(!folder.isEmpty());
        // One plain name and the hostile one. Index 1 is not downloaded, so its place in the array
        // below stays empty.
        for (int i : { 0, 2 })
            QCOMPARE(m_wang->invoke("DiaryController.downEnClosureFile", { m_diaryId, m_md5s.at(i) }).result.toInt(), 0);
        QString paths[3];
        for (int i : { 0, 2 }) {
            // The download runs in the other process, so the path is polled until it points into
            // her folder. The MD5 is compared right after that, so the path may appear only when
            // the file is complete.
            QVERIFY(EkTest::waitUntil(
                [&] {
                    paths[i] = QUrl(m_wang->invoke("DiaryController.getFilePath", { m_diaryId, m_md5s.at(i) })
                                        .result.toString())
                                   .toLocalFile();
                    return paths[i].startsWith(folder);
                },
                kWaitMs));
            QCOMPARE(EKSDK_NAMESPACE::EkUtils::getFileMd5(paths[i]), m_md5s.at(i));
        }
        QCOMPARE(QFileInfo(paths[0]).fileName(), QString("up0.dat"));
        QCOMPARE(QFileInfo(paths[2]).fileName(), QString("逃逸.dat"));
        QCOMPARE(QFileInfo(paths[2]).absolutePath(), QFileInfo(folder).absoluteFilePath());
        // This is where the name would have led if it had been joined to the folder unchanged.
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath("../../逃逸.dat")));
        // Opened again: on disk already, nothing moves.
        QCOMPARE(m_wang->invoke("DiaryController.downEnClosureFile", { m_diaryId, m_md5s.at(0) }).result.toInt(), 1);
    }

    // A diary names an attachment of 200,000 bytes on the file server as 80 bytes: 王芳's
    // download is refused at the server's answer and nothing of it lands in her folder.
    void attachmentLargerThanItsDiaryNamesIsRefused()
    {
        // The file itself is sent in full, and only the saved diary gives the wrong size. Waiting
        // first makes sure that the server holds all 200,000 bytes.
        QVariantList maps = upload("big", 1, 200000);
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), kWaitMs);
        QVariantMap hostile = maps.at(0).toMap();
        const QString md5 = hostile.value("enclosuremd5").toString();
        hostile.insert("enclosuresize", "80B");
        QSignalSpy answers(diaries(), &DiaryController::manageResult);
        diaries()->saveDiary(QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "diaryid", 0 }, { "msgtype", 0 },
                                 { "caption", "附件说小了" }, { "content", "一个附件" },
                                 { "userlist", "13800010002" }, { "circlelist", "" }, { "extra", "" } },
            QVariantMap { { "dailylogtype", 0 } }, QVariantList { hostile });
        // Kept in a local variable, so the diary of the earlier cases stays in m_diaryId.
        const QString diaryId = ProgramSteps::row("select dailylogid from diary where datasrc = 3 order by id desc")
                                    .value("dailylogid")
                                    .toString();
        QVERIFY(answers.wait(kWaitMs));
        QCOMPARE(answers.first().first().toMap().value("result", -1).toInt(), 0);
        EK_CALL(*m_wang, "DiaryController.getOtherDiaries", { "1001", "13800010001" });
        QVERIFY(EkTest::waitUntil(
            [&] { return m_wang->invoke("DiaryController.getOneDiaryEnClosure", { diaryId }).result.toArray().size() == 1; },
            kWaitMs));
        // The request still gives 0, as for any file not on disk. The refusal comes later, when
        // the server tells the real size.
        QCOMPARE(m_wang->invoke("DiaryController.downEnClosureFile", { diaryId, md5 }).result.toInt(), 0);
        // Her client's own account of the refusal, then her folder.
        const QString logPath = m_wang->home() + "/Documents/Ekvo Enterprise/log/eksdk.log";
        // The log belongs to the other process and grows meanwhile, so each try opens and reads it
        // again. The MD5 in the line ties the refusal to this very attachment.
        QVERIFY(EkTest::waitUntil(
            [&] {
                QFile log(logPath);
                return log.open(QIODevice::ReadOnly)
                    && QString::fromUtf8(log.readAll()).contains(md5 + " holds 200000 bytes, its offer said 80B: refused");
            },
            kWaitMs));
        const QString folder = m_wang->invoke("Program.defaultDir").result.toString();
        QVERIFY(!folder.isEmpty());
        // Looked at only after the refusal is logged; earlier, an empty folder would prove
        // nothing. The pattern also finds a partial file that merely begins with "big".
        QVERIFY2(QDir(folder).entryList({ "big*" }, QDir::Files | QDir::Hidden).isEmpty(), qPrintable(folder));
    }

    // Dropping a queued upload frees no slot and it never starts; dropping a running one hands
    // its slot to the next queued one at once.
    void removingFreesOnlyARunningSlot()
    {
        // Rows 0 and 1 run, rows 2 and 3 wait.
        const QVariantList maps = upload("rm", 4, 300 * 1024);
        QCOMPARE(field(3, FileListModel::TransIdRole).toInt(), -1);
        const QString queued = maps.at(3).toMap().value("enclosuremd5").toString();
        diaries()->removeFileFromModel(queued);
        QCOMPARE(transfers()->rowCount(), 3);
        // Row 2 must still be waiting: had the removal of row 3 counted as a freed slot, a third
        // transfer would run now.
        QCOMPARE(field(2, FileListModel::TransIdRole).toInt(), -1);
        diaries()->removeFileFromModel(maps.at(0).toMap().value("enclosuremd5").toString());
        QCOMPARE(transfers()->rowCount(), 2);
        // Removing row 0 moves the others up, so row 1 is the former row 2. It is checked without
        // a wait, since the slot has to pass on within the removal call.
        QVERIFY(field(1, FileListModel::TransIdRole).toInt() >= 0);
        QCOMPARE(field(1, FileListModel::SpeedRole).toString(), QString("传输连接中..."));
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), kWaitMs);
        for (int row = 0; row < 2; ++row)
            QCOMPARE(field(row, FileListModel::SpeedRole).toString(), QString("上传成功"));
        // The fourth file is the only one made from 'd' at this size, so a stored copy could come
        // only from this upload.
        QVERIFY(!m_harness.server().control("file-stored 1001 " + queued).value("exists").toBool());
    }

    // The file server cuts one of two running uploads: it shows failed, and the queued third
    // still starts and lands.
    void failedUploadDoesNotStallTheQueue()
    {
        // The cut has to be set before the uploads begin. At 400 KiB, or 409,600 bytes, each file
        // is well past the 100,000 bytes it names.
        QVERIFY(!m_harness.server().control("file-cut bytes 100000").isEmpty());
        const QVariantList maps = upload("cut", 3, 400 * 1024);
        QCOMPARE(field(2, FileListModel::SpeedRole).toString(), QString("传输队列中..."));
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), kWaitMs);
        QStringList outcomes;
        for (int row = 0; row < 3; ++row)
            outcomes << field(row, FileListModel::SpeedRole).toString();
        // Which of the first two is cut is left open. One failure in all, together with success in
        // row 2, means that it was exactly one of them.
        QCOMPARE(outcomes.count("上传失败"), 1);
        QCOMPARE(outcomes.at(2), QString("上传成功"));
        QVERIFY(field(2, FileListModel::TransIdRole).toInt() >= 0);
        // The row's text is the client's view; this asks the server whether the file really
        // arrived.
        const QJsonObject stored
            = m_harness.server().control("file-stored 1001 " + maps.at(2).toMap().value("enclosuremd5").toString());
        QVERIFY(stored.value("exists").toBool());
    }
};

EK_TEST_MAIN(TestDiaryAttachmentService)
#include "tst_diaryattachmentservice.moc"

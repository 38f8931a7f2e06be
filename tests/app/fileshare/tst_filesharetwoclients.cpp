#include "cdatabase.h"
#include "testscene.h"
#include "datamanager.h"
#include "ekutils.h"
#include "ekfileshare.h"
#include "ektestgui.h"
#include "filelistmodel.h"
#include "filesharecontroller.h"
#include "filesharethememodel.h"
#include "harness.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "sdkdatamanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;

FileShareController *fileShare()
{
    return FileShareController::getInstance();
}

// A file of that size with bytes of the seed; its MD5.
QString writeFile(const QString &path, qint64 size, char seed)
{
    return EkTest::writeSeededFile(path, size, seed) ? EKSDK_NAMESPACE::EkUtils::getFileMd5(path) : QString();
}

QVariantMap record(const QString &filename)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare("select id, filestate, fileremotename from filesharemsg where filename = ? order by id desc");
    query.addBindValue(filename);
    if (!query.exec() || !query.next())
        return {};
    return { { "id", query.value(0) }, { "filestate", query.value(1) }, { "remotename", query.value(2) } };
}

// B's record of that file name; empty when it has none.
QJsonObject peerRecord(PeerProcess &peer, const QString &filename)
{
    const PeerReply reply = peer.invoke("Program.records");
    QJsonObject found;
    for (const QJsonValue &value : reply.result.toArray()) {
        if (value.toObject().value("filename").toString() == filename)
            found = value.toObject();
    }
    return found;
}

} // namespace

// Two clients with the program's shared-folder controller against the stand-in: 张伟 (A) in this
// process, 王芳 (B) in ekvo-programpeer. Uploads queue, folders and listings reach the other
// client, downloads check their content and never overwrite, a cut download fails without
// stopping the queue, and a colleague's file cannot be deleted.
class TestFileShareTwoClients : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_bob = nullptr;
    QTemporaryDir m_files;
    QString m_firstMd5;
    // A circle of 张伟's.
    QString m_circle;
    QString m_secondMd5;

    QJsonArray bobRows()
    {
        if (!m_bob->invoke("FileShareController.setCurrentShareModel", { "1001", 1 }).ok())
            return {};
        return m_bob->invoke("Program.listing").result.toArray();
    }

    // B's listing of the top of the organisation share once it has rows rows, after asking for
    // the changes since the cursors (a full reload would empty the caches for a moment).
    QJsonArray bobListing(int rows = 3)
    {
        if (!m_bob->invoke("FileShareController.downloadOrgFolderList").ok()
            || !m_bob->invoke("FileShareController.downloadFileInfo").ok())
            return {};
        QJsonArray listed;
        EkTest::waitUntil([&] { return (listed = bobRows()).size() == rows; }, kWaitMs);
        return listed;
    }

    int bobFileId(const QString &md5)
    {
        for (const QJsonValue &row : bobListing()) {
            if (row.toObject().value("md5").toString() == md5)
                return row.toObject().value("id").toInt();
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        m_bob = ProgramSteps::addProgramPeer(m_harness, EKVO_PROGRAMPEER, "wangfang", kPassword, kWaitMs, 1);
        QVERIFY(m_bob);
        m_circle = QString::number(m_harness.server().control("circle-seed 10001 - 张伟的群").value("circleid").toInt());
        QVERIFY(m_circle != "0");
        const QVariantMap loggedIn = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword);
        QVERIFY(loggedIn.contains("result"));
        QCOMPARE(loggedIn.value("result").toInt(), 0);
        QVERIFY(m_files.isValid());
    }

    // The second upload waits in the queue until the first has ended; both are announced, and each
    // record reads done once the service took its announcement.
    void uploadsQueueOneAtATime()
    {
        const QString first = m_files.filePath("方案.pdf");
        const QString second = m_files.filePath("notes.txt");
        m_firstMd5 = writeFile(first, 3 * 1024 * 1024, 'a');
        m_secondMd5 = writeFile(second, 70000, 'b');
        fileShare()->sendFiles("", { QUrl::fromLocalFile(first), QUrl::fromLocalFile(second) }, 1, 0);
        auto *uploads = static_cast<FileListModel *>(fileShare()->getFileModel("", 1));
        QCOMPARE(uploads->rowCount(), 2);
        QCOMPARE(uploads->index(1).data(FileListModel::SpeedRole).toString(), QString("传输队列中..."));
        QCOMPARE(uploads->index(1).data(FileListModel::TransIdRole).toInt(), -1);
        // When the second is handed to the library, the first has ended: its record waits for the
        // service's answer to its announcement, or has it.
        int firstStateWhenSecondStarted = -2;
        connect(uploads, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &at, const QModelIndex &, const QVector<int> &roles) {
            Q_UNUSED(roles)
            if (at.data(FileListModel::LocalNameRole).toString() == "notes.txt" && firstStateWhenSecondStarted == -2
                && at.data(FileListModel::TransIdRole).toInt() >= 0)
                firstStateWhenSecondStarted = record("方案.pdf").value("filestate").toInt();
        });
        QTRY_COMPARE_WITH_TIMEOUT(record("notes.txt").value("filestate").toInt(), 0, kWaitMs);
        QCOMPARE(record("方案.pdf").value("filestate").toInt(), 0);
        QVERIFY2(firstStateWhenSecondStarted == -1 || firstStateWhenSecondStarted == 0,
            qPrintable(QString::number(firstStateWhenSecondStarted)));
        QCOMPARE(uploads->rowCount(), 0);
        const QJsonObject stored = m_harness.server().control("file-stored 1001 " + m_firstMd5);
        QCOMPARE(stored.value("size").toDouble(), double(3 * 1024 * 1024));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("shared files op=1 share=1001 ekid=10001 result=0"), 2));
    }

    // A circle's transfers queue in the circle's list too: the queued ones start in turn and can be
    // cancelled there.
    void circleTransfersQueueAndCancel()
    {
        QStringList names { "c1.bin", "c2.bin", "c3.bin" };
        for (int i = 0; i < names.size(); ++i) {
            writeFile(m_files.filePath(names.at(i)), 200000 + i, char('c' + i));
            fileShare()->sendFile(m_circle, QUrl::fromLocalFile(m_files.filePath(names.at(i))), QString(), 4,
                { QVariantMap { { "user", m_circle } } }, 0, QString(), FileShareController::FSCircle);
        }
        auto *circle = static_cast<FileListModel *>(fileShare()->getFileModel(m_circle, 1, FileShareController::FSCircle));
        QCOMPARE(circle->rowCount(), 3);
        QCOMPARE(fileShare()->getFileCount("", 1), 0);
        QCOMPARE(circle->index(1).data(FileListModel::TransIdRole).toInt(), -1);
        fileShare()->cancelFile(m_circle, 1, 1, FileShareController::FSCircle);
        QCOMPARE(circle->rowCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(record("c3.bin").value("filestate").toInt(), 0, kWaitMs);
        QCOMPARE(record("c1.bin").value("filestate").toInt(), 0);
        QCOMPARE(record("c2.bin").value("filestate").toInt(), 2);
        QCOMPARE(circle->rowCount(), 0);
        // The emptied list can go; the organisation lists are kept apart.
        fileShare()->delFileModel(m_circle, FileShareController::FSCircle);
        QCOMPARE(fileShare()->getFileCount(m_circle, 1, FileShareController::FSCircle), 0);
    }

    void folderMadeByAIsListedToB()
    {
        QSignalSpy answers(fileShare(), &FileShareController::recvUploadOrgFolderInfoResult);
        fileShare()->uploadOrgFolderInfo("1001", 1, 0, "新建文件夹");
        QVERIFY(answers.wait(kWaitMs));
        QCOMPARE(answers.first().first().toMap().value("result").toInt(), 0);
        QVERIFY(fileShare()->existFolder("1001", 1, "新建文件夹"));
        const QJsonArray rows = bobListing();
        QStringList shown;
        for (const QJsonValue &row : rows)
            shown << row.toObject().value("nodetype").toString() + ":"
                    + row.toObject().value(row.toObject().value("nodetype") == "file" ? "filename" : "foldername").toString();
        QCOMPARE(shown, (QStringList { "file:notes.txt", "file:方案.pdf", "folder:新建文件夹" }));
        QVERIFY(!rows.at(2).toObject().value("shareid").toString().isEmpty());
    }

    // Into a name that is taken, as "(1)"; the content equals the upload.
    void downloadNeverOverwrites()
    {
        const QString folder = m_bob->invoke("Program.defaultDir").result.toString();
        QVERIFY(!folder.isEmpty());
        QFile taken(folder + "/notes.txt");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("mine");
        taken.close();
        const int id = bobFileId(m_secondMd5);
        QVERIFY(id > 0);
        EK_CALL(*m_bob, "FileShareController.downloadFiles", { "", QJsonArray { id }, 1 });
        QTRY_COMPARE_WITH_TIMEOUT(peerRecord(*m_bob, "notes(1).txt").value("filestate").toInt(-1), 1, kWaitMs);
        QCOMPARE(EKSDK_NAMESPACE::EkUtils::getFileMd5(folder + "/notes(1).txt"), m_secondMd5);
        QFile mine(folder + "/notes.txt");
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("mine"));
    }

    // A double click downloads into the temporary folder and opens the file once it is in.
    void downloadToOpen()
    {
        const QJsonArray rows = bobListing();
        int index = -1;
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.at(row).toObject().value("md5").toString() == m_secondMd5)
                index = row;
        }
        QVERIFY(index >= 0);
        EK_CALL(*m_bob, "FileShareController.downloadFile", { "", index, "", 1, 1 });
        QJsonArray opened;
        QVERIFY(EkTest::waitUntil([&] { return (opened = m_bob->invoke("Program.opened").result.toArray()).size() == 1; }, kWaitMs));
        const QString path = QUrl(opened.at(0).toString()).toLocalFile();
        QVERIFY2(path.endsWith("/cache/notes.txt"), qPrintable(path));
        QCOMPARE(EKSDK_NAMESPACE::EkUtils::getFileMd5(path), m_secondMd5);
    }

    // The file server cuts the first download: it fails and the one queued behind it goes on.
    void cutDownloadFailsAndTheQueueGoesOn()
    {
        const int big = bobFileId(m_firstMd5);
        const int small = bobFileId(m_secondMd5);
        QVERIFY(big > 0 && small > 0);
        QVERIFY(!m_harness.server().control("file-cut bytes 100000").isEmpty());
        EK_CALL(*m_bob, "FileShareController.downloadFiles", { "", QJsonArray { big, small }, 1 });
        QTRY_COMPARE_WITH_TIMEOUT(peerRecord(*m_bob, "方案.pdf").value("filestate").toInt(-1), 6, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(peerRecord(*m_bob, "notes(2).txt").value("filestate").toInt(-1), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_bob->invoke("Program.transfers", { 2 }).result.toArray().size(), 0, kWaitMs);
    }

    void colleagueCannotDeleteAFile()
    {
        const int id = bobFileId(m_firstMd5);
        QVERIFY(id > 0);
        QCOMPARE(m_bob->invoke("FileShareController.getShareFilePermission", { "1001", QJsonArray { id }, 1 }).result.toBool(),
            false);
        // Past the client's own check, the stand-in refuses it as well.
        EK_CALL(*m_bob, "FileShareController.uploadFileInfos", { "1001", QJsonArray { id }, 1, 2 });
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("shared files op=1 share=1001 ekid=10002 result=2")));
        QVERIFY(bobFileId(m_firstMd5) > 0);
        // Nor A's folder, whose refusal reaches B's views.
        int folderId = -1;
        for (const QJsonValue &row : bobRows()) {
            if (row.toObject().value("nodetype").toString() == "folder")
                folderId = row.toObject().value("id").toVariant().toInt();
        }
        QVERIFY(folderId > 0);
        EK_CALL(*m_bob, "FileShareController.uploadOrgFolderInfos", { "1001", QJsonArray { folderId }, 1, 2 });
        QVERIFY(m_bob->waitForSignal("FileShareController.recvUploadOrgFolderInfoResult",
            [](const QJsonArray &args) { return args.at(0).toObject().value("result").toInt() == 2; }, kWaitMs));
        QVERIFY(fileShare()->existFolder("1001", 1, "新建文件夹"));
        QCOMPARE(bobListing().size(), 3);
        fileShare()->downloadFileInfo(true);
        fileShare()->setCurrentShareModel("1001", 1);
        QVERIFY(fileShare()->getCurrentShareFileList().size() >= 2);
    }

    void spaceListShowsTheSizes()
    {
        // A's cloud disk holds one file, which B never sees.
        writeFile(m_files.filePath("私人.doc"), 5000, 'p');
        fileShare()->sendFiles("", { QUrl::fromLocalFile(m_files.filePath("私人.doc")) }, 5, 0);
        QTRY_COMPARE_WITH_TIMEOUT(record("私人.doc").value("filestate").toInt(), 0, kWaitMs);
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("shared files op=1 share=1001 ekid=10001 result=0"), 3));
        QCOMPARE(bobListing().size(), 3);
        QVERIFY(m_bob->invoke("FileShareController.setCurrentShareModel", { "10001", 5 }).ok());
        QCOMPARE(m_bob->invoke("Program.listing").result.toArray().size(), 0);
        auto *spaces = static_cast<FileShareThemeModel *>(fileShare()->getFileShareThemeModel());
        // The department entry comes once the directory has the own employee row.
        QTRY_VERIFY_WITH_TIMEOUT((fileShare()->initFileShareThemeModel(), spaces->rowOfSpace("1", 2) >= 2), kWaitMs);
        QSignalSpy changed(spaces, &QAbstractItemModel::dataChanged);
        fileShare()->getItemList();
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 6, kWaitMs);
        QCOMPARE(spaces->index(1).data(FileShareThemeModel::ShareCountRole).toInt(), 2);
        QCOMPARE(spaces->index(1).data(FileShareThemeModel::UsedSizeRole).toString(),
            EKSDK_NAMESPACE::EkUtils::getFileSize(3 * 1024 * 1024 + 70000));
        QCOMPARE(spaces->index(1).data(FileShareThemeModel::AllSizeRole).toString(), QString("1.000G"));
        QCOMPARE(spaces->index(0).data(FileShareThemeModel::ShareCountRole).toInt(), 1);
        QCOMPARE(spaces->index(0).data(FileShareThemeModel::UsedSizeRole).toString(), QString("4.9KB"));
        // The department share of 总经办 is listed with its own figures.
        const int dept = spaces->rowOfSpace("1", 2);
        QCOMPARE(spaces->index(dept).data(FileShareThemeModel::ShareNameRole).toString(), QString("总经办的分享"));
        QCOMPARE(spaces->index(dept).data(FileShareThemeModel::ShareCountRole).toInt(), 0);
        QCOMPARE(spaces->index(dept).data(FileShareThemeModel::AllSizeRole).toString(), QString("1.000G"));
    }

    // A member shares the digest of a 3 MB file already on the file server as an 80-byte file:
    // B's download fails at the server's answer and stores nothing of it.
    void downloadOfMoreThanTheListedSizeFails()
    {
        EKSDK_NAMESPACE::EkFileShare::getInstance()->uploadOrgFileinfo(QVariantMap { { "fileinfo",
            QVariantMap { { "data",
                QVariantList { QVariantMap { { "md5", m_firstMd5 }, { "filesize", 80 }, { "filename", "小文件5.txt" },
                    { "createdate", "2026-01-02 03:04:05" }, { "shareekid", 1001 }, { "sharetype", 1 },
                    { "edittype", 0 }, { "sharelist", QVariantList() }, { "path", "" } } } } } },
            { "ekid", 10001 }, { "orgid", DataManager::getInstance()->orgId() } });
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("shared files op=1 share=1001 ekid=10001 result=0"), 4));
        int id = -1;
        for (const QJsonValue &row : bobListing(4)) {
            if (row.toObject().value("filename").toString() == "小文件5.txt")
                id = row.toObject().value("id").toInt();
        }
        QVERIFY(id > 0);
        const QString folder = m_bob->invoke("Program.defaultDir").result.toString();
        EK_CALL(*m_bob, "FileShareController.downloadFiles", { "", QJsonArray { id }, 1 });
        QTRY_COMPARE_WITH_TIMEOUT(peerRecord(*m_bob, "小文件5.txt").value("filestate").toInt(-1), 6, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_bob->invoke("Program.transfers", { 2 }).result.toArray().size(), 0, kWaitMs);
        QVERIFY(!QFileInfo::exists(folder + "/小文件5.txt"));
        QDir kept(folder);
        for (const QFileInfo &file : kept.entryInfoList(QDir::Files | QDir::Hidden))
            QVERIFY2(file.size() < 3 * 1024 * 1024, qPrintable(file.fileName()));
    }

    void cleanupTestCase()
    {
        QVERIFY(m_harness.stop());
    }
};

EK_TEST_MAIN(TestFileShareTwoClients)
#include "tst_filesharetwoclients.moc"

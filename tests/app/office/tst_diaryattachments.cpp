/*
 * Exercises picking, sending, downloading and opening diary attachments through the controller
 * singleton, and judges each step by what the transfer list, the signals and the returned maps
 * show. For uploads, files made in a temporary folder go through the picking call, and the maps it
 * returns are passed on to the send call. For downloads, a row is first written to the enclosure
 * table and then requested by diary id and MD5. The controller, its list and the table are shared
 * by all cases, so init empties the table and the list before each one, and rows can then be
 * counted from 0.
 */
#include "cdatabase.h"
#include "core.h"
#include "diarycontroller.h"
#include "ekfiletransitem.h"
#include "ektestgui.h"
#include "ekutils.h"
#include "filelistmodel.h"
#include "functionenclosuretablemodel.h"
#include "desktopcatcher.h"
#include "functiontest.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using EKSDK_NAMESPACE::EkUtils;

namespace {

// A file of that size (sparse beyond its first bytes) whose first bytes are the seed; its path.
QString makeFile(const QString &path, qint64 size, const QByteArray &seed = "diary")
{
    // A file that cannot be opened gives an empty path instead of a test failure here.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // At most size bytes of the seed are written, and resize then fills up with zero bytes. With
    // size 10 and seed "private", that is 7 seed bytes and 3 zeros. The minimum is taken in 64
    // bits before the cast to int, so a size beyond the int range cannot wrap.
    file.write(seed.left(int(qMin<qint64>(size, seed.size()))));
    file.resize(size);
    return path;
}

// Keeps the order of the attachments. A map without a name adds an empty string, so the result has
// one entry per attachment and a lost name shows up in a comparison.
QStringList namesOf(const QVariantList &attachments)
{
    QStringList names;
    for (const QVariant &attachment : attachments)
        names << attachment.toMap().value("enclosurename").toString();
    return names;
}

} // namespace

// The attachment side of the diary controller without a service: picking, the transfer list,
// refused starts and where a colleague's attachment is put. Every transfer start is refused here
// (nobody is logged in), which is what the refusal cases need.
class TestDiaryAttachments : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object. Cases reuse names such as f0.txt in it, and makeFile opens
    // with WriteOnly, which truncates the earlier content.
    QTemporaryDir m_picked;

    static DiaryController *controller() { return DiaryController::getInstance(); }
    // The cast is unchecked, so it holds only while the controller's list really is a
    // FileListModel.
    static FileListModel *transfers() { return static_cast<FileListModel *>(controller()->getFileListModel()); }

    static QString defaultDir() { return Core::getInstance()->getDefaultDir(); }

    // The role is read as text because it also carries the state of a transfer, such as the
    // failure texts compared below.
    static QString speedAt(int row) { return transfers()->index(row).data(FileListModel::SpeedRole).toString(); }

    // One attachment row of diary d1 as a received diary's list stores it.
    static void receive(const QString &name, const QString &md5)
    {
        // The empty path means that no local copy is recorded yet, so a download has to work out
        // its target from the name or the MD5.
        FunctionTest::table<FunctionEnClosureTableModel>("functionenclosure")
            ->updateFunctionEnClosureInfo(0, "d1",
                QVariantList { QVariantMap { { "enclosuremd5", md5 }, { "enclosurename", name },
                    { "enclosuresize", "10B" }, { "enclosuretype", 1 }, { "enclosurepath", "" } } });
    }

private slots:
    void initTestCase()
    {
        CDatabase::getInstance();
        QVERIFY(m_picked.isValid());
        // The tester is a child of the test object and so watches the list through every later
        // case. A wrong row signal in any of them is reported as a test failure.
        new QAbstractItemModelTester(transfers(), QAbstractItemModelTester::FailureReportingMode::QtTest, this);
    }

    void init()
    {
        // Qt Test calls this before each data row too, not just once per function, so the rows of
        // a data-driven case cannot see each other's transfers.
        FunctionTest::clearTables({ "functionenclosure" });
        FunctionTest::logInAs(10001, "1001");
        controller()->clearFileListModel();
    }

    void picking_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("firstAttached");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("alerts");
        // The two rows at limit and limit + 1 pin the boundary: a file of exactly the limit is
        // accepted, one byte more is refused.
        const qint64 limit = DiaryController::MaxEnclosureBytes;
        QTest::newRow("too big in the middle") << QList<qint64> { 1000, 40 * 1024 * 1024, 2000 } << false
                                               << QStringList { "f0.txt", "f2.txt" }
                                               << QStringList { "文件 f1.txt 大小超过30M，无法上传！" };
        QTest::newRow("exactly the limit") << QList<qint64> { limit } << false << QStringList { "f0.txt" }
                                           << QStringList();
        QTest::newRow("one byte over") << QList<qint64> { limit + 1 } << false << QStringList()
                                       << QStringList { "文件 f0.txt 大小超过30M，无法上传！" };
        // The file is refused for its content, not its name: the first file's MD5 is passed in as
        // already attached, so f0.txt is left out while f1.txt goes through.
        QTest::newRow("already attached") << QList<qint64> { 1000, 3000 } << true << QStringList { "f1.txt" }
                                          << QStringList { "文件 f0.txt 已上传，无法重复上传！" };
    }

    // Each file is checked on its own: a refused one names itself and the others go on.
    void picking()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, firstAttached);
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, alerts);
        QList<QUrl> urls;
        // The seed joins the index and the row's tag, for example "0already attached" and
        // "1already attached". Files of one row therefore differ in their first bytes, and no two
        // of them share an MD5 by accident.
        for (int i = 0; i < sizes.size(); ++i)
            urls << QUrl::fromLocalFile(makeFile(m_picked.filePath(QString("f%1.txt").arg(i)), sizes.at(i),
                QByteArray::number(i) + QTest::currentDataTag()));
        QVariantList attached;
        // The second argument of the picking call is a list of plain MD5 strings, not of
        // attachment maps.
        if (firstAttached)
            attached << EkUtils::getFileMd5(urls.first().toLocalFile());
        // The spy has to exist before the call, since the alerts are compared as soon as the call
        // has returned.
        QSignalSpy alerted(controller(), &DiaryController::uploadEnClosureErrAlert);
        const QVariantList maps = controller()->addDiaryEnClosureInfoList(urls, attached);
        QCOMPARE(namesOf(maps), accepted);
        QStringList alertTexts;
        for (const QList<QVariant> &alert : alerted)
            alertTexts << alert.first().toString();
        QCOMPARE(alertTexts, alerts);
    }

    void attachmentMap()
    {
        // The mixed-case suffix is deliberate: it must come back as "Jpg", not lowered, and it
        // counts as type 1 because only certain spellings are taken for pictures.
        const QString path = makeFile(m_picked.filePath("图.Jpg"), 2048);
        const QVariantMap map
            = controller()->addDiaryEnClosureInfoList({ QUrl::fromLocalFile(path) }, {}).value(0).toMap();
        QCOMPARE(map.value("enclosuremd5").toString(), EkUtils::getFileMd5(path));
        // Without the length check, two empty MD5s of an unreadable file would compare as equal.
        QCOMPARE(map.value("enclosuremd5").toString().size(), 32);
        QCOMPARE(map.value("suffix").toString(), QString("Jpg"));
        QCOMPARE(map.value("enclosuretype").toInt(), 1);
        QCOMPARE(map.value("enclosuresize").toString(), EkUtils::getFileSize(2048));
        QCOMPARE(map.value("enclosurepath").toString(), QUrl::fromLocalFile(path).toString());
        QCOMPARE(map.value("upload").toInt(), 1);
        // contains() is needed next to isEmpty(), because value() of a missing key would give an
        // empty string as well.
        QVERIFY(map.contains("functionid") && map.value("functionid").toString().isEmpty());
    }

    void fileType_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("type");
        // Type 0 is a picture, 1 is everything else. The match depends on case: "JPG" and "jpg"
        // are pictures, "Jpg" is not.
        for (const char *picture : { "PNG", "JPG", "jpg", "jpeg", "gif", "bmp" })
            QTest::newRow(picture) << QString(picture) << 0;
        // The empty suffix needs a row name of its own, so its tag becomes "none".
        for (const char *other : { "Jpg", "Png", "pdf", "" })
            QTest::newRow(other[0] ? other : "none") << QString(other) << 1;
    }

    void fileType()
    {
        QFETCH(QString, suffix);
        QFETCH(int, type);
        QCOMPARE(DiaryController::getFileType(suffix), type);
    }

    // A start the library refuses shows failed and holds no slot: a third upload is not queued
    // behind two refused ones.
    void refusedStartsFreeTheirSlots()
    {
        // All three files have the same seed, but sizes of 100, 101 and 102 bytes, which keeps
        // their MD5s apart.
        QList<QUrl> urls;
        for (int i = 0; i < 3; ++i)
            urls << QUrl::fromLocalFile(makeFile(m_picked.filePath(QString("r%1.txt").arg(i)), 100 + i));
        for (const QVariant &map : controller()->addDiaryEnClosureInfoList(urls, {}))
            controller()->sendEnClosureFile(map);
        QCOMPARE(transfers()->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            // A refused start that kept its slot would leave the third row waiting, with a text
            // other than the failure one.
            QCOMPARE(speedAt(row), QString("上传失败"));
            QCOMPARE(transfers()->index(row).data(FileListModel::TransIdRole).toInt(), -1);
            QCOMPARE(transfers()->index(row).data(FileListModel::SendRole).toBool(), true);
        }
    }

    // The name comes from the author's client and the MD5 from the server: the target is only ever a
    // file directly inside the download folder, named by the MD5 when the name leaves nothing.
    void downloadTargetStaysInside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("md5");
        QTest::addColumn<QString>("stored");
        const QString md5 = "0123456789abcdef0123456789abcdef";
        QTest::newRow("parent") << "../x.txt" << md5 << "x.txt";
        QTest::newRow("absolute") << "/etc/passwd" << md5 << "passwd";
        QTest::newRow("folders") << "a/b.txt" << md5 << "b.txt";
        // Backslashes count as separators on every platform, so only the part after the last one
        // remains.
        QTest::newRow("backslashes") << "..\\..\\c.txt" << md5 << "c.txt";
        // Here the name leaves nothing usable, so the stored name is the MD5 itself.
        QTest::newRow("dots only") << ".." << md5 << md5;
        // The MD5 goes through the same reduction as the name when it takes its place: "/tmp/evil"
        // becomes "evil".
        QTest::newRow("empty, absolute md5") << "" << "/tmp/evil" << "evil";
        QTest::newRow("dots, climbing md5") << ".." << "../../../../tmp/evil" << "evil";
        // Qt reads a path that begins with a colon as a resource. Joined to the folder, ":x" has
        // to end up as an ordinary file name.
        QTest::newRow("folder only, resource md5") << "a/" << ":x" << ":x";
        QTest::newRow("resource name") << ":x" << md5 << ":x";
    }

    void downloadTargetStaysInside()
    {
        QFETCH(QString, name);
        QFETCH(QString, md5);
        QFETCH(QString, stored);
        receive(name, md5);
        // 0 means that the file was not found on disk. The start is refused, yet the row stays in
        // the list, so its target can be examined without a transfer.
        QCOMPARE(controller()->downEnClosureFile("d1", md5), 0);
        QCOMPARE(transfers()->rowCount(), 1);
        // The role holds a URL as text, which is why it goes through QUrl before it is used as a
        // path.
        const QString target = QUrl(transfers()->index(0).data(FileListModel::FilePathRole).toString()).toLocalFile();
        QCOMPARE(QFileInfo(target).fileName(), stored);
        // Comparing the whole parent folder rules out subfolders as well as places outside.
        QCOMPARE(QFileInfo(target).absolutePath(), QFileInfo(defaultDir()).absoluteFilePath());
        QCOMPARE(transfers()->index(0).data(FileListModel::LocalNameRole).toString(), stored);
        QCOMPARE(speedAt(0), QString("下载失败"));
    }

    // A file of the attachment's name counts as the attachment only with its content.
    void fileAlreadyInFolder()
    {
        // This file lies in the real download folder, not in the temporary one, so the case
        // removes it at the end.
        const QString same = makeFile(QDir(defaultDir()).filePath("报告.txt"), 500, "same");
        const QString md5 = EkUtils::getFileMd5(same);
        receive("报告.txt", md5);
        QCOMPARE(controller()->downEnClosureFile("d1", md5), 1);
        // The second request must find the file just as the first did, again without adding a row.
        QCOMPARE(controller()->downEnClosureFile("d1", md5), 1);
        QCOMPARE(transfers()->rowCount(), 0);
        // The row was stored with an empty path, so the path given here comes from the file that
        // was found.
        QCOMPARE(controller()->getFilePath("d1", md5), QUrl::fromLocalFile(same).toString());

        // Same name, other MD5: the file on disk is not the attachment, so a download is listed
        // under the free name with "(1)", and the existing file keeps its content.
        const QString other = "ffffffffffffffffffffffffffffffff";
        receive("报告.txt", other);
        QCOMPARE(controller()->downEnClosureFile("d1", other), 0);
        QCOMPARE(transfers()->rowCount(), 1);
        const QString target = QUrl(transfers()->index(0).data(FileListModel::FilePathRole).toString()).toLocalFile();
        QCOMPARE(QFileInfo(target).fileName(), QString("报告(1).txt"));
        QCOMPARE(EkUtils::getFileMd5(same), md5);
        QVERIFY(QFile::remove(same));
    }

    // Only a recorded file with the attachment's content goes to the desktop's opener: not a
    // file a server's list names for it, nor one changed since, nor nothing.
    void openingNeedsTheAttachmentsContent()
    {
        // Collects the URLs that would go to the desktop, so nothing is really opened and the test
        // can count them.
        DesktopCatcher catcher;
        // Stores the row with a path of the caller's choice. Used again for the same MD5, it sets
        // the path that the next open has to judge.
        const auto record = [](const QString &md5, const QString &path) {
            FunctionTest::table<FunctionEnClosureTableModel>("functionenclosure")
                ->updateFunctionEnClosureInfo(0, "d1",
                    QVariantList { QVariantMap { { "enclosuremd5", md5 }, { "enclosurename", "方案.txt" },
                        { "enclosuresize", "300B" }, { "enclosuretype", 1 },
                        { "enclosurepath", QUrl::fromLocalFile(path).toString() } } });
        };
        const QString picked = makeFile(m_picked.filePath("方案.txt"), 300, "plan");
        const QString md5 = EkUtils::getFileMd5(picked);
        record(md5, picked);
        QVERIFY(controller()->openEnClosureFile("d1", md5));
        QCOMPARE(catcher.opened(), QList<QUrl> { QUrl::fromLocalFile(picked) });

        const QString elsewhere = makeFile(m_picked.filePath("私人.txt"), 10, "private");
        record(md5, elsewhere);
        QVERIFY(!controller()->openEnClosureFile("d1", md5));
        // This file was never made, so there is no content to compare with the MD5.
        record(md5, m_picked.filePath("不存在.txt"));
        QVERIFY(!controller()->openEnClosureFile("d1", md5));
        QVERIFY(!controller()->openEnClosureFile("d1", "no-such"));
        // Still one: the three refusals handed nothing to the opener.
        QCOMPARE(catcher.opened().size(), 1);
    }

    void unknownAttachment()
    {
        // The result is 0 here as well, so 0 alone does not tell that a transfer was listed. The
        // row count does.
        QCOMPARE(controller()->downEnClosureFile("d1", "no-such"), 0);
        QCOMPARE(transfers()->rowCount(), 0);
    }

    // Reports of transfers other controllers started, and removals of what the list does not
    // hold, change nothing.
    void foreignReportsAndRemovals()
    {
        // The refused download leaves one row in the list, which the foreign reports could wrongly
        // touch.
        receive("a.txt", "0123456789abcdef0123456789abcdef");
        controller()->downEnClosureFile("d1", "0123456789abcdef0123456789abcdef");
        // The spies are set up after that row was added, so they count only what follows.
        QSignalSpy changed(transfers(), &QAbstractItemModel::dataChanged);
        QSignalSpy removed(transfers(), &QAbstractItemModel::rowsRemoved);
        for (int status : { 2, 3, 4, 6 }) {
            EKSDK_NAMESPACE::EkFileTransItem item;
            item.transId = 4711;
            item.status = EKSDK_NAMESPACE::EkFileTransStatus(status);
            item.mode = EKSDK_NAMESPACE::ModeDownload;
            controller()->slot_onTransStatusChanged(item);
        }
        controller()->removeFileFromModel("fedcba9876543210fedcba9876543210");
        QCOMPARE(changed.count(), 0);
        QCOMPARE(removed.count(), 0);
        // Removing by the right MD5 does work, which shows that the row was there all along and
        // that the earlier removal failed only for its key.
        controller()->removeFileFromModel("0123456789abcdef0123456789abcdef");
        QCOMPARE(transfers()->rowCount(), 0);
    }
};

EK_TEST_MAIN(TestDiaryAttachments)
#include "tst_diaryattachments.moc"

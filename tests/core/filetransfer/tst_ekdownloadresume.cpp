/*
 * Checks how a broken download is picked up again. A partial file and a one-line record lie beside
 * the target, both named after the remote name, the organisation and the account. write() leaves
 * the record, startPosition() weighs it against the partial file and the announced size and
 * answers the offset to go on from, or 0 to start again, and leaveAfterBreak() decides what a
 * break leaves on disk. Tests that write files do so in a temporary directory of their own, so no
 * record passes from one run to the next.
 */
#include "ekdownloadresume.h"
#include "ektest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace EKSDK_NAMESPACE;

namespace {
const QString kRemote = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");

void writeFile(const QString &path, const QByteArray &bytes)
{
    // A QVERIFY that fails here returns from this helper only: the test is marked as failed but
    // runs on without the file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

// QtTest finds the slots by name and takes the rows for a slot X from X_data, so such a pair has
// to be renamed together.
class TestEkDownloadResume : public QObject
{
    Q_OBJECT
private slots:
    void filesLieNextToTheTarget();
    void recordLine();
    void startPosition_data();
    void startPosition();
    void unreadableRecordIsRemoved();
    void hostileRemoteNameIsUnusable();
    void leaveAfterBreak_data();
    void leaveAfterBreak();
};

void TestEkDownloadResume::filesLieNextToTheTarget()
{
    // Only path strings are compared, so /data/in need not exist. The last two arguments are
    // joined without a separator: 1001 and 10001 give 100110001.
    const EkDownloadResume resume("/data/in/report.pdf", kRemote, "1001", "10001");
    QCOMPARE(resume.dataPath(), QStringLiteral("/data/in/") + kRemote + QStringLiteral("100110001.ekdownloading"));
    QCOMPARE(resume.recordPath(), QStringLiteral("/data/in/") + kRemote + QStringLiteral("100110001.ekdownloadingcfg"));
}

void TestEkDownloadResume::recordLine()
{
    QTemporaryDir dir;
    const EkDownloadResume resume(dir.filePath("t.bin"), kRemote, "1001", "10001");
    QVERIFY(resume.write(100000, 64000));
    QFile file(resume.recordPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("RemoteName=") + kRemote.toLatin1() + " Size=100000 Pos=64000 Finish=1\n");
    const QVariantMap record = resume.read();
    QCOMPARE(record.value("RemoteName").toString(), kRemote);
    QCOMPARE(record.value("Pos").toString(), QStringLiteral("64000"));
    QCOMPARE(record.value("Finish").toString(), QStringLiteral("1"));
}

void TestEkDownloadResume::startPosition_data()
{
    QTest::addColumn<QString>("recordName");
    QTest::addColumn<qint64>("recordPos");
    QTest::addColumn<int>("partialBytes"); // -1: no partial file
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<int>("partialAfter");

    QTest::newRow("goes on at the record")
        << kRemote << qint64(64000) << 64000 << qint64(100000) << qint64(64000) << 64000;
    QTest::newRow("longer partial cut back")
        << kRemote << qint64(64000) << 80000 << qint64(100000) << qint64(64000) << 64000;
    // 1000 bytes cannot back a record that says 64000, so the answer is 0; the partial file itself
    // is left as it was.
    QTest::newRow("shorter partial starts again")
        << kRemote << qint64(64000) << 1000 << qint64(100000) << qint64(0) << 1000;
    QTest::newRow("partial missing") << kRemote << qint64(64000) << -1 << qint64(100000) << qint64(0) << -1;
    QTest::newRow("other remote name") << "ffff" << qint64(64000) << 64000 << qint64(100000) << qint64(0) << 64000;
    // A record at 100000 of 100000 leaves nothing to ask for, and the answer is 0 rather than the
    // size.
    QTest::newRow("position at the size")
        << kRemote << qint64(100000) << 100000 << qint64(100000) << qint64(0) << 100000;
}

void TestEkDownloadResume::startPosition()
{
    QFETCH(QString, recordName);
    QFETCH(qint64, recordPos);
    QFETCH(int, partialBytes);
    QFETCH(qint64, announced);
    QFETCH(qint64, expected);
    QFETCH(int, partialAfter);
    QTemporaryDir dir;
    const EkDownloadResume resume(dir.filePath("t.bin"), kRemote, "1001", "10001");
    EkDownloadResume(dir.filePath("t.bin"), recordName, "1001", "10001").write(announced, recordPos);
    // The remote name is part of the record's file name, so a record for "ffff" lands where resume
    // does not look. Moving it to resume's path gives a record found by name whose content names
    // another file.
    if (recordName != kRemote)
        QFile::rename(
            EkDownloadResume(dir.filePath("t.bin"), recordName, "1001", "10001").recordPath(), resume.recordPath());
    if (partialBytes >= 0)
        writeFile(resume.dataPath(), QByteArray(partialBytes, 'p'));
    QCOMPARE(resume.startPosition(announced), expected);
    // The size is read after startPosition(), which may cut the file: 80000 bytes become 64000. A
    // missing file counts as -1, as in the rows.
    QCOMPARE(QFileInfo::exists(resume.dataPath()) ? int(QFileInfo(resume.dataPath()).size()) : -1, partialAfter);
}

void TestEkDownloadResume::unreadableRecordIsRemoved()
{
    QTemporaryDir dir;
    const EkDownloadResume resume(dir.filePath("t.bin"), kRemote, "1001", "10001");
    writeFile(resume.recordPath(), "garbage");
    writeFile(resume.dataPath(), QByteArray(10, 'p'));
    QCOMPARE(resume.startPosition(100), qint64(0));
    QVERIFY(!QFileInfo::exists(resume.recordPath()));
}

void TestEkDownloadResume::hostileRemoteNameIsUnusable()
{
    QTemporaryDir dir;
    for (const QString &name : { QStringLiteral("../x"), QStringLiteral("/etc/passwd"), QStringLiteral("a\\b"),
             QStringLiteral(".."), QString() }) {
        // With the last two arguments empty, the name alone decides whether the object is usable.
        // The null QString stands for a name that was never set.
        const EkDownloadResume resume(dir.filePath("t.bin"), name, "", "");
        QVERIFY2(!resume.isUsable(), qPrintable(name));
        QCOMPARE(resume.startPosition(100), qint64(0));
    }
}

// A break leaves a receive through the file server its record at the bytes that arrived (the
// record on the way says 32000); an online receive nothing, unless it was switched to the server.
void TestEkDownloadResume::leaveAfterBreak_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<qint64>("arrived");
    QTest::addColumn<bool>("filesKept");
    QTest::addColumn<qint64>("recordPos");
    QTest::newRow("file server, cut") << false << false << qint64(320000) << true << qint64(320000);
    QTest::newRow("file server, nothing arrived") << false << false << qint64(0) << true << qint64(32000);
    // A record at 640000 of 640000 would make startPosition() answer 0, so the earlier 32000
    // stays.
    QTest::newRow("file server, all arrived") << false << false << qint64(640000) << true << qint64(32000);
    QTest::newRow("online, failed") << true << false << qint64(320000) << false << qint64(-1);
    QTest::newRow("online, switched") << true << true << qint64(320000) << true << qint64(32000);
}

void TestEkDownloadResume::leaveAfterBreak()
{
    QFETCH(bool, online);
    QFETCH(bool, switched);
    QFETCH(qint64, arrived);
    QFETCH(bool, filesKept);
    QFETCH(qint64, recordPos);
    QTemporaryDir dir;
    const EkDownloadResume resume(dir.filePath("t.bin"), kRemote, "1001", "10001");
    // The partial file holds at least the 32000 bytes the record speaks of, even in the row where
    // nothing arrived.
    writeFile(resume.dataPath(), QByteArray(int(qMax<qint64>(arrived, 32000)), 'd'));
    QVERIFY(resume.write(640000, 32000));
    resume.leaveAfterBreak(online, switched, 640000, arrived);
    QCOMPARE(QFile::exists(resume.dataPath()), filesKept);
    QCOMPARE(QFile::exists(resume.recordPath()), filesKept);
    // Without files there is no record to read, so the -1 of the "online, failed" row is never
    // compared.
    if (filesKept)
        QCOMPARE(resume.read().value("Pos").toLongLong(), recordPos);
}

EK_TEST_GUILESS_MAIN(TestEkDownloadResume)
#include "tst_ekdownloadresume.moc"

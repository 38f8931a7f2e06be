/*
 * Runs the folder listing and the file worker against real files in temporary directories. A
 * listing yields entries and a byte total; the identity kept in an entry is later handed to
 * stillListed(), openListed() and unchangedSinceListed(), which tell whether the file on disk is
 * still the one that was listed. The worker runs in a thread of its own, so its tests wait for the
 * end of it before they look at a digest or a copied file.
 */
#include "ekfileutils.h"
#include "ekfolderlisting.h"
#include "ektest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace EKSDK_NAMESPACE;

namespace {
// Written out rather than computed, so the checks on empty files do not lean on md5Of().
const QString kEmptyMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

// Makes the parent folders too, and closes the file on return, so the bytes have left QFile's
// buffer before a listing starts. A failed open marks the test as failed but returns only from
// this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
} // namespace

class TestEkFolderListing : public QObject
{
    Q_OBJECT
private slots:
    void nestedFolder();
    void emptyFolder();
    void linksAndSpecialFilesAreLeftOut();
    void fileChangedSinceTheListingIsNoLongerListed_data();
    void fileChangedSinceTheListingIsNoLongerListed();
    void fileWrittenToWhileOpenIsNoLongerAsListed();
    void stopsWhenCancelled();
    void md5Worker_data();
    void md5Worker();
    void copyLeavesExistingTarget();
};

// x.txt, an empty folder e, s/t/u.bin and a hidden file: s is made by the receiver as a parent,
// s/t is a leaf whose size is the sum of its files.
void TestEkFolderListing::nestedFolder()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("send");
    writeFile(root + "/x.txt", "hello");
    QDir().mkpath(root + "/e");
    writeFile(root + "/s/t/u.bin", QByteArray(70000, 'u'));
    writeFile(root + "/zero.dat", QByteArray());
    writeFile(root + "/.hidden", "secret");

    QList<EkFolderListing::Entry> entries;
    qint64 total = -1;
    QVERIFY(EkFolderListing::list(root, &entries, &total));
    // Keyed by path, so the comparison holds whatever order list() delivers the entries in.
    QMap<QString, EkFolderListing::Entry> byPath;
    for (const EkFolderListing::Entry &entry : entries)
        byPath.insert(entry.relativePath, entry);
    QCOMPARE(byPath.keys(), (QStringList { "e", "s/t", "s/t/u.bin", "x.txt", "zero.dat" }));
    QCOMPARE(byPath["x.txt"].itemType, 0);
    QCOMPARE(byPath["x.txt"].remoteName, md5Of("hello"));
    QCOMPARE(byPath["x.txt"].absolutePath, QDir(root).absoluteFilePath("x.txt"));
    QCOMPARE(byPath["e"].itemType, 1);
    QCOMPARE(byPath["e"].size, qint64(0));
    QVERIFY(byPath["e"].remoteName.isEmpty());
    QCOMPARE(byPath["s/t"].itemType, 1);
    QCOMPARE(byPath["s/t"].size, qint64(70000));
    QCOMPARE(byPath["s/t/u.bin"].size, qint64(70000));
    QCOMPARE(byPath["zero.dat"].remoteName, kEmptyMd5);
    QCOMPARE(byPath["zero.dat"].size, qint64(0));
    // 5 + 70000 + 0 bytes: the 70000 shown for s/t are the same bytes as those of u.bin and must
    // not be counted twice, and the 6 hidden bytes are left out.
    QCOMPARE(total, qint64(70005));
}

void TestEkFolderListing::emptyFolder()
{
    QTemporaryDir dir;
    QList<EkFolderListing::Entry> entries;
    // Starts at -1, so that a listing which leaves the total unset cannot pass for one of an empty
    // folder.
    qint64 total = -1;
    QVERIFY(EkFolderListing::list(dir.path(), &entries, &total));
    QVERIFY(entries.isEmpty());
    QCOMPARE(total, qint64(0));
}

// report/data.txt leads to a key outside the folder, elsewhere to a folder outside it; a pipe sits
// beside them. None is listed, read or counted: report stays as an empty folder.
void TestEkFolderListing::linksAndSpecialFilesAreLeftOut()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("send");
    writeFile(dir.filePath("ssh/id_rsa"), QByteArray(3000, 'k'));
    writeFile(root + "/kept.txt", "kept");
    QDir().mkpath(root + "/report");
    QVERIFY(QFile::link(dir.filePath("ssh/id_rsa"), root + "/report/data.txt"));
    QVERIFY(QFile::link(dir.filePath("ssh"), root + "/elsewhere"));
    QVERIFY(QFile::link(dir.filePath("gone"), root + "/dangling"));
    // Opening a pipe for reading normally blocks until a writer comes, so a listing that tried to
    // read this one would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);

    QList<EkFolderListing::Entry> entries;
    qint64 total = -1;
    QVERIFY(EkFolderListing::list(root, &entries, &total));
    QStringList paths;
    for (const EkFolderListing::Entry &entry : entries)
        paths << entry.relativePath;
    paths.sort();
    QCOMPARE(paths, (QStringList { "kept.txt", "report" }));
    // Just the four bytes of kept.txt; following the link to the key would add 3000.
    QCOMPARE(total, qint64(4));
    for (const EkFolderListing::Entry &entry : entries) {
        if (entry.relativePath == "report") {
            QCOMPARE(entry.itemType, 1);
            QCOMPARE(entry.size, qint64(0));
        }
    }
}

void TestEkFolderListing::fileChangedSinceTheListingIsNoLongerListed_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("listed");
    QTest::newRow("unchanged") << "none" << true;
    QTest::newRow("grown in place") << "grow" << false;
    // The size stays at 500 here, so the identity has to hold more than the size to notice the
    // change.
    QTest::newRow("rewritten in place, same size") << "rewrite" << false;
    QTest::newRow("cut in place") << "cut" << false;
    QTest::newRow("replaced by another file") << "replace" << false;
    QTest::newRow("removed") << "remove" << false;
}

// f2.dat of 500 bytes listed, then changed: only the file as it was listed is still listed, and
// only that one opens as listed.
void TestEkFolderListing::fileChangedSinceTheListingIsNoLongerListed()
{
    QFETCH(QString, change);
    QFETCH(bool, listed);
    QTemporaryDir dir;
    const QString path = dir.filePath("send/f2.dat");
    writeFile(path, QByteArray(500, 'a'));
    QList<EkFolderListing::Entry> entries;
    qint64 total = 0;
    QVERIFY(EkFolderListing::list(dir.filePath("send"), &entries, &total));
    QCOMPARE(entries.size(), 1);
    const EkFolderListing::Identity identity = entries.first().identity;
    QCOMPARE(identity.size, qint64(500));

    QFile file(path);
    // Read before the change, because the write itself moves the time; two seconds past it makes a
    // difference even on a file system with coarse timestamps.
    const QDateTime listedAt = QFileInfo(path).lastModified();
    if (change == "grow" || change == "rewrite" || change == "cut") {
        // ReadWrite does not truncate, so the same file is changed in place: grow leaves 900
        // bytes, rewrite puts 500 new ones over the old, and cut does the same and then shortens
        // the file to 300.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(change == "grow" ? 900 : 500, 'b'));
        if (change == "cut")
            QVERIFY(file.resize(300));
        // As an editor's save a while later: the last change moves on.
        QVERIFY(file.setFileTime(listedAt.addSecs(2), QFileDevice::FileModificationTime));
        file.close();
    } else if (change == "replace") {
        // The same name, size and bytes as before, so neither length nor content can give the swap
        // away.
        writeFile(dir.filePath("other"), QByteArray(500, 'a'));
        QVERIFY(QFile::remove(path) && QFile::rename(dir.filePath("other"), path));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    }
    QCOMPARE(EkFolderListing::stillListed(path, 0, identity), listed);
    // A refusal comes back as a negative descriptor; a descriptor from a successful open belongs
    // to the caller, who has to close it.
    const int descriptor = EkFolderListing::openListed(path, identity);
    QCOMPARE(descriptor >= 0, listed);
    if (descriptor >= 0)
        ::close(descriptor);
}

// Opened as listed, then written to by another program: no longer as listed, though the same file.
void TestEkFolderListing::fileWrittenToWhileOpenIsNoLongerAsListed()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("send/f2.dat"), QByteArray(500, 'a'));
    QList<EkFolderListing::Entry> entries;
    qint64 total = 0;
    QVERIFY(EkFolderListing::list(dir.filePath("send"), &entries, &total));
    const EkFolderListing::Entry entry = entries.value(0);
    const int descriptor = EkFolderListing::openListed(entry.absolutePath, entry.identity);
    QVERIFY(descriptor >= 0);
    // QVERIFY returns from the test on failure, so the close sits in a guard that also runs on
    // those early ways out.
    const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
    QVERIFY(EkFolderListing::unchangedSinceListed(descriptor, entry.identity));
    QFile other(entry.absolutePath);
    QVERIFY(other.open(QIODevice::Append));
    other.write(QByteArray(400, 'b'));
    // The 400 bytes may still sit in QFile's buffer; closing pushes them into the file, which the
    // check through the other descriptor depends on.
    other.close();
    QVERIFY(!EkFolderListing::unchangedSinceListed(descriptor, entry.identity));
}

void TestEkFolderListing::stopsWhenCancelled()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a"), "a");
    // Cleared before the call, so list() has to give up without delivering an entry. Its false
    // return tells a stopped listing from an empty folder, for which it returns true.
    std::atomic<bool> keepRunning { false };
    QList<EkFolderListing::Entry> entries;
    qint64 total = 0;
    QVERIFY(!EkFolderListing::list(dir.path(), &entries, &total, &keepRunning));
    QVERIFY(entries.isEmpty());
}

void TestEkFolderListing::md5Worker_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    // 12305 bytes, not a multiple of 4096, so a digest that skipped a short last block would
    // differ.
    QTest::newRow("blocks and a tail") << QByteArray(3 * 4096 + 17, 'm') << true;
    QTest::newRow("empty file") << QByteArray() << true;
    // Expects an empty result, which keeps a missing file apart from an empty one, whose digest is
    // kEmptyMd5.
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestEkFolderListing::md5Worker()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    if (exists)
        writeFile(path, bytes);
    EkFileUtils worker;
    worker.startGetMd5ForThread(path);
    QVERIFY(EkTest::waitForThread(&worker, 5000));
    QCOMPARE(worker.md5Result(), exists ? md5Of(bytes) : QString());
    // The direct call has to agree with the threaded one, for the missing file too.
    QCOMPARE(worker.getMd5(path), worker.md5Result());
    if (exists && bytes.isEmpty())
        QCOMPARE(worker.md5Result(), kEmptyMd5);
}

void TestEkFolderListing::copyLeavesExistingTarget()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("source"), "new");
    writeFile(dir.filePath("target"), "old");
    EkFileUtils worker;
    worker.startCopyFileForThread(dir.filePath("source"), dir.filePath("target"));
    // Until the thread has ended, an untouched target proves nothing: the copy might not have
    // begun.
    QVERIFY(EkTest::waitForThread(&worker, 5000));
    QFile target(dir.filePath("target"));
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("old"));
}

EK_TEST_GUILESS_MAIN(TestEkFolderListing)
#include "tst_ekfolderlisting.moc"

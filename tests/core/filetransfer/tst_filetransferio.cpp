/*
 * Exercises FileTransferIO against real files inside a temporary folder. Fixtures are written with
 * the local helpers and opened through initReadFile or initWriteFile. What the object then
 * returns, or leaves on disk, is compared with bytes and digests worked out here. init() gives
 * each test a new folder and the FileTransferIO objects are locals of the tests, so no state
 * passes between tests. The later cases turn to the table of entries that a folder scan fills and
 * that closeFile(true) empties.
 */
#include "eklockedfile.h"
#include "ektest.h"
#include "filetransferio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

// Byte i is seed + 7 * i cut to one char: 'a' gives 97, 104, 111. The sequence repeats only after
// 256 bytes, so a block read or written at a slightly wrong offset compares unequal.
QByteArray pattern(int size, char seed)
{
    // The contents are undefined until the loop has written every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// Gives 32 lowercase hex digits. Empty input also has a full digest, so the "empty" row expects a
// name and not an empty string.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Creates the parent folders first, so a nested path takes one call, and replaces older content. A
// failed mkpath shows as a failed open. The file closes on return, before the test opens it again.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array, so compare the result with
// non-empty bytes.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFileTransferIO : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void writesLandAtTheirPositionAndKeepTheRest();
    void receivingCreatesAMissingFileAndLeavesAFolderAlone();
    void readsExactlyOrFails();
    void closedFileRefusesReadAndWrite();
    void remoteNameIsTheContentDigest_data();
    void remoteNameIsTheContentDigest();
    void digestOfTheLockedFileNeitherWaitsNorDropsTheLock();
    void folderScanRecordsFilesAndLeafFolders();
    void emptyFolderHasNoEntries();
    void entryTableKeepsItsKeys();

private:
    // Replaced before each test; the old QTemporaryDir deletes its folder when it is destroyed.
    // path() dereferences it and so needs init() to have run.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestFileTransferIO::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// A receive writes each block where it belongs: an append-mode open would put it at the end.
void TestFileTransferIO::writesLandAtTheirPositionAndKeepTheRest()
{
    const QString file = path(QStringLiteral("target.bin"));
    const QByteArray original = pattern(100, 'a');
    QVERIFY(writeFile(file, original));
    FileTransferIO io;
    QVERIFY(io.initWriteFile(file));
    // Starts at 88, while the bytes it replaces start at 97 (position 0) and 121 (position 40: 97
    // + 280 - 256), so every overwritten byte changes.
    const QByteArray block = pattern(10, 'X');
    QCOMPARE(io.writeFile(0, block), qint64(10));
    // Position 100 is the end of the file, which grows to 110 bytes. The next write goes back to
    // 40: positions need not ascend.
    QCOMPARE(io.writeFile(100, block), qint64(10));
    QCOMPARE(io.writeFile(40, block), qint64(10));
    io.closeFile(true);
    QByteArray expected = original;
    expected.replace(0, 10, block);
    expected.replace(40, 10, block);
    expected.append(block);
    QCOMPARE(readFile(file), expected);
}

void TestFileTransferIO::receivingCreatesAMissingFileAndLeavesAFolderAlone()
{
    FileTransferIO io;
    const QString missing = path(QStringLiteral("new.bin"));
    QVERIFY(io.initWriteFile(missing));
    QVERIFY(io.isOpenLockFile());
    QVERIFY(QFileInfo(missing).isFile());
    QCOMPARE(QFileInfo(missing).size(), qint64(0));
    FileTransferIO folder;
    // For a folder the call succeeds without opening anything, so callers need isOpenLockFile() to
    // know whether there is a file to write.
    QVERIFY(folder.initWriteFile(m_dir->path()));
    QVERIFY(!folder.isOpenLockFile());
    // Only the file itself is created; missing parent folders make the call fail.
    QVERIFY(!io.initWriteFile(path(QStringLiteral("no/such/folder/x.bin"))));
}

void TestFileTransferIO::readsExactlyOrFails()
{
    const QString file = path(QStringLiteral("source.bin"));
    const QByteArray bytes = pattern(1000, 'q');
    QVERIFY(writeFile(file, bytes));
    FileTransferIO io;
    QVERIFY(io.initReadFile(file));
    QCOMPARE(io.totalSize(), qint64(1000));
    QByteArray data;
    // 600 + 400 is exactly the size of 1000, the furthest a read may reach.
    QVERIFY(io.readFile(600, 400, data));
    QCOMPARE(data, bytes.mid(600));
    // One byte too far fails the whole read; it is not shortened to 399 bytes. Below, a start past
    // the end fails even for zero bytes.
    QVERIFY(!io.readFile(601, 400, data));
    QVERIFY(!io.readFile(1001, 0, data));
}

void TestFileTransferIO::closedFileRefusesReadAndWrite()
{
    FileTransferIO io;
    QByteArray data;
    QVERIFY(!io.readFile(0, 1, data));
    // Refusal is reported as 0 bytes written, not as the -1 that QIODevice uses.
    QCOMPARE(io.writeFile(0, "x"), qint64(0));
    QVERIFY(!io.renameFile(path(QStringLiteral("other"))));
    QVERIFY(!io.initReadFile(path(QStringLiteral("missing.bin"))));
}

void TestFileTransferIO::remoteNameIsTheContentDigest_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one block") << 4096;
    // 12305 bytes: dropping the 17 left after the last full 4096 would change the digest.
    QTest::newRow("blocks and a rest") << 3 * 4096 + 17;
}

void TestFileTransferIO::remoteNameIsTheContentDigest()
{
    QFETCH(int, size);
    const QString file = path(QStringLiteral("d.bin"));
    const QByteArray bytes = pattern(size, 'm');
    QVERIFY(writeFile(file, bytes));
    FileTransferIO io;
    QVERIFY(io.initReadFile(file));
    QCOMPARE(io.getRemoteName(), md5Of(bytes));
    QCOMPARE(io.encryptFile(file), md5Of(bytes));
    QCOMPARE(io.encryptFile(path(QStringLiteral("missing"))), QString());
}

// The digest of a file this object holds locked is read through its own open: it neither waits for
// the lock nor closes another descriptor of the file, and the lock is still there afterwards.
void TestFileTransferIO::digestOfTheLockedFileNeitherWaitsNorDropsTheLock()
{
    const QString file = path(QStringLiteral("held.bin"));
    const QByteArray bytes = pattern(9000, 'h');
    QVERIFY(writeFile(file, bytes));
    FileTransferIO io;
    QVERIFY(io.initWriteFile(file));
    QCOMPARE(io.encryptFile(file), md5Of(bytes));
    // Written at the old end, through the handle opened before the digest was taken, which must
    // still work.
    QCOMPARE(io.writeFile(9000, "z"), qint64(1));

    EkLockedFile other(file);
    QVERIFY(other.open(QIODevice::ReadOnly));
    // Opening is allowed, but the read lock is refused while io holds its own. The same call
    // succeeds after closeFile(true), so the refusal came from that lock.
    QVERIFY(!other.lock(EkLockedFile::ReadLock, false));
    io.closeFile(true);
    QVERIFY(other.lock(EkLockedFile::ReadLock, false));
    QCOMPARE(readFile(file), bytes + "z");
}

void TestFileTransferIO::folderScanRecordsFilesAndLeafFolders()
{
    const QString root = path(QStringLiteral("root"));
    const QByteArray b = pattern(70, 'b');
    const QByteArray z = pattern(33, 'z');
    QVERIFY(writeFile(root + QStringLiteral("/a/b.txt"), b));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/c")));
    QVERIFY(writeFile(root + QStringLiteral("/x/y/z.txt"), z));
    QVERIFY(writeFile(root + QStringLiteral("/.hidden"), "secret"));

    FileTransferIO io;
    QVERIFY(io.initReadFile(root));
    QVERIFY(io.isFolder());
    QVERIFY(!io.isOpenLockFile());
    QCOMPARE(io.getRemoteName(), QStringLiteral("root"));
    // 70 + 33 = 103: the 6 bytes of the hidden file are not counted, and it gets no entry either.
    QCOMPARE(io.totalSize(), qint64(b.size() + z.size()));

    // The map sorts by path, which frees the key comparison from the scan order. The expected list
    // must therefore be in sorted order.
    QMap<QString, EK_FOLDER_SUB_FILE_INFO> byName;
    for (int i = 0; i < io.subFileCount(); ++i) {
        const EK_FOLDER_SUB_FILE_INFO entry = io.getSubFileInfo(quint32(i));
        QCOMPARE(entry.bHasNext, i + 1 < io.subFileCount());
        QCOMPARE(entry.strLocalPath, QDir(root).absoluteFilePath(entry.strRelativePath));
        byName.insert(entry.strRelativePath, entry);
    }
    // "x" has a sub-folder of its own: it is made as the parent of its entries.
    QCOMPARE(byName.keys(),
        (QStringList { QStringLiteral("a"), QStringLiteral("a/b.txt"), QStringLiteral("c"), QStringLiteral("x/y"),
            QStringLiteral("x/y/z.txt") }));
    QCOMPARE(byName.value(QStringLiteral("a")).nItemType, quint32(1));
    QCOMPARE(byName.value(QStringLiteral("c")).nTotalSize, quint64(0));
    QCOMPARE(byName.value(QStringLiteral("a/b.txt")).nItemType, quint32(0));
    QCOMPARE(byName.value(QStringLiteral("a/b.txt")).strRemoteName, md5Of(b));
    QCOMPARE(byName.value(QStringLiteral("x/y/z.txt")).nTotalSize, quint64(z.size()));
    QVERIFY(byName.value(QStringLiteral("x/y")).strRemoteName.isEmpty());

    // An entry's file opens under a read lock; closing it keeps the table and the current key.
    quint32 index = 0;
    // This loop has no bound. It ends because the key check above proved the entry is there; an
    // unknown index just yields an empty path.
    while (io.getSubFileInfo(index).strRelativePath != QLatin1String("a/b.txt"))
        ++index;
    io.setCurrentIndex(index);
    QVERIFY(io.initReadFolderFile(index));
    QCOMPARE(io.getIOFilePath(), io.getSubFileInfo(index).strLocalPath);
    io.closeFile(false);
    QCOMPARE(io.getIOFilePath(), QString());
    QCOMPARE(io.subFileCount(), 5);
    io.closeFile(true);
    QCOMPARE(io.subFileCount(), 0);
    QVERIFY(!io.isFolder());
}

void TestFileTransferIO::emptyFolderHasNoEntries()
{
    const QString root = path(QStringLiteral("void"));
    QVERIFY(QDir().mkpath(root));
    FileTransferIO io;
    QVERIFY(io.initReadFile(root));
    QCOMPARE(io.subFileCount(), 0);
    QCOMPARE(io.totalSize(), qint64(0));
    QCOMPARE(io.getRemoteName(), QStringLiteral("void"));
}

void TestFileTransferIO::entryTableKeepsItsKeys()
{
    FileTransferIO io;
    EK_FOLDER_SUB_FILE_INFO entry;
    entry.strRelativePath = QStringLiteral("one");
    QCOMPARE(io.insertSubFileInfo(entry), quint32(0));
    entry.strRelativePath = QStringLiteral("two");
    QCOMPARE(io.insertSubFileInfo(entry), quint32(1));
    entry.strRelativePath = QStringLiteral("changed");
    io.updateFolderFileInfo(0, entry);
    // Key 7 was never inserted: the update is ignored and adds no entry, so the count stays 2.
    io.updateFolderFileInfo(7, entry);
    QCOMPARE(io.subFileCount(), 2);
    QCOMPARE(io.getSubFileInfo(0).strRelativePath, QStringLiteral("changed"));
    // An unknown key gives a blank entry whose bHasNext is true, so that flag does not prove that
    // an entry exists.
    const EK_FOLDER_SUB_FILE_INFO missing = io.getSubFileInfo(5);
    QVERIFY(missing.strRelativePath.isEmpty());
    QVERIFY(missing.bHasNext);
}

EK_TEST_GUILESS_MAIN(TestFileTransferIO)
#include "tst_filetransferio.moc"

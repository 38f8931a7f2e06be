/*
 * Checks a writer that gathers pieces in memory and puts them into a file once they reach a block
 * size, or when store() is called. Both append() and store() return false on a failed write and
 * can add the pieces they wrote to a list. The position tells where the written bytes end, the
 * held count what still waits.
 */
#include "ekheldfilewriter.h"
#include "ektest.h"

#include <QFile>
#include <QTemporaryDir>

using namespace EKSDK_NAMESPACE;

namespace {

// Different seeds give different bytes, so pieces lost or written out of order show up when
// contents are compared.
QByteArray pieceBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 17 + seed);
    return bytes;
}

// Reads through an open of its own, so it sees what has reached the file and not what a writer
// still holds. A file that cannot be opened also reads as empty.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEkHeldFileWriter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void piecesWaitForTheBlock();
    void writesFromTheGivenPosition();
    void failedWriteDropsWhatWasHeld();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestEkHeldFileWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Nothing reaches the file below the block size; at it, every piece held so far, in order.
void TestEkHeldFileWriter::piecesWaitForTheBlock()
{
    const QString path = m_dir->filePath(QStringLiteral("held.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    EkHeldFileWriter writer(&file, 0, 100);
    const QList<QByteArray> pieces { pieceBytes(40, 1), pieceBytes(40, 2), pieceBytes(40, 3), pieceBytes(7, 4) };
    QByteArrayList written;
    QVERIFY(writer.append(pieces.at(0), &written));
    QVERIFY(writer.append(pieces.at(1), &written));
    QCOMPARE(fileContent(path), QByteArray());
    QCOMPARE(writer.heldBytes(), qint64(80));
    QCOMPARE(writer.position(), qint64(0));
    // 40 + 40 + 40 = 120 reaches the block of 100, so all three go out whole; the last is not
    // split at the block's edge.
    QVERIFY(writer.append(pieces.at(2), &written));
    QCOMPARE(fileContent(path), pieces.at(0) + pieces.at(1) + pieces.at(2));
    QCOMPARE(written, pieces.mid(0, 3));
    QCOMPARE(writer.position(), qint64(120));
    QCOMPARE(writer.heldBytes(), qint64(0));
    QVERIFY(writer.append(pieces.at(3)));
    // The fourth piece was appended without a list, yet store() reports it: the list names what a
    // call writes, not what it was given.
    QVERIFY(writer.store(&written));
    QCOMPARE(fileContent(path), pieces.at(0) + pieces.at(1) + pieces.at(2) + pieces.at(3));
    QCOMPARE(written, pieces);
    QVERIFY(writer.store());
    QCOMPARE(writer.position(), qint64(127));
}

// A resumed file goes on after the bytes it keeps, whatever the file's own position.
void TestEkHeldFileWriter::writesFromTheGivenPosition()
{
    const QString path = m_dir->filePath(QStringLiteral("resumed.bin"));
    const QByteArray kept = pieceBytes(1000, 5);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(kept + pieceBytes(500, 6)), qint64(1500));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    EkHeldFileWriter writer(&file, 1000);
    const QByteArray more = pieceBytes(700, 7);
    QVERIFY(writer.append(more));
    QVERIFY(writer.store());
    // 1700 bytes: the 700 new ones replace the 500 that followed the kept 1000 and run on past
    // them.
    QCOMPARE(fileContent(path), kept + more);
    // The writer keeps its own position and must leave the QFile's where it was.
    QCOMPARE(file.pos(), qint64(0));
}

// A file that cannot take the bytes: false, the reason, nothing held any more, the position where
// the bytes in the file end.
void TestEkHeldFileWriter::failedWriteDropsWhatWasHeld()
{
    const QString path = m_dir->filePath(QStringLiteral("read-only.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(pieceBytes(10, 8)), qint64(10));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    EkHeldFileWriter writer(&file, 10, 100);
    QVERIFY(writer.append(pieceBytes(60, 9)));
    QByteArrayList written;
    // The first 60 bytes stay under the block and do not touch the file, so the read-only open
    // shows only here, at 120.
    QVERIFY(!writer.append(pieceBytes(60, 10), &written));
    QVERIFY(!writer.errorString().isEmpty());
    QVERIFY(written.isEmpty());
    QCOMPARE(writer.heldBytes(), qint64(0));
    QCOMPARE(writer.position(), qint64(10));
    QCOMPARE(fileContent(path), pieceBytes(10, 8));

    QFile closed(path);
    EkHeldFileWriter notOpen(&closed, 0);
    // Five bytes are merely held, so append() succeeds even on a closed file and the failure
    // surfaces in store().
    QVERIFY(notOpen.append(pieceBytes(5, 1)));
    QVERIFY(!notOpen.store());
}

EK_TEST_GUILESS_MAIN(TestEkHeldFileWriter)
#include "tst_ekheldfilewriter.moc"

/*
 * Checks that EkFileChunkWriter, which reads a chunk from a device and frames it in one step,
 * yields the same bytes as the longer way through EkFileMessage and EkPackager. framedAsMessage()
 * builds the expected frame that way, and chunkBytes() makes the file contents. The writer is
 * given the fixed members once; frame() then takes the chunk's own numbers and corrects them when
 * the device gives fewer bytes than asked. Expected frames for a short read therefore have to be
 * built after frame() has run. The other tests cover reads that give no frame and a frame still
 * held while the next is made.
 */
#include "ekfilechunkwriter.h"
#include "ekfilemessage.h"
#include "ekfiletranstypes.h"
#include "ekpackager.h"
#include "ektest.h"

#include <QBuffer>

using namespace EKSDK_NAMESPACE;

namespace {

QByteArray chunkBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The shifted term keeps blocks apart. i * 31 alone repeats every 256 bytes, and 32000 is a
    // multiple of 256, so two neighbouring chunks of one file would be equal and a wrong offset
    // would go unseen. With it, byte 32000 is 62 higher than byte 0 (32000 >> 9 is 62).
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 31 + seed * 7 + (i >> 9));
    return bytes;
}

// The frame as the message layer builds it: a JSON object per chunk, encoded, then framed.
QByteArray framedAsMessage(QJsonObject fields, const EkFileChunkWriter::Chunk &chunk, const QByteArray &data)
{
    // fields is a copy, so these inserts do not reach the caller's object, which the next round
    // uses again.
    fields.insert(QStringLiteral("packid"), chunk.packId);
    fields.insert(QStringLiteral("startPos"), chunk.startPos);
    fields.insert(QStringLiteral("packageSize"), chunk.size);
    // The flag runs against its name: 0 marks the last chunk, 1 says that more follow.
    fields.insert(QStringLiteral("finish"), chunk.last ? 0 : 1);
    EkPackager packager;
    return packager.pack(EkFileMessage(fields, data).encode());
}

QJsonObject uploadFields(const QString &cid, const QString &name, const QString &org)
{
    // The total of 5000000000 does not fit in 32 bits, so a writer that narrowed it would produce
    // another text.
    return { { QStringLiteral("action"), ActionUploadData }, { QStringLiteral("cid"), cid },
        { QStringLiteral("filetrantype"), TransferOffline }, { QStringLiteral("loadType"), ModeUpload },
        { QStringLiteral("ekid"), 10001 }, { QStringLiteral("orgid"), org },
        { QStringLiteral("totalSize"), qint64(5000000000LL) }, { QStringLiteral("remoteName"), name } };
}

} // namespace

class TestEkFileChunkWriter : public QObject
{
    Q_OBJECT
private slots:
    void framesAsTheMessageLayerDoes_data();
    void framesAsTheMessageLayerDoes();
    void fileThatShrankMakesAShorterChunk();
    void fileThatGivesNothingMakesNoFrame();
    void frameStillHeldKeepsItsBytes();
};

// Byte for byte the frame of EkFileMessage(...).encode(): members in key order, the chunk's own
// numbers wherever they fall among the others, texts escaped as Qt escapes them.
void TestEkFileChunkWriter::framesAsTheMessageLayerDoes_data()
{
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<qint64>("packId");
    QTest::addColumn<qint64>("startPos");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("last");

    // In key order the chunk's members fall between these: finish after filetrantype, packageSize
    // and packid after orgid, startPos after remoteName. The writer has to weave them in, not
    // append them.
    const QJsonObject upload = uploadFields(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"),
        QStringLiteral("0b7ff9ee3cb3caf2c982c0eb5be30e98"), QStringLiteral("1001"));
    QTest::newRow("first chunk") << upload << qint64(1) << qint64(0) << 32000 << false;
    QTest::newRow("middle chunk") << upload << qint64(99999) << qint64(3199968000LL) << 32000 << false;
    // The position and the single byte add up to the total: 4999999999 + 1 = 5000000000.
    QTest::newRow("last, short") << upload << qint64(156251) << qint64(4999999999LL) << 1 << true;
    QTest::newRow("position past 2^40") << upload << qint64(7) << qint64(1LL << 40) << 32000 << false;
    // The chunk ends at 2^53 - 1, the top of the range in which a double, and so a JSON number,
    // holds every whole number exactly.
    QTest::newRow("position just under 2^53")
        << upload << qint64(2147483647) << qint64((1LL << 53) - 32001) << 32000 << true;
    QTest::newRow("texts to escape") << uploadFields(
        QString::fromUtf8("c\"i\\d\n\t\x01/"), QString::fromUtf8("报告 \"final\".pdf"), QString::fromUtf8("10é01"))
                                     << qint64(3) << qint64(64000) << 500 << false;
    QTest::newRow("a download chunk: few members, startPos among them") << QJsonObject {
        { QStringLiteral("action"), ActionDownloadData }, { QStringLiteral("cid"), QStringLiteral("s") }
    } << qint64(12) << qint64(352000) << 32000 << false;
    QTest::newRow("no other members at all") << QJsonObject() << qint64(1) << qint64(0) << 10 << true;
    // Asking for 0 bytes still makes a frame, with an empty data part. That differs from asking
    // for bytes and getting none, which gives a null frame.
    QTest::newRow("an empty chunk") << QJsonObject { { QStringLiteral("action"), ActionDownloadData } } << qint64(1)
                                    << qint64(0) << 0 << true;
    QTest::newRow("members that sort after all of the chunk's")
        << QJsonObject { { QStringLiteral("zzz"), true }, { QStringLiteral("totalSize"), 40 } } << qint64(2)
        << qint64(32000) << 8 << true;
}

void TestEkFileChunkWriter::framesAsTheMessageLayerDoes()
{
    QFETCH(QJsonObject, fields);
    QFETCH(qint64, packId);
    QFETCH(qint64, startPos);
    QFETCH(int, size);
    QFETCH(bool, last);
    QByteArray data = chunkBytes(size, int(packId));
    QBuffer file(&data);
    QVERIFY(file.open(QIODevice::ReadOnly));
    EkFileChunkWriter writer(fields);
    EkFileChunkWriter::Chunk chunk { packId, startPos, size, last };
    // Twice: the second frame reuses the first one's buffer.
    for (int round = 0; round < 2; ++round) {
        // frame() reads from where the device stands; startPos only goes into the JSON text. That
        // is why a buffer of 32000 bytes can serve a chunk at position 3199968000, and why the
        // second round has to rewind.
        QVERIFY(file.seek(0));
        // The frame lives for one round only, so nothing holds the writer's buffer when the next
        // one is made.
        const QByteArray frame = writer.frame(&chunk, &file);
        QCOMPARE(frame, framedAsMessage(fields, chunk, data));
        QCOMPARE(chunk.size, size);
        QCOMPARE(chunk.last, last);
    }
}

// As the message layer sent a short read: what the file still gave, as a chunk that is not the
// last, with its own size; the next read from there gives nothing.
void TestEkFileChunkWriter::fileThatShrankMakesAShorterChunk()
{
    const QJsonObject fields = uploadFields(QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("1"));
    QByteArray data = chunkBytes(50000, 4);
    QBuffer file(&data);
    QVERIFY(file.open(QIODevice::ReadOnly));
    EkFileChunkWriter writer(fields);
    EkFileChunkWriter::Chunk first { 1, 0, 32000, false };
    QCOMPARE(writer.frame(&first, &file), framedAsMessage(fields, first, data.left(32000)));
    EkFileChunkWriter::Chunk second { 2, 32000, 32000, true };
    // Kept in a variable because frame() changes second: 18000 of the 32000 bytes asked for are
    // left, and the expected frame below must carry the corrected size and flag.
    const QByteArray frame = writer.frame(&second, &file);
    QCOMPARE(second.size, 18000);
    QCOMPARE(second.last, false);
    QCOMPARE(frame, framedAsMessage(fields, second, data.mid(32000)));
    // Asks for what a file of 64000 bytes would still have after 50000.
    EkFileChunkWriter::Chunk third { 3, 50000, 14000, true };
    QVERIFY(writer.frame(&third, &file).isNull());
}

void TestEkFileChunkWriter::fileThatGivesNothingMakesNoFrame()
{
    EkFileChunkWriter writer({ { QStringLiteral("cid"), QStringLiteral("c") } });
    QBuffer empty;
    QVERIFY(empty.open(QIODevice::ReadOnly));
    EkFileChunkWriter::Chunk chunk { 1, 0, 32000, true };
    QVERIFY(writer.frame(&chunk, &empty).isNull());
    // Larger than a data part can be.
    QByteArray big(EkFileMessage::MaxPartSize + 1, 'b');
    QBuffer file(&big);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The device could deliver all these bytes; it is the size alone that rules out a frame.
    EkFileChunkWriter::Chunk tooLarge { 1, 0, big.size(), true };
    QVERIFY(writer.frame(&tooLarge, &file).isNull());
}

// A frame still waiting in a socket's queue is not overwritten by the next one.
void TestEkFileChunkWriter::frameStillHeldKeepsItsBytes()
{
    const QJsonObject fields { { QStringLiteral("cid"), QStringLiteral("held") } };
    QByteArray data = chunkBytes(64000, 9);
    QBuffer file(&data);
    QVERIFY(file.open(QIODevice::ReadOnly));
    EkFileChunkWriter writer(fields);
    EkFileChunkWriter::Chunk first { 1, 0, 32000, false };
    const QByteArray held = writer.frame(&first, &file);
    // A deep copy from pointer and size. Plain assignment would share held's bytes, and the
    // comparison below would pass even if they had been overwritten.
    const QByteArray copy(held.constData(), held.size());
    EkFileChunkWriter::Chunk second { 2, 32000, 32000, true };
    const QByteArray next = writer.frame(&second, &file);
    QCOMPARE(held, copy);
    QCOMPARE(next, framedAsMessage(fields, second, data.mid(32000)));
}

EK_TEST_GUILESS_MAIN(TestEkFileChunkWriter)
#include "tst_ekfilechunkwriter.moc"

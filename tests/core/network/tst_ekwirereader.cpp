/*
 * Checks that EkWireReader takes little-endian fields one after another from a byte packet while
 * it keeps a position and a failure state. Strict reads need the whole field and fail the reader
 * when bytes are missing; lenient reads take what is there. In the data-driven tests a _data slot
 * fills a table, and Qt Test runs the slot of the same name once per row, with columns choosing
 * the call and its arguments. Position and failure state are compared as well as values, because
 * later reads depend on both.
 */
#include "ekwirereader.h"
#include "ektest.h"

using namespace EKSDK_NAMESPACE;

// Each slot builds its own readers, so no state passes from one test to the next.
class TestEkWireReader : public QObject
{
    Q_OBJECT

private slots:
    void strictFieldsInOrder();
    void strictShortReadFailsForGood_data();
    void strictShortReadFailsForGood();
    void lenientReads_data();
    void lenientReads();
    void textInPlaceReadsAsTheBytesDo_data();
    void textInPlaceReadsAsTheBytesDo();
    void singleByte();
    void positionIsNeverOutOfRange();
};

void TestEkWireReader::strictFieldsInOrder()
{
    // The literals join into one packet whose pieces follow the order of the reads below. Numbers
    // lie low byte first, so 34 12 reads as 0x1234, and the three texts carry length prefixes of
    // one, two and four bytes. The uuid is the exception: its bytes stand in the order in which it
    // is written.
    const QByteArray packet = QByteArray::fromHex("7f" "3412" "78563412" "feffffff" "0807060504030201"
                                                  "000000000000f83f" "03616263" "0200" "6869" "01000000" "7a"
                                                  "00112233445566778899aabbccddeeff");
    EkWireReader reader(packet);
    QCOMPARE(reader.u8(), quint8(0x7F));
    QCOMPARE(reader.u16(), quint16(0x1234));
    QCOMPARE(reader.u32(), quint32(0x12345678));
    QCOMPARE(reader.i32(), qint32(-2));
    QCOMPARE(reader.i64(), qint64(0x0102030405060708LL));
    QCOMPARE(reader.f64(), 1.5);
    QCOMPARE(reader.text8(), QByteArray("abc"));
    QCOMPARE(reader.text16(), QByteArray("hi"));
    QCOMPARE(reader.text32(), QByteArray("z"));
    QCOMPARE(reader.uuid(), QUuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}")));
    // A field read with the wrong width would shift those after it, so ending exactly here also
    // confirms the sizes.
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.failed());
}

void TestEkWireReader::strictShortReadFailsForGood_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("read");
    QTest::newRow("u16 of 1 byte") << QByteArray::fromHex("01") << "u16";
    QTest::newRow("u32 of 3 bytes") << QByteArray::fromHex("010203") << "u32";
    QTest::newRow("i64 of 7 bytes") << QByteArray::fromHex("01020304050607") << "i64";
    QTest::newRow("f64 of 7 bytes") << QByteArray::fromHex("01020304050607") << "f64";
    // The prefix promises five bytes and only one follows.
    QTest::newRow("text8 longer than the packet") << QByteArray::fromHex("0561") << "text8";
    QTest::newRow("text16 longer than the packet") << QByteArray::fromHex("050061") << "text16";
    // As a signed 32-bit number this length is -1, which must not pass as a small size.
    QTest::newRow("text32 negative length") << QByteArray::fromHex("ffffffff61") << "text32";
    // The length is 2147483647. Adding it to position 4 would overflow a 32-bit int, so this row
    // guards the bounds check itself.
    QTest::newRow("text32 beyond the packet") << QByteArray::fromHex("ffffff7f61") << "text32";
    QTest::newRow("uuid of 15 bytes") << QByteArray(15, 'u') << "uuid";
    QTest::newRow("bytes negative") << QByteArray("abc") << "negative bytes";
    QTest::newRow("u8 of nothing") << QByteArray() << "u8";
}

void TestEkWireReader::strictShortReadFailsForGood()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, read);
    EkWireReader reader(packet);
    QVariant value;
    // The row's string picks the call, and an unmatched name such as "u8" ends in the last branch.
    // A new kind of read needs its own branch, or its row would test u8 instead.
    if (read == QLatin1String("u16"))
        value = reader.u16();
    else if (read == QLatin1String("u32"))
        value = reader.u32();
    else if (read == QLatin1String("i64"))
        value = reader.i64();
    else if (read == QLatin1String("f64"))
        value = reader.f64();
    else if (read == QLatin1String("text8"))
        value = reader.text8();
    else if (read == QLatin1String("text16"))
        value = reader.text16();
    else if (read == QLatin1String("text32"))
        value = reader.text32();
    else if (read == QLatin1String("uuid"))
        value = reader.uuid();
    else if (read == QLatin1String("negative bytes"))
        value = reader.bytes(-1);
    else
        value = reader.u8();
    QVERIFY(reader.failed());
    QVERIFY(value.toByteArray().isEmpty() || value.toDouble() == 0.0 || value.toUuid().isNull());
    // Sticky: bytes that are there are not read any more.
    reader.seek(0);
    // One strict, one padded and one cut read are tried, since the failure has to hold for all
    // three kinds. With the packet 01, a seek that cleared it would make this read return 1.
    QCOMPARE(reader.u8(), quint8(0));
    QCOMPARE(reader.u32Padded(), quint32(0));
    QVERIFY(reader.bytesCut(1).isEmpty());
    QVERIFY(reader.failed());
}

void TestEkWireReader::lenientReads_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("endPosition");
    QTest::addColumn<bool>("failed");
    // Missing high bytes count as zero, so 01 02 gives 0x0201, and the position stops at the
    // packet's end, not at 4.
    QTest::newRow("u32 padded, 2 bytes") << QByteArray::fromHex("0102") << "u32" << 0 << QVariant(0x0201u) << 2 << false;
    QTest::newRow("u32 padded, whole") << QByteArray::fromHex("ffffffff") << "u32" << 0 << QVariant(0xFFFFFFFFu) << 4
                                       << false;
    // Padding does not extend the sign: ff ff becomes 0x0000FFFF, which is 65535 and not -1.
    QTest::newRow("i32 padded, 2 bytes") << QByteArray::fromHex("ffff") << "i32" << 0 << QVariant(65535) << 2 << false;
    QTest::newRow("u16 padded, nothing") << QByteArray() << "u16" << 0 << QVariant(0u) << 0 << false;
    QTest::newRow("f64 padded, nothing") << QByteArray() << "f64" << 0 << QVariant(0.0) << 0 << false;
    QTest::newRow("cut to what is there") << QByteArray("abc") << "cut" << 5 << QVariant(QByteArray("abc")) << 3
                                          << false;
    // The text ends at the zero byte, yet the position moves over all six bytes of the field and
    // leaves only "!" unread. The explicit size 7 keeps the bytes after the zero in the packet.
    QTest::newRow("until zero, moves past the field") << QByteArray("abc\0de!", 7) << "zero" << 6
                                                      << QVariant(QByteArray("abc")) << 6 << false;
    QTest::newRow("until zero, cut short") << QByteArray("ab") << "zero" << 10 << QVariant(QByteArray("ab")) << 2
                                           << false;
    // Being lenient covers missing bytes only: a negative count fails the reader and leaves the
    // position alone.
    QTest::newRow("until zero, negative count") << QByteArray("ab") << "zero" << -1 << QVariant(QByteArray()) << 0
                                                << true;
    QTest::newRow("rest") << QByteArray("xyz") << "rest" << 0 << QVariant(QByteArray("xyz")) << 3 << false;
}

void TestEkWireReader::lenientReads()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, read);
    QFETCH(int, count);
    QFETCH(QVariant, expected);
    QFETCH(int, endPosition);
    QFETCH(bool, failed);
    EkWireReader reader(packet);
    QVariant value;
    // The u16 result is widened to uint so that its variant holds the same type as the expected
    // QVariant(0u).
    if (read == QLatin1String("u32"))
        value = reader.u32Padded();
    else if (read == QLatin1String("i32"))
        value = reader.i32Padded();
    else if (read == QLatin1String("u16"))
        value = uint(reader.u16Padded());
    else if (read == QLatin1String("f64"))
        value = reader.f64Padded();
    else if (read == QLatin1String("cut"))
        value = reader.bytesCut(count);
    else if (read == QLatin1String("zero"))
        value = reader.textUntilZero(count);
    else
        value = reader.rest();
    QCOMPARE(value, expected);
    QCOMPARE(reader.pos(), endPosition);
    QCOMPARE(reader.failed(), failed);
}

void TestEkWireReader::textInPlaceReadsAsTheBytesDo_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("failedBefore");
    QTest::newRow("whole text") << QByteArray("abc") << 3 << false;
    QTest::newRow("up to its zero byte") << QByteArray("abc\0de", 6) << 6 << false;
    QTest::newRow("a zero byte first: empty") << QByteArray("\0ab", 3) << 3 << false;
    QTest::newRow("no bytes: empty") << QByteArray("abc") << 0 << false;
    QTest::newRow("no bytes at the end: empty") << QByteArray() << 0 << false;
    QTest::newRow("cut at the packet's end") << QByteArray("ab") << 5 << false;
    QTest::newRow("negative count: null") << QByteArray("ab") << -1 << false;
    QTest::newRow("failed reader: null") << QByteArray("ab") << 2 << true;
    // Six bytes make two characters, and the seventh is the zero that ends them.
    QTest::newRow("UTF-8") << QByteArray("\xe5\xbc\xa0\xe4\xbc\x9f\0", 7) << 7 << false;
    // The last character lacks its third byte, so both ways of reading must replace the broken
    // part alike.
    QTest::newRow("broken UTF-8") << QByteArray("a\xe5\xbc") << 3 << false;
}

// The text read where it lies is the text of the bytes read: the same characters, null or empty
// alike (a stored column keeps the difference), the same position and state.
void TestEkWireReader::textInPlaceReadsAsTheBytesDo()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, count);
    QFETCH(bool, failedBefore);
    EkWireReader bytes(packet);
    EkWireReader text(packet);
    // A four-byte read fails both readers because the row's packet has two bytes. A row that sets
    // failedBefore therefore needs a packet shorter than four bytes.
    if (failedBefore) {
        bytes.u32();
        text.u32();
    }
    // Reading the bytes first and converting them afterwards is the reference for the direct read;
    // a null byte array converts to a null string.
    const QString expected = QString::fromUtf8(bytes.textUntilZero(count));
    const QString read = text.utf8UntilZero(count);
    QCOMPARE(read, expected);
    // QString's comparison treats null and empty as equal, so the difference needs a check of its
    // own.
    QCOMPARE(read.isNull(), expected.isNull());
    QCOMPARE(text.pos(), bytes.pos());
    QCOMPARE(text.failed(), bytes.failed());
}

void TestEkWireReader::singleByte()
{
    // Reading starts at position 1, so the only byte left is 05.
    EkWireReader reader(QByteArray::fromHex("2705"), 1);
    // The preset differs from the byte to be read, and when set again below it shows that a failed
    // read leaves the output untouched.
    uchar out = 0xAA;
    QVERIFY(reader.byte(out, 39));
    QCOMPARE(out, uchar(5));
    out = 0xAA;
    QVERIFY(!reader.byte(out, 39));
    QCOMPARE(out, uchar(0xAA));
    QVERIFY(reader.failed());
}

void TestEkWireReader::positionIsNeverOutOfRange()
{
    // A start position past the two bytes fails the reader at construction and leaves the position
    // at 0.
    EkWireReader beyond(QByteArray("ab"), 3);
    QVERIFY(beyond.failed());
    QCOMPARE(beyond.pos(), 0);

    EkWireReader reader(QByteArray("abcd"));
    reader.skip(2);
    QCOMPARE(reader.pos(), 2);
    // A negative skip does not step back: it fails the reader, and the position stays at 2.
    reader.skip(-1);
    QVERIFY(reader.failed());
    QCOMPARE(reader.pos(), 2);

    EkWireReader seeking(QByteArray("abcd"));
    seeking.seek(-3);
    QVERIFY(seeking.failed());
    // All four bytes still count as remaining, so the refused seek did not move the position.
    QCOMPARE(seeking.remaining(), 4);
}

EK_TEST_GUILESS_MAIN(TestEkWireReader)
#include "tst_ekwirereader.moc"

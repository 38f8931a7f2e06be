/*
 * Checks the bytes EkWireWriter produces and how it treats texts too long for their length prefix.
 * Fields are appended in call order, and packet() hands out the result. The plain text calls
 * refuse an oversized text, which fails the whole writer, while the Cut calls shorten it to whole
 * UTF-8 characters. Qt Test runs initTestCase() first; it sends this module's log lines to the
 * file that the refusal test reads back.
 */
#include "ekloggermanager.h"
#include "ekpaths.h"
#include "ekwirewriter.h"
#include "ektest.h"

#include <QFile>

using namespace EKSDK_NAMESPACE;

namespace {
// The log destination and the writers must share this name, and the log line expected below spells
// it out again.
const QString kModule = QStringLiteral("TestWireWriter");

// Gives an empty string when the file cannot be opened. A check that something is absent would
// then pass, so a caller should first look for a line that must be there.
QString logText()
{
    QFile file(EkPaths::logFolder() + QStringLiteral("/eksdk.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class TestEkWireWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fields_data();
    void fields();
    void lengthLimits_data();
    void lengthLimits();
    void refusalIsStickyAndLoggedOnce();
    void setI32AtPatchesInPlace();
    void cutTextsEndOnACharacterBoundary_data();
    void cutTextsEndOnACharacterBoundary();
};

void TestEkWireWriter::initTestCase()
{
    // The file name has to match the one logText() opens.
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {kModule}, Trace);
}

void TestEkWireWriter::fields_data()
{
    // The number selects a case in fields(). A number without a case writes nothing, so its row
    // would compare against an empty packet.
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("expected");
    // field: 0 u8 0x7F, 1 u16 0x1234, 2 u32 0x12345678, 3 i32 -2, 4 i64 0x0102030405060708,
    // 5 f64 1.5, 6 text8 abc, 7 text16 abc, 8 text32 abc, 9 uuid, 10 empty text8
    QTest::newRow("u8") << 0 << QByteArray::fromHex("7f");
    QTest::newRow("u16") << 1 << QByteArray::fromHex("3412");
    QTest::newRow("u32") << 2 << QByteArray::fromHex("78563412");
    QTest::newRow("i32 negative") << 3 << QByteArray::fromHex("feffffff");
    QTest::newRow("i64") << 4 << QByteArray::fromHex("0807060504030201");
    QTest::newRow("f64") << 5 << QByteArray::fromHex("000000000000f83f");
    QTest::newRow("text8") << 6 << QByteArray::fromHex("03616263");
    QTest::newRow("text16") << 7 << QByteArray::fromHex("0300616263");
    QTest::newRow("text32") << 8 << QByteArray::fromHex("03000000616263");
    QTest::newRow("uuid in RFC 4122 order") << 9 << QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // An empty text is still a field and takes one length byte of zero.
    QTest::newRow("empty text8") << 10 << QByteArray::fromHex("00");
}

void TestEkWireWriter::fields()
{
    QFETCH(int, field);
    QFETCH(QByteArray, expected);
    EkWireWriter writer;
    switch (field) {
    case 0: writer.u8(0x7F); break;
    case 1: writer.u16(0x1234); break;
    case 2: writer.u32(0x12345678); break;
    case 3: writer.i32(-2); break;
    case 4: writer.i64(0x0102030405060708LL); break;
    case 5: writer.f64(1.5); break;
    case 6: writer.text8("abc"); break;
    case 7: writer.text16("abc"); break;
    case 8: writer.text32("abc"); break;
    case 9: writer.uuid(QUuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"))); break;
    case 10: writer.text8(QByteArray()); break;
    }
    QVERIFY(!writer.failed());
    QCOMPARE(writer.packet(), expected);
}

void TestEkWireWriter::lengthLimits_data()
{
    QTest::addColumn<bool>("twoByte");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("refused");
    // 255 and 65535 are the largest lengths that one and two bytes can hold; one more must be
    // refused.
    QTest::newRow("one-byte 255") << false << 255 << false;
    QTest::newRow("one-byte 256") << false << 256 << true;
    QTest::newRow("two-byte 65535") << true << 65535 << false;
    QTest::newRow("two-byte 65536") << true << 65536 << true;
}

void TestEkWireWriter::lengthLimits()
{
    QFETCH(bool, twoByte);
    QFETCH(int, size);
    QFETCH(bool, refused);
    EkWireWriter writer(kModule, QStringLiteral("lengthLimits"));
    // A field already written shows that a refusal drops the whole packet, not just the text that
    // did not fit.
    writer.u8(1);
    const QByteArray text(size, 'x');
    if (twoByte)
        writer.text16(text);
    else
        writer.text8(text);
    QCOMPARE(writer.failed(), refused);
    QCOMPARE(writer.packet().isNull(), refused);
    if (!refused)
        QCOMPARE(writer.size(), 1 + (twoByte ? 2 : 1) + size);
}

void TestEkWireWriter::refusalIsStickyAndLoggedOnce()
{
    const QByteArray secret = QByteArray(300, 's');
    EkWireWriter writer(kModule, QStringLiteral("sticky"));
    // The first 300-byte text exceeds the 255 limit. The short fields after it must not revive the
    // writer, and the second long text must not log again.
    writer.u8(39).text8(secret).u8(1).text8("ok").text8(secret);
    QVERIFY(writer.failed());
    QVERIFY(writer.packet().isNull());
    QCOMPARE(writer.size(), 0);

    const QString log = logText();
    // The writer's name "sticky" is part of the searched text, which keeps refusals logged by
    // lengthLimits() out of the count.
    QCOMPARE(log.count(QStringLiteral("TestWireWriter::sticky: a text of 300 bytes does not fit")), 1);
    // The text itself never reaches the log.
    QVERIFY(!log.contains(QString::fromLatin1(secret.left(20))));
}

void TestEkWireWriter::setI32AtPatchesInPlace()
{
    EkWireWriter writer;
    writer.u8(87).i32(0).text8("ab");
    // The size is 1 + 4 + 1 + 2 = 8, so 3 is stored: the number of bytes after the i32 field,
    // which starts at offset 1.
    writer.setI32At(1, writer.size() - 5);
    // Four bytes from offset 5 would end at 9 in a packet of 8.
    writer.setI32At(5, 7); // would run past the end: ignored
    writer.setI32At(-1, 7);
    QCOMPARE(writer.packet(), QByteArray::fromHex("5703000000026162"));
}

void TestEkWireWriter::cutTextsEndOnACharacterBoundary_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("kept");

    const QByteArray han = QString::fromUtf8("\xe5\x91\xa8").toUtf8(); // three bytes
    const QByteArray face = QString::fromUtf8("\xf0\x9f\x98\x80").toUtf8(); // four bytes
    QTest::newRow("fits") << QByteArray("abc") << 3 << QByteArray("abc");
    QTest::newRow("ASCII") << QByteArray("abcd") << 3 << QByteArray("abc");
    QTest::newRow("limit after a whole character") << "a" + han + han << 4 << "a" + han;
    // The text has 7 bytes and its second three-byte character starts at offset 4. Limits 5 and 6
    // both split it, so the cut falls back to 4 bytes.
    QTest::newRow("limit inside a character") << "a" + han + han << 5 << "a" + han;
    QTest::newRow("limit on its last byte") << "a" + han + han << 6 << "a" + han;
    QTest::newRow("four-byte character") << face + face << 7 << face;
    QTest::newRow("nothing whole fits") << han << 2 << QByteArray();
    QTest::newRow("two-byte character") << QByteArray("\xc3\xa9\xc3\xa9") << 3 << QByteArray("\xc3\xa9");
}

void TestEkWireWriter::cutTextsEndOnACharacterBoundary()
{
    QFETCH(QByteArray, text);
    QFETCH(int, limit);
    QFETCH(QByteArray, kept);

    QCOMPARE(EkWireWriter::utf8Prefix(text, limit).toHex(), kept.toHex());
    // As a field: never refused, the length counts what was kept.
    const QByteArray long8 = QByteArray(250, 'x') + text.repeated(90);
    EkWireWriter writer(kModule, QStringLiteral("cut"));
    writer.text8Cut(long8).text16Cut(QByteArray(65530, 'x') + text.repeated(90));
    QVERIFY(!writer.failed());
    const QByteArray packet = writer.packet();
    // The cast matters because char may be signed, and a length such as 254 would then come out
    // negative.
    const int first = quint8(packet.at(0));
    QCOMPARE(packet.mid(1, first), EkWireWriter::utf8Prefix(long8, 255));
    // A split character would decode to a replacement character and encode back to different
    // bytes.
    QCOMPARE(QString::fromUtf8(packet.mid(1, first)).toUtf8(), packet.mid(1, first));
    // The second length lies right after the first text. For "a" and two three-byte characters the
    // sum is 1 + 254 + 2 + 65534 = 65791.
    QCOMPARE(packet.size(), 1 + first + 2 + qFromLittleEndian<quint16>(packet.constData() + 1 + first));
}

EK_TEST_GUILESS_MAIN(TestEkWireWriter)
#include "tst_ekwirewriter.moc"

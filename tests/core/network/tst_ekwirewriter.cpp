#include "ekloggermanager.h"
#include "ekpaths.h"
#include "ekwirewriter.h"
#include "ektest.h"

#include <QFile>

using namespace EKSDK_NAMESPACE;

namespace {
const QString kModule = QStringLiteral("TestWireWriter");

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
};

void TestEkWireWriter::initTestCase()
{
    EkLoggerManager::getInstance()->addDestination(QStringLiteral("eksdk.log"), {kModule}, Trace);
}

void TestEkWireWriter::fields_data()
{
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
    writer.u8(39).text8(secret).u8(1).text8("ok").text8(secret);
    QVERIFY(writer.failed());
    QVERIFY(writer.packet().isNull());
    QCOMPARE(writer.size(), 0);

    const QString log = logText();
    QCOMPARE(log.count(QStringLiteral("TestWireWriter::sticky: a text of 300 bytes does not fit")), 1);
    // The text itself never reaches the log.
    QVERIFY(!log.contains(QString::fromLatin1(secret.left(20))));
}

void TestEkWireWriter::setI32AtPatchesInPlace()
{
    EkWireWriter writer;
    writer.u8(87).i32(0).text8("ab");
    writer.setI32At(1, writer.size() - 5);
    writer.setI32At(5, 7); // would run past the end: ignored
    writer.setI32At(-1, 7);
    QCOMPARE(writer.packet(), QByteArray::fromHex("5703000000026162"));
}

EK_TEST_GUILESS_MAIN(TestEkWireWriter)
#include "tst_ekwirewriter.moc"

#include "caes.h"
#include "ekpackager.h"
#include "ektest.h"

#include <QtEndian>

using namespace EKSDK_NAMESPACE;

namespace {

QByteArray cipherOf(const QByteArray &payload)
{
    CAes aes;
    return aes.EncryptArray(payload);
}

// One block enciphered as it stands, without padding: lets a test choose the pad byte.
QByteArray rawBlockCipher(const QByteArray &block)
{
    CAes aes;
    const QByteArray key = CAes::configuredKey();
    QByteArray cipher(16, Qt::Uninitialized);
    aes.aesEncrypt(reinterpret_cast<const unsigned char *>(block.constData()), 16,
                   reinterpret_cast<const unsigned char *>(key.constData()),
                   reinterpret_cast<unsigned char *>(cipher.data()), 16);
    return cipher;
}

struct FrameParts
{
    QByteArray cipher;
    quint16 version = 1;
    char end = 0x03;
    int length = -1;
    bool badChecksum = false;
};

QByteArray frameOf(const FrameParts &parts)
{
    QByteArray frame;
    frame.append(char(0x02));
    char field[4];
    qToLittleEndian<quint16>(parts.version, field);
    frame.append(field, 2);
    qToLittleEndian<quint16>(quint16(parts.length >= 0 ? parts.length : parts.cipher.size() + 5), field);
    frame.append(field, 2);
    frame.append(parts.cipher);
    quint32 crc = quint32(EkPackager::getChecksum(parts.cipher));
    if (parts.badChecksum)
        crc ^= 0x5a5a5a5a;
    qToLittleEndian<quint32>(crc, field);
    frame.append(field, 4);
    frame.append(parts.end);
    return frame;
}

QByteArray packed(const QByteArray &payload)
{
    EkPackager packager;
    return packager.pack(payload);
}

struct Outcome
{
    QList<QByteArray> payloads;
    int badOrEmpty = 0;
    bool firstWasEmpty = false;
};

// Drives the packager the way every owner does: unpack while bytes remain; null stops.
Outcome drain(EkPackager &packager)
{
    Outcome outcome;
    bool first = true;
    for (int guard = 0; guard < 10000 && packager.recvLength() > 0; ++guard) {
        const QByteArray result = packager.unpack();
        if (result.isNull())
            break;
        if (result.isEmpty()) {
            ++outcome.badOrEmpty;
            if (first)
                outcome.firstWasEmpty = true;
        } else {
            outcome.payloads.append(result);
        }
        first = false;
    }
    return outcome;
}

} // namespace

class TestEkPackager : public QObject
{
    Q_OBJECT

private slots:
    void frameLayout_data();
    void frameLayout();
    void unpackBuffers_data();
    void unpackBuffers();
    void splitFrameWaits();
    void oversizePayloadIsRefused();
    void largeFramesRoundTrip();
};

void TestEkPackager::frameLayout_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << 0 << 5;
    QTest::newRow("1 byte") << 1 << 21;
    QTest::newRow("15 bytes") << 15 << 21;
    QTest::newRow("16 bytes") << 16 << 37;
}

void TestEkPackager::frameLayout()
{
    QFETCH(int, payloadSize);
    QFETCH(int, length);
    const QByteArray payload(payloadSize, 'p');
    const QByteArray frame = packed(payload);
    QCOMPARE(frame.size(), length + 5);
    QCOMPARE(frame.left(3).toHex(), QByteArray("020100"));
    QCOMPARE(int(qFromLittleEndian<quint16>(frame.constData() + 3)), length);
    QCOMPARE(frame.at(frame.size() - 1), char(0x03));
    const QByteArray cipher = frame.mid(5, length - 5);
    QCOMPARE(qFromLittleEndian<quint32>(frame.constData() + length), quint32(EkPackager::getChecksum(cipher)));
    if (payloadSize == 0)
        QCOMPARE(frame.toHex(), QByteArray("02010005000000000003"));
    else
        QCOMPARE(cipher, cipherOf(payload));
}

void TestEkPackager::unpackBuffers_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<bool>("firstIsEmpty");

    using List = QList<QByteArray>;
    const QByteArray a = "first payload";
    const QByteArray b = QByteArray("\x2b second, with a start byte \x02 inside", 37);
    const QByteArray frameA = packed(a);
    const QByteArray frameB = packed(b);

    QTest::newRow("one frame") << frameA << List{a} << false;
    QTest::newRow("two frames in one buffer") << frameA + frameB << List{a, b} << false;
    QTest::newRow("empty payload consumed, the next frame follows") << packed(QByteArray()) + frameB << List{b} << true;
    QTest::newRow("garbage before a frame") << QByteArray("\x01\xff garbage") + frameA << List{a} << false;
    QTest::newRow("garbage without start byte") << QByteArray("no start byte here") << List{} << false;

    FrameParts v0{cipherOf(a)};
    v0.version = 0;
    QTest::newRow("version 0 accepted") << frameOf(v0) << List{a} << false;
    FrameParts v2{cipherOf(a)};
    v2.version = 2;
    QTest::newRow("version 2 dropped") << frameOf(v2) + frameB << List{b} << true;
    FrameParts badEnd{cipherOf(a)};
    badEnd.end = 0x04;
    QTest::newRow("bad end byte") << frameOf(badEnd) + frameB << List{b} << true;
    FrameParts badCrc{cipherOf(a)};
    badCrc.badChecksum = true;
    QTest::newRow("bad checksum") << frameOf(badCrc) + frameB << List{b} << true;
    FrameParts shortLength{QByteArray()};
    shortLength.length = 3;
    QTest::newRow("length below 5") << frameOf(shortLength) + frameB << List{b} << true;
    QTest::newRow("cipher text not whole blocks") << frameOf({cipherOf(a).left(15)}) + frameB << List{b} << true;

    const QByteArray text15 = "abcdefghijklmno";
    QTest::newRow("pad larger than the text: consumed, nothing delivered")
        << frameOf({rawBlockCipher(text15 + char(40))}) + frameB << List{b} << true;
    QTest::newRow("negative pad keeps the whole text")
        << frameOf({rawBlockCipher(text15 + char(0x90))}) << List{text15 + char(0x90)} << false;

    QTest::newRow("payload that is exactly a frame is unwrapped") << packed(frameA) << List{a} << false;
    QTest::newRow("doubly wrapped") << packed(packed(frameA)) << List{a} << false;
    QTest::newRow("frame inside a longer text stays text")
        << packed("chat text: " + frameA) << List{"chat text: " + frameA} << false;
    QTest::newRow("frame followed by text stays text") << packed(frameA + "!") << List{frameA + "!"} << false;
    QTest::newRow("wrapped empty frame stays text")
        << packed(packed(QByteArray())) << List{packed(QByteArray())} << false;
}

void TestEkPackager::unpackBuffers()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(bool, firstIsEmpty);

    EkPackager packager;
    packager.appendData(buffer);
    const Outcome outcome = drain(packager);
    QCOMPARE(outcome.payloads, payloads);
    QCOMPARE(outcome.firstWasEmpty, firstIsEmpty);
    QCOMPARE(packager.recvLength(), 0);
}

void TestEkPackager::splitFrameWaits()
{
    const QByteArray payload = "split over many arrivals";
    const QByteArray frame = packed(payload);
    EkPackager packager;
    for (int i = 0; i < frame.size() - 1; ++i) {
        packager.appendData(frame.mid(i, 1));
        QVERIFY2(packager.unpack().isNull(), qPrintable(QStringLiteral("byte %1").arg(i)));
        QCOMPARE(packager.recvLength(), i + 1);
    }
    packager.appendData(frame.right(1));
    QCOMPARE(packager.unpack(), payload);
    QCOMPARE(packager.recvLength(), 0);

    // A frame's first half, then the rest together with the next frame.
    const QByteArray next = packed("next");
    packager.appendData(frame.left(9));
    QVERIFY(packager.unpack().isNull());
    packager.appendData(frame.mid(9) + next);
    const Outcome outcome = drain(packager);
    QCOMPARE(outcome.payloads, (QList<QByteArray>{payload, "next"}));
}

void TestEkPackager::oversizePayloadIsRefused()
{
    EkPackager packager;
    QVERIFY(packager.pack(QByteArray(EkPackager::maxPayloadSize() + 1, 'x')).isNull());
    QVERIFY(packager.pack(QByteArray(70000, 'x')).isNull());
}

void TestEkPackager::largeFramesRoundTrip()
{
    EkPackager sender;
    EkPackager receiver;
    for (int size : {1024, 32000, EkPackager::maxPayloadSize()}) {
        QByteArray payload(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            payload[i] = char(i * 31 + size);
        const QByteArray frame = sender.pack(payload);
        QVERIFY(!frame.isNull());
        QVERIFY(frame.size() <= 65535 + 5);
        receiver.appendData(frame);
        QCOMPARE(receiver.unpack(), payload);
    }
}

EK_TEST_GUILESS_MAIN(TestEkPackager)
#include "tst_ekpackager.moc"

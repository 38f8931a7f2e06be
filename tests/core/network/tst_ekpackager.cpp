/*
 * Checks how payloads are enciphered and framed, and how a receive buffer that may hold split,
 * joined, damaged or hostile bytes is turned back into payloads. Helpers build frames by hand,
 * with single fields made wrong on purpose, and a drain loop calls unpack until it returns null or
 * the buffer is empty. An empty result that is not null means that something was consumed but
 * nothing delivered, and the tests rely on that difference throughout. Later tests bound the time
 * spent on hostile input and compare the available decipher paths with the plain one.
 */
#include "caes.h"
#include "ekaesdecipher.h"
#include "ekhostileframes.h"
#include "ekpackager.h"
#include "ektest.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtEndian>

using namespace EKSDK_NAMESPACE;
using namespace EkHostileFrames;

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

// The defaults describe a valid frame, so a test sets the cipher text and then only the field it
// wants wrong.
struct FrameParts
{
    QByteArray cipher;
    quint16 version = 1;
    char end = 0x03;
    // Negative means that the length is worked out from the cipher text; any other value is
    // written as given, even if it contradicts the bytes that follow.
    int length = -1;
    bool badChecksum = false;
};

// Builds the layout independently of pack: start byte, version and length in two bytes each,
// cipher text, four checksum bytes, end byte. Numbers are little-endian.
QByteArray frameOf(const FrameParts &parts)
{
    QByteArray frame;
    frame.append(char(0x02));
    char field[4];
    qToLittleEndian<quint16>(parts.version, field);
    frame.append(field, 2);
    // The length counts what comes after it: the cipher text, four checksum bytes and the end
    // byte. A cipher text of 16 bytes gives 21, and the whole frame is five bytes longer, 26.
    qToLittleEndian<quint16>(quint16(parts.length >= 0 ? parts.length : parts.cipher.size() + 5), field);
    frame.append(field, 2);
    frame.append(parts.cipher);
    // The checksum covers the cipher text alone, so a wrong version, length or end byte leaves it
    // correct and is tested on its own.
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
    // Counts refused frames and frames with an empty payload together, since unpack answers both
    // with an empty array.
    int badOrEmpty = 0;
    bool firstWasEmpty = false;
};

// Drives the packager the way every owner does: unpack while bytes remain; null stops.
Outcome drain(EkPackager &packager)
{
    Outcome outcome;
    bool first = true;
    // The bound ends the loop if unpack keeps returning results without using up the buffer.
    for (int guard = 0; guard < 10000 && packager.recvLength() > 0; ++guard) {
        const QByteArray result = packager.unpack();
        // Has to come before the test for empty, because a null array counts as empty too.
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

// Each text has 13 bytes, which become one cipher block and a frame of 26 bytes, so the ten frames
// together take 260.
QList<QByteArray> tenPayloads()
{
    QList<QByteArray> payloads;
    for (int i = 0; i < 10; ++i)
        payloads.append("valid frame " + QByteArray::number(i));
    return payloads;
}

QByteArray framesOf(const QList<QByteArray> &payloads)
{
    QByteArray frames;
    for (const QByteArray &payload : payloads)
        frames += packed(payload);
    return frames;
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
    void packInPlaceFramesThePayloadWhereItLies_data();
    void packInPlaceFramesThePayloadWhereItLies();
    void appendFromReadsWhatTheDeviceHolds();
    void largeFramesRoundTrip();
    void claimedLengthThatCannotBeAFrameIsRefusedAtOnce();
    void badFrameResynchronisesOnceItsBytesArrived_data();
    void badFrameResynchronisesOnceItsBytesArrived();
    void hostileResyncUnpacksInLinearTime_data();
    void hostileResyncUnpacksInLinearTime();
    void checksumOfStretchesMatchesDirectChecksum();
    void everyDecipherPathUnpacksAsThePlainOne_data();
    void everyDecipherPathUnpacksAsThePlainOne();
    void longBadFramesInARowAreRefusedOnEveryPath_data();
    void longBadFramesInARowAreRefusedOnEveryPath();
};

void TestEkPackager::frameLayout_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("length");
    // An empty payload gets no cipher block at all, so only the checksum and the end byte are
    // counted.
    QTest::newRow("empty") << 0 << 5;
    QTest::newRow("1 byte") << 1 << 21;
    QTest::newRow("15 bytes") << 15 << 21;
    // A payload that fills its block gets a whole further block of padding: 32 bytes of cipher
    // text plus 5 make 37, while 15 bytes still fit into one block.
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
    // The header takes 5 bytes and the cipher text length - 5, so the checksum starts at offset
    // length. With a length of 21 it occupies bytes 21 to 24 and the end byte is at 25.
    QCOMPARE(qFromLittleEndian<quint32>(frame.constData() + length), quint32(EkPackager::getChecksum(cipher)));
    // The fixed bytes also pin the checksum of no data to zero.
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
    // The first call uses up the empty frame and returns an empty array; the frame behind it must
    // still come from the next call.
    QTest::newRow("empty payload consumed, the next frame follows") << packed(QByteArray()) + frameB << List{b} << true;
    // Bytes before the start byte are skipped within the call that delivers the frame, so no empty
    // result shows up first.
    QTest::newRow("garbage before a frame") << QByteArray("\x01\xff garbage") + frameA << List{a} << false;
    // Without a start byte nothing here can become a frame, so the bytes are dropped and the
    // buffer ends up empty instead of waiting.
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
    // Checksum and end byte alone need 5, so a length of 3 cannot describe a frame.
    shortLength.length = 3;
    QTest::newRow("length below 5") << frameOf(shortLength) + frameB << List{b} << true;
    // The length, 20, and the checksum both fit the 15 bytes given; only the block size is wrong.
    QTest::newRow("cipher text not whole blocks") << frameOf({cipherOf(a).left(15)}) + frameB << List{b} << true;

    const QByteArray text15 = "abcdefghijklmno";
    // The last deciphered byte is read as the number of bytes to cut off. 40 is more than the 16
    // there are, so nothing is left to deliver.
    QTest::newRow("pad larger than the text: consumed, nothing delivered")
        << frameOf({rawBlockCipher(text15 + char(40))}) + frameB << List{b} << true;
    // Read as a signed byte, 0x90 is -112. Nothing is cut off, and all 16 bytes arrive, the pad
    // byte included.
    QTest::newRow("negative pad keeps the whole text")
        << frameOf({rawBlockCipher(text15 + char(0x90))}) << List{text15 + char(0x90)} << false;

    QTest::newRow("payload that is exactly a frame is unwrapped") << packed(frameA) << List{a} << false;
    QTest::newRow("doubly wrapped") << packed(packed(frameA)) << List{a} << false;
    // Unwrapping applies only when the whole payload is one frame; a text before it, or a single
    // character after it as in the next row, leaves the payload as it is.
    QTest::newRow("frame inside a longer text stays text")
        << packed("chat text: " + frameA) << List{"chat text: " + frameA} << false;
    QTest::newRow("frame followed by text stays text") << packed(frameA + "!") << List{frameA + "!"} << false;
    QByteArray deep = "x";
    for (int level = 0; level < 20; ++level)
        deep = packed(deep);
    QByteArray sixteenUnwrapped = "x";
    for (int level = 0; level < 4; ++level)
        sixteenUnwrapped = packed(sixteenUnwrapped);
    // The text is packed 20 times above and once more here, 21 layers in all. Unpacking takes off
    // the outer one and then at most 16 more, which leaves the 4 layers expected.
    QTest::newRow("at most 16 levels unwrapped") << packed(deep) << List{sixteenUnwrapped} << false;
    // Unwrapping this one would leave nothing to deliver, so the ten bytes of the inner frame are
    // handed over as they are.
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
    // Refused frames and garbage must be used up as well, or they would stand in the way of later
    // data.
    QCOMPARE(packager.recvLength(), 0);
}

void TestEkPackager::splitFrameWaits()
{
    const QByteArray payload = "split over many arrivals";
    const QByteArray frame = packed(payload);
    EkPackager packager;
    // Each shorter prefix must give null, not empty, and must stay in the buffer whole: after byte
    // i the buffer holds i + 1 bytes.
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
    // Nine bytes end inside the cipher text, after the 5 header bytes and 4 bytes of the block, so
    // the length is known but the frame is not complete.
    packager.appendData(frame.left(9));
    QVERIFY(packager.unpack().isNull());
    packager.appendData(frame.mid(9) + next);
    const Outcome outcome = drain(packager);
    QCOMPARE(outcome.payloads, (QList<QByteArray>{payload, "next"}));
}

// The two-byte length sets the limit. The longest cipher text of whole blocks that fits is 65,520
// bytes, for a length of 65,525, and at least one of those bytes is padding.
void TestEkPackager::oversizePayloadIsRefused()
{
    EkPackager packager;
    QVERIFY(packager.pack(QByteArray(EkPackager::maxPayloadSize() + 1, 'x')).isNull());
    // 70,000 bytes would need a length of 70,021, which cut to 16 bits reads 4,485: a header that
    // looks right and claims far too little.
    QVERIFY(packager.pack(QByteArray(70000, 'x')).isNull());
    // In place: refused, the buffer as it was.
    const QByteArray tooLarge
        = QByteArray(EkPackager::payloadOffset, '\0') + QByteArray(EkPackager::maxPayloadSize() + 1, 'x');
    QByteArray frame = tooLarge;
    QVERIFY(!packager.packInPlace(&frame));
    QCOMPARE(frame, tooLarge);
}

// Frames read from a device straight into the receive buffer unpack as appended ones do, at most
// the given number of bytes at a time.
void TestEkPackager::appendFromReadsWhatTheDeviceHolds()
{
    const QList<QByteArray> payloads = tenPayloads();
    QByteArray stream = framesOf(payloads);
    QBuffer device(&stream);
    QVERIFY(device.open(QIODevice::ReadOnly));
    EkPackager packager;
    QList<QByteArray> got;
    while (!device.atEnd()) {
        const qint64 left = device.bytesAvailable();
        // Returns the number of bytes read. Of the 260 bytes, 37 reads take 7 each and the last
        // takes the one that is left.
        QCOMPARE(packager.appendFrom(&device, 7), qMin<qint64>(7, left));
        got += drain(packager).payloads;
    }
    QCOMPARE(got, payloads);
    QCOMPARE(packager.appendFrom(&device, 7), qint64(0));
    QCOMPARE(packager.recvLength(), 0);
}

void TestEkPackager::packInPlaceFramesThePayloadWhereItLies_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<bool>("roomReserved");
    // 15, 16 and 17 lie around the step from one cipher block to two; 0 and the largest payload
    // are the ends of the range.
    for (int size : { 0, 1, 15, 16, 17, 32346, EkPackager::maxPayloadSize() }) {
        QTest::addRow("%d bytes", size) << size << false;
        QTest::addRow("%d bytes, room reserved", size) << size << true;
    }
}

// The same frame as the one built from the cipher text alone; the payload's bytes are not copied
// elsewhere first when room for the frame was reserved.
void TestEkPackager::packInPlaceFramesThePayloadWhereItLies()
{
    QFETCH(int, payloadSize);
    QFETCH(bool, roomReserved);
    QByteArray payload(payloadSize, Qt::Uninitialized);
    for (int i = 0; i < payloadSize; ++i)
        payload[i] = char(i * 13 + 7);
    QByteArray frame;
    if (roomReserved)
        frame.reserve(EkPackager::frameSize(payloadSize));
    // The caller leaves room for the header and puts the payload behind it. The bytes in that room
    // are not set here; packInPlace has to fill them.
    frame.resize(EkPackager::payloadOffset);
    frame.append(payload);
    // Taken before packing: had the array been moved to a larger block of memory, the address
    // would differ afterwards. That is promised only where the full frame size was reserved.
    const char *before = frame.constData();
    EkPackager packager;
    QVERIFY(packager.packInPlace(&frame));
    QCOMPARE(frame, frameOf({ cipherOf(payload) }));
    QCOMPARE(frame.size(), EkPackager::frameSize(payloadSize));
    if (roomReserved)
        QCOMPARE(frame.constData(), before);
}

void TestEkPackager::largeFramesRoundTrip()
{
    EkPackager sender;
    EkPackager receiver;
    // The same two packagers serve all sizes, so whatever a frame leaves behind in them must not
    // spoil the next.
    for (int size : {1024, 32000, EkPackager::maxPayloadSize()}) {
        QByteArray payload(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            payload[i] = char(i * 31 + size);
        const QByteArray frame = sender.pack(payload);
        QVERIFY(!frame.isNull());
        // The largest value of the length field plus the five bytes it does not count.
        QVERIFY(frame.size() <= 65535 + 5);
        receiver.appendData(frame);
        QCOMPARE(receiver.unpack(), payload);
    }
}

// A header whose length leaves no whole cipher blocks (65,535 here) can never begin a frame: the
// frames behind it come at once instead of waiting for 64 KiB more.
void TestEkPackager::claimedLengthThatCannotBeAFrameIsRefusedAtOnce()
{
    EkPackager packager;
    // A length of 65,535 leaves 65,530 bytes for the cipher text, which is 4,095 blocks and 10
    // bytes over. The header alone is enough to refuse it.
    packager.appendData(header(0xFFFF) + framesOf(tenPayloads()));
    const Outcome outcome = drain(packager);
    QCOMPARE(outcome.payloads, tenPayloads());
    QCOMPARE(packager.recvLength(), 0);
}

void TestEkPackager::badFrameResynchronisesOnceItsBytesArrived_data()
{
    QTest::addColumn<bool>("badEndByte");
    QTest::newRow("end byte wrong") << true;
    QTest::newRow("checksum wrong") << false;
}

// A plausible header (whole blocks) claiming 65,525 bytes, with ten valid frames among the bytes
// it claims: they wait until the claim is complete, then the claim is refused and every one of
// them is found again.
void TestEkPackager::badFrameResynchronisesOnceItsBytesArrived()
{
    QFETCH(bool, badEndByte);
    const int length = 65525;
    const QByteArray frames = framesOf(tenPayloads());
    QByteArray claim = header(quint16(length)) + frames;
    // Fills the claim up to 65,525 bytes; the five bytes added next bring it to 65,530, the size
    // of the frame its header announces.
    claim += QByteArray(length + 5 - 5 - claim.size(), '\0');
    // The stored checksum is zero in both cases. With the end byte 0x03 only the checksum can give
    // the claim away; with 0x04 the end byte is wrong as well.
    claim += badEndByte ? QByteArray("\0\0\0\0\x04", 5) : QByteArray("\0\0\0\0\x03", 5);

    EkPackager packager;
    // One byte is held back: as long as the claim may still turn out to be a frame, the valid
    // frames inside it must not be delivered.
    packager.appendData(claim.left(claim.size() - 1));
    QVERIFY(drain(packager).payloads.isEmpty());
    const QByteArray after = packed("after the claim");
    packager.appendData(claim.right(1) + after);
    const Outcome outcome = drain(packager);
    QCOMPARE(outcome.payloads, tenPayloads() + QList<QByteArray>{"after the claim"});
    QCOMPARE(packager.recvLength(), 0);
}

void TestEkPackager::hostileResyncUnpacksInLinearTime_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("size");
    for (int kib : {128, 512}) {
        QTest::addRow("02 00 00 F1 FF 03, %d KiB", kib) << unevenClaim() << kib * 1024;
        QTest::addRow("whole-block claims, %d KiB", kib) << wholeBlockClaim() << kib * 1024;
    }
}

// Each candidate's checksum used to cost a copy and a CRC of up to 64 KiB: 512 KiB of such input
// took seconds. A valid frame at the end shows nothing was lost.
void TestEkPackager::hostileResyncUnpacksInLinearTime()
{
    QFETCH(QByteArray, pattern);
    QFETCH(int, size);
    const QByteArray hostile = repeatedTo(pattern, size);
    EkPackager packager;
    QElapsedTimer timer;
    timer.start();
    // Draining after each piece makes the packager look at its unfinished claims again and again,
    // which is where repeated work would add up.
    for (int at = 0; at < hostile.size(); at += 1400) {
        packager.appendData(hostile.mid(at, 1400));
        drain(packager);
    }
    // The last claims wait for bytes that never come; filler completes them.
    packager.appendData(QByteArray(65540, '\0') + packed("valid"));
    const Outcome outcome = drain(packager);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(outcome.payloads, QList<QByteArray>{"valid"});
    // The same limit holds for 128 KiB and for 512 KiB, so time that grew with the square of the
    // size would show in the larger rows.
    QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

void TestEkPackager::checksumOfStretchesMatchesDirectChecksum()
{
    QByteArray bytes(20000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 13);
    QList<QPair<int, int>> stretches;
    // The starts lie on and next to multiples of 64 and 4,096, and the ends include the start
    // itself, which asks for the checksum of nothing.
    for (int from : {0, 1, 63, 64, 65, 1000, 4095, 4096, 4097, 9000}) {
        for (int to : {from, from + 1, from + 64, from + 700, from + 4096, from + 8200, 20000})
            stretches.append({from, qMin(to, 20000)});
    }
    // Forward, then backward: ends that move on and ends that go back before their last position.
    EkSpanCrc forward, backward;
    for (int i = 0; i < stretches.size(); ++i) {
        // Both objects answer all 70 stretches, one in list order and one in reverse, so a result
        // may not depend on what was asked before.
        for (auto [spans, stretch] : {std::make_pair(&forward, stretches.at(i)),
                 std::make_pair(&backward, stretches.at(stretches.size() - 1 - i))}) {
            const quint32 direct = quint32(
                EkPackager::getChecksum(bytes.mid(stretch.first, stretch.second - stretch.first)));
            QCOMPARE(spans->of(bytes.constData(), stretch.first, stretch.second), direct);
        }
    }
}

void TestEkPackager::everyDecipherPathUnpacksAsThePlainOne_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<quint32>("seed");
    // The paths on offer come from EkAesDecipher at run time, so the number of rows can differ
    // between machines.
    for (EkAesDecipher::Path path : EkAesDecipher::availablePaths())
        for (quint32 seed : {1u, 2u, 3u})
            QTest::addRow("%s, seed %u", EkAesDecipher::pathName(path), seed) << int(path) << seed;
}

// Frames of every payload length up to 700 bytes and a few long ones, in random order, about one in
// eight spoilt (a cipher byte or the checksum changed), arriving in pieces of random size: each
// decipher path (which checks a frame's checksum as it deciphers it) unpacks the payloads of the
// frames left whole and refuses the others as OpenSSL's decipher and a separate CRC do.
void TestEkPackager::everyDecipherPathUnpacksAsThePlainOne()
{
    QFETCH(int, path);
    QFETCH(quint32, seed);
    // Seeded by the row: sizes, contents, damage and order are the same each time a row is run.
    QRandomGenerator random(seed);
    QList<int> sizes;
    for (int size = 0; size <= 700; ++size)
        sizes << size;
    sizes << 4096 << 32000 << EkPackager::maxPayloadSize();
    std::shuffle(sizes.begin(), sizes.end(), random);
    QByteArray stream;
    QList<QByteArray> whole;
    for (int size : qAsConst(sizes)) {
        QByteArray payload(size, Qt::Uninitialized);
        for (char &byte : payload)
            byte = char(random.bounded(256));
        QByteArray frame = packed(payload);
        const int cipherSize = frame.size() - 10;
        // An empty payload has no cipher text and is left unspoilt. It is not added to the
        // expected list either, since unpacking it delivers nothing.
        if (random.bounded(8) == 0 && cipherSize > 0) {
            if (random.bounded(2) == 0)
                frame[5 + random.bounded(cipherSize)] = char(frame.at(5 + random.bounded(cipherSize)) ^ 0x5a);
            else
                frame[frame.size() - 2] = char(frame.at(frame.size() - 2) ^ 0x01);
        } else if (size > 0) {
            whole << payload;
        }
        stream += frame;
    }
    // Claims begun inside a spoilt frame wait for their bytes: filler completes them.
    stream += QByteArray(65540, '\0') + packed("end");
    whole << "end";

    // Each call starts its own generator from the same seed, so both paths get the stream cut at
    // the same places and differ only in how they decipher.
    auto unpackAll = [&stream, seed](EkAesDecipher::Path way) {
        EkAesDecipher::limitPath(way);
        QRandomGenerator pieces(seed);
        EkPackager packager;
        Outcome all;
        for (int at = 0; at < stream.size();) {
            const int piece = 1 + pieces.bounded(3000);
            packager.appendData(stream.mid(at, piece));
            at += piece;
            const Outcome some = drain(packager);
            all.payloads += some.payloads;
            all.badOrEmpty += some.badOrEmpty;
        }
        // The limit is set outside the packager and outlives it, so it is put back before another
        // packager is used.
        EkAesDecipher::limitPath(EkAesDecipher::Vaes);
        return all;
    };
    // The plain path gives the number of refused or empty results to compare with; the payloads
    // are checked against the sent ones as well.
    const Outcome plain = unpackAll(EkAesDecipher::None);
    const Outcome outcome = unpackAll(EkAesDecipher::Path(path));
    QCOMPARE(outcome.payloads.size(), whole.size());
    QCOMPARE(outcome.payloads, whole);
    QCOMPARE(outcome.payloads, plain.payloads);
    QCOMPARE(outcome.badOrEmpty, plain.badOrEmpty);
    QVERIFY(outcome.badOrEmpty > 0);
}

void TestEkPackager::longBadFramesInARowAreRefusedOnEveryPath_data()
{
    QTest::addColumn<int>("path");
    for (EkAesDecipher::Path path : EkAesDecipher::availablePaths())
        QTest::addRow("%s", EkAesDecipher::pathName(path)) << int(path);
}

// Frames of the longest kind whose checksum is wrong, one after another, each followed by a valid
// one: more of them than the packager deciphers before knowing their checksums, so the later ones
// are checked first, as the plain path checks all of them. Every one is refused, every valid frame
// comes.
void TestEkPackager::longBadFramesInARowAreRefusedOnEveryPath()
{
    QFETCH(int, path);
    const int length = 65525;
    QByteArray stream;
    QList<QByteArray> valid;
    for (int i = 0; i < 5; ++i) {
        // The claim is complete and ends in the right byte, so nothing but the zero checksum is
        // wrong. Its 65,520 zeros, the 5 header bytes and these 5 make 65,530.
        stream += header(quint16(length)) + QByteArray(length - 5, '\0') + QByteArray("\0\0\0\0\x03", 5);
        valid << "after claim " + QByteArray::number(i);
        stream += packed(valid.last());
    }
    EkAesDecipher::limitPath(EkAesDecipher::Path(path));
    EkPackager packager;
    Outcome outcome;
    for (int at = 0; at < stream.size(); at += 1400) {
        packager.appendData(stream.mid(at, 1400));
        const Outcome some = drain(packager);
        outcome.payloads += some.payloads;
        outcome.badOrEmpty += some.badOrEmpty;
    }
    // Put back before the comparisons, because a failed one leaves the method and the limit would
    // stay for the tests that follow.
    EkAesDecipher::limitPath(EkAesDecipher::Vaes);
    QCOMPARE(outcome.payloads, valid);
    // One refusal per claim: the zeros inside hold no start byte, so the search for the next frame
    // finds no further candidate there.
    QCOMPARE(outcome.badOrEmpty, 5);
    QCOMPARE(packager.recvLength(), 0);
}

EK_TEST_GUILESS_MAIN(TestEkPackager)
#include "tst_ekpackager.moc"

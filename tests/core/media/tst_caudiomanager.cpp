/*
 * Tests CAudioManager between two fake devices: PCM fed into a ChunkSource must come out as
 * sendAudioData packets, and packets handed to recvAudioData() or recvAudioDataSpx() must come out
 * as PCM in a CaptureSink. init() installs both devices in CAudioDevices and then starts a new
 * manager, so each test begins under Speex with its counters at zero; cleanup() takes this down
 * again. The helpers build valid payloads with the real encoders, and the tests then cut, mark or
 * lengthen them. Capture runs inside feed() itself, so packet counts can be compared right after
 * it.
 */
#include "caudio.h"
#include "caudiodevices.h"
#include "caudiomanager.h"
#include "cg729encoder.h"
#include "cspeexencoder.h"
#include "ektest.h"
#include "ektimings.h"
#include "ektone.h"
#include "testaudiodevices.h"

#include <QAudioDeviceInfo>
#include <QSignalSpy>

using namespace EKSDK_NAMESPACE;

namespace {
// One packet's worth of PCM in bytes: three Speex frames of 320 bytes, or six G.729A frames of
// 160. EkTone::tone() counts samples, hence the many kChunk / 2 below.
const int kChunk = CAudioManager::ChunkBytes;

// One sendAudioData emission. The fields stand in the order of the signal's arguments, which
// sentAt() relies on when it fills them by position.
struct Sent
{
    QByteArray frames;
    uchar aid;
    uchar bid;
    uchar sign;
    uchar type;
};

Sent sentAt(const QSignalSpy &spy, int index)
{
    const QList<QVariant> args = spy.at(index);
    return {args.at(0).toByteArray(), args.at(1).value<uchar>(), args.at(2).value<uchar>(), args.at(3).value<uchar>(),
            args.at(4).value<uchar>()};
}

// G.729A frames of a tone, 10 bytes each.
QByteArray g729Frames(int count, double hz = 600)
{
    // One tone runs through all the frames, and one encoder codes them in order, because its state
    // carries over from frame to frame.
    const QByteArray pcm = EkTone::tone(hz, count * CG729Encoder::FrameSamples);
    CG729Encoder encoder(0);
    QByteArray frames;
    for (int i = 0; i < count; ++i) {
        uchar coded[CG729Encoder::FrameBytes];
        // The cast comes before the addition, so the offset counts samples and not bytes.
        encoder.encode(reinterpret_cast<const qint16 *>(pcm.constData()) + i * CG729Encoder::FrameSamples, coded);
        frames.append(reinterpret_cast<const char *>(coded), CG729Encoder::FrameBytes);
    }
    return frames;
}

// Speex frames of a tone, each behind its length byte.
QList<QByteArray> speexFrames(int count, double hz = 600)
{
    const QByteArray pcm = EkTone::tone(hz, count * CSpeexEncoder::FrameSamples);
    CSpeexEncoder encoder;
    QList<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        char coded[CSpeexEncoder::MaxFrameBytes];
        const int length = encoder.encode(reinterpret_cast<const qint16 *>(pcm.constData()) + i * CSpeexEncoder::FrameSamples,
                                          coded, CSpeexEncoder::MaxFrameBytes);
        // The length varies with the content, so each frame is kept as an array of its own and
        // speexPayload() can write its size in front of it.
        frames.append(QByteArray(coded, length));
    }
    return frames;
}

// aid, bid, sign, then [frame 1][length 2][frame 2]...[0]
QByteArray speexPayload(const QList<QByteArray> &frames, uchar aid = 1, uchar bid = 0)
{
    QByteArray payload;
    // The first frame's length takes the place of the sign. Two frames of 20 bytes give 3 + 20 + 1
    // + 20 + 1 = 45 bytes. With an empty list value(0) is an empty array, so the length is 0.
    payload.append(char(aid)).append(char(bid)).append(char(frames.value(0).size()));
    for (int i = 0; i < frames.size(); ++i) {
        if (i > 0)
            payload.append(char(frames.at(i).size()));
        payload.append(frames.at(i));
    }
    return payload.append('\0');
}

// True only if every byte is exactly zero, and also for an empty array; tests that need sound to
// have been written check the size as well.
bool isSilent(const QByteArray &pcm)
{
    return pcm.count('\0') == pcm.size();
}
} // namespace

class TestCAudioManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void speexChunkLayout();
    void mutedCaptureIsCodedAsSilence();
    void g729SilenceGivesOneEmptyPacketPerInterval();
    void g729SignPlacesFramesInTheirSlots();
    void g729PacketSwitchesTheCodecUnlessMarked_data();
    void g729PacketSwitchesTheCodecUnlessMarked();
    void receivedCountersSetTheNextPacket();
    void speexDecodingIsBoundedByTheBytesPresent_data();
    void speexDecodingIsBoundedByTheBytesPresent();
    void shortPayloadsPlayNothing_data();
    void shortPayloadsPlayNothing();
    void playBufferWritesEachByteOnce();
    void stopClosesTheDevicesAndDropsWhatWasNotPlayed();
    void withoutSoundDevicesStartFailsCleanly();

private:
    ChunkSource *m_source = nullptr;
    CaptureSink *m_sink = nullptr;
    CAudioManager *m_manager = nullptr;
};

void TestCAudioManager::initTestCase()
{
    EkTimings::setScale(0.2); // the silence packet interval becomes 200 ms
}

// The devices must be installed before start(), which opens them. If start() fails here, Qt Test
// does not run the test function.
void TestCAudioManager::init()
{
    m_source = new ChunkSource(this);
    m_sink = new CaptureSink(this);
    CAudioDevices::setInput(m_source);
    CAudioDevices::setOutput(m_sink);
    m_manager = new CAudioManager(this);
    QVERIFY(m_manager->start());
}

// The manager goes first, while the devices it uses still exist. CAudioDevices is cleared before
// the devices are deleted, so that it holds no pointer to a deleted object.
void TestCAudioManager::cleanup()
{
    delete m_manager;
    CAudioDevices::setInput(nullptr);
    CAudioDevices::setOutput(nullptr);
    delete m_source;
    delete m_sink;
}

// A chunk under Speex: the sign is the first frame's length; the frames follow, each further one
// behind its length, and a 0 closes the payload. The coding is that of a fresh encoder.
void TestCAudioManager::speexChunkLayout()
{
    QCOMPARE(m_manager->getCodecType(), CAudioManager::CodecSpeex);
    QSignalSpy sent(m_manager, &CAudioManager::sendAudioData);
    const QByteArray pcm = EkTone::tone(500, 2 * kChunk / 2);
    m_source->feed(pcm.left(kChunk - 100));
    QCOMPARE(sent.count(), 0);
    // The first feed stopped 100 bytes short of a packet. The remaining kChunk + 100 bytes arrive
    // in pieces of 37, which split samples and frames in the middle, and must still give exactly
    // two packets.
    m_source->feed(pcm.mid(kChunk - 100), 37);
    QCOMPARE(sent.count(), 2);

    // One reference encoder serves both packets, since the manager's encoder also keeps its state
    // from one packet to the next.
    CSpeexEncoder reference;
    for (int packet = 0; packet < 2; ++packet) {
        QByteArray expected;
        for (int frame = 0; frame < 3; ++frame) {
            char coded[CSpeexEncoder::MaxFrameBytes];
            const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData() + packet * kChunk) + frame * 160;
            const int length = reference.encode(samples, coded, CSpeexEncoder::MaxFrameBytes);
            expected.append(char(length)).append(coded, length);
        }
        const Sent chunk = sentAt(sent, packet);
        QCOMPARE(chunk.type, uchar(CAudioManager::WireSpeex));
        QCOMPARE(chunk.aid, uchar(packet));
        QCOMPARE(chunk.bid, uchar(0));
        // The reference writes a length before every frame. The first of these is expected as the
        // sign, so it is cut off the frames, and the closing 0 is added. The aid counts up from 0,
        // and the bid stays 0 because nothing was received.
        QCOMPARE(chunk.sign, uchar(expected.at(0)));
        QCOMPARE(chunk.frames, expected.mid(1) + QByteArray(1, '\0'));
    }
}

void TestCAudioManager::mutedCaptureIsCodedAsSilence()
{
    m_manager->setMute(true);
    QSignalSpy sent(m_manager, &CAudioManager::sendAudioData);
    // All five chunks arrive with a single readyRead, so one notification has to yield five
    // packets. Muting changes what is coded, not how many packets go out.
    m_source->feed(EkTone::tone(500, 5 * kChunk / 2));
    QCOMPARE(sent.count(), 5);
    for (int i = 0; i < sent.count(); ++i) {
        const Sent chunk = sentAt(sent, i);
        // Under Speex the sign is the first frame's length in bytes; silence codes to fewer than
        // 10.
        QVERIFY2(chunk.sign < 10, qPrintable(QString::number(chunk.sign))); // no speech frame
    }
}

// Under G.729A silent frames are not sent; full silence gives one empty packet (sign 0) per
// interval since start() or the last one.
void TestCAudioManager::g729SilenceGivesOneEmptyPacketPerInterval()
{
    m_manager->setCodecType(CAudioManager::CodecG729A);
    QSignalSpy sent(m_manager, &CAudioManager::sendAudioData);
    const QByteArray silence(kChunk, '\0');
    // Let the detector settle on silence: no speech packets from here on.
    m_source->feed(QByteArray(50 * kChunk, '\0'));
    // Packets sent while the detector was settling are dropped here, so that the counts below
    // start at zero.
    sent.clear();
    m_manager->start(); // restarts the silence clock only
    // This chunk comes right after the clock was restarted, well within the 200 ms, so no empty
    // packet is due yet.
    m_source->feed(silence);
    QCOMPARE(sent.count(), 0);
    // The comma expression feeds one more silent chunk at each poll, until one of them arrives
    // after the interval has passed.
    QTRY_VERIFY_WITH_TIMEOUT((m_source->feed(silence), sent.count() > 0), 5000);
    const Sent empty = sentAt(sent, 0);
    QCOMPARE(empty.type, uchar(CAudioManager::WireG729A));
    QCOMPARE(empty.sign, uchar(0));
    QVERIFY(empty.frames.isEmpty());
    // The empty packet has restarted the interval, so a silent chunk directly after it sends
    // nothing.
    m_source->feed(silence);
    QCOMPARE(sent.count(), 1);

    // Speech goes out at once, its frames mapped in the sign.
    m_source->feed(EkTone::tone(700, 10 * kChunk / 2));
    QVERIFY(sent.count() > 1);
    // The last packet is examined, when speech has been running for a while: 0x3f has all six slot
    // bits set, and six frames of 10 bytes make 60.
    const Sent speech = sentAt(sent, sent.count() - 1);
    QCOMPARE(speech.sign, uchar(0x3f));
    QCOMPARE(speech.frames.size(), 60);
}

// Bit 5 of the sign stands for slot 0 and bit 0 for slot 5. The frames present lie packed together
// in the packet, and a slot without a frame is played as silence, so the output is a whole chunk.
void TestCAudioManager::g729SignPlacesFramesInTheirSlots()
{
    const QByteArray frames = g729Frames(2);
    // 0x24 is binary 100100, that is slots 0 and 3. The explicit length 2 keeps the zero byte in
    // the header, where a plain string would end.
    m_manager->recvAudioData(QByteArray("\x01\x00", 2) + char(0x24) + frames);
    QCOMPARE(m_sink->captured.size(), kChunk);
    const QByteArray &played = m_sink->captured;
    for (int slot = 0; slot < 6; ++slot) {
        const bool present = slot == 0 || slot == 3;
        QVERIFY2(isSilent(played.mid(slot * 160, 160)) != present, qPrintable(QString::number(slot)));
    }

    // A sign that claims six frames of a packet holding two: those two, then silence.
    m_sink->captured.clear();
    m_manager->recvAudioData(QByteArray("\x02\x00", 2) + char(0x3f) + frames);
    QCOMPARE(m_sink->captured.size(), kChunk);
    // Two frames decode to 2 * 160 = 320 bytes; the other four slots make up the silent rest of
    // the chunk.
    QVERIFY(!isSilent(m_sink->captured.left(320)));
    QVERIFY(isSilent(m_sink->captured.mid(320)));
}

// 0x20 claims one frame, in slot 0. The bits 0x40 and 0x80 lie outside the frame map: the frame is
// played all the same, but the manager stays with Speex.
void TestCAudioManager::g729PacketSwitchesTheCodecUnlessMarked_data()
{
    QTest::addColumn<int>("sign");
    QTest::addColumn<bool>("switches");
    QTest::newRow("frames") << 0x20 << true;
    QTest::newRow("frames, bit 0x40") << 0x60 << false;
    QTest::newRow("frames, bit 0x80") << 0xa0 << false;
    QTest::newRow("no frames") << 0x00 << false;
}

void TestCAudioManager::g729PacketSwitchesTheCodecUnlessMarked()
{
    QFETCH(int, sign);
    QFETCH(bool, switches);
    m_manager->recvAudioData(QByteArray("\x01\x00", 2) + char(sign) + g729Frames(1));
    QCOMPARE(m_manager->getCodecType(), switches ? CAudioManager::CodecG729A : CAudioManager::CodecSpeex);
    // Only the low six bits announce frames, so a sign of 0 plays nothing at all.
    QCOMPARE(m_sink->captured.size(), (sign & 0x3f) ? kChunk : 0);
}

// The next packet carries the peer's bid as its aid and the peer's aid as its bid.
void TestCAudioManager::receivedCountersSetTheNextPacket()
{
    QSignalSpy sent(m_manager, &CAudioManager::sendAudioData);
    // The aid 41 and bid 17 differ, so counters passed on without being swapped would show.
    m_manager->recvAudioDataSpx(speexPayload(speexFrames(1), 41, 17));
    m_source->feed(EkTone::tone(500, kChunk / 2));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sentAt(sent, 0).aid, uchar(17));
    QCOMPARE(sentAt(sent, 0).bid, uchar(41));
}

void TestCAudioManager::speexDecodingIsBoundedByTheBytesPresent_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("frames");
    const QList<QByteArray> frames = speexFrames(40);
    QTest::newRow("three frames") << speexPayload(frames.mid(0, 3)) << 3;
    QTest::newRow("five frames") << speexPayload(frames.mid(0, 5)) << 5;
    // More frames than the limit are not refused as a whole: the first MaxSpeexFramesPerPacket of
    // the forty are played.
    QTest::newRow("forty frames") << speexPayload(frames) << int(CAudioManager::MaxSpeexFramesPerPacket);
    QByteArray cut = speexPayload(frames.mid(0, 3));
    // Chopping removes the closing 0 and half of the frame: for one of 20 bytes, 1 + 10 bytes.
    cut.chop(1 + frames.at(2).size() / 2); // the third frame is cut short
    QTest::newRow("third frame cut") << cut << 2;
    QByteArray overlong = speexPayload(frames.mid(0, 2));
    // Three header bytes and the first frame come before the second frame's length byte, which
    // gives this index.
    overlong[3 + frames.at(0).size()] = char(120); // the second length claims more than is there
    QTest::newRow("length past the end") << overlong << 1;
    QByteArray negative = speexPayload(frames.mid(0, 2));
    // Byte 2 is the first frame's length; 0x90 is -112 when read as a signed char.
    negative[2] = char(0x90);
    QTest::newRow("negative first length") << negative << 0;
}

void TestCAudioManager::speexDecodingIsBoundedByTheBytesPresent()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, frames);
    m_manager->recvAudioDataSpx(payload);
    // A Speex frame decodes to 160 samples, 320 bytes. The end of the output is checked too,
    // because the last accepted frame must hold real sound and not filling.
    QCOMPARE(m_sink->captured.size(), frames * 320);
    if (frames > 0)
        QVERIFY(!isSilent(m_sink->captured.right(160)));
}

// Both codecs get the same three payloads. The 0x3f announces six frames under G.729A, but is a
// frame length of 63 under Speex.
void TestCAudioManager::shortPayloadsPlayNothing_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("speex");
    for (const bool speex : {false, true}) {
        const QByteArray name = speex ? "speex " : "g729 ";
        QTest::newRow((name + "empty").constData()) << QByteArray() << speex;
        QTest::newRow((name + "counters only").constData()) << QByteArray("\x01\x02", 2) << speex;
        QTest::newRow((name + "sign without frames").constData()) << QByteArray("\x01\x02\x3f", 3) << speex;
    }
}

void TestCAudioManager::shortPayloadsPlayNothing()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, speex);
    if (speex)
        m_manager->recvAudioDataSpx(payload);
    else
        m_manager->recvAudioData(payload);
    // A G.729A sign with frames but none present plays one silent chunk; Speex plays nothing.
    QVERIFY(isSilent(m_sink->captured));
    QVERIFY(m_sink->captured.size() <= kChunk);
}

// A device that takes only part of what is offered gets the rest later, in order, and nothing
// twice.
void TestCAudioManager::playBufferWritesEachByteOnce()
{
    // Each playData() call now gets 100 of its 300 bytes out, so 200 more stay pending each time:
    // 200, 400, 600, 800.
    m_sink->maxWrite = 100;
    QByteArray offered;
    for (int piece = 0; piece < 4; ++piece) {
        QByteArray bytes(300, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((piece * 300 + i) % 251);
        // Counting modulo 251 gives neighbouring blocks of 100 bytes different content, so a block
        // written twice or left out changes the comparison.
        offered += bytes;
        m_manager->audio().playData(bytes.constData(), bytes.size());
        QCOMPARE(m_sink->captured, offered.left(100 * (piece + 1)));
        QCOMPARE(m_manager->audio().pendingPlayBytes(), offered.size() - m_sink->captured.size());
    }
    m_sink->maxWrite = 0;
    // With the limit gone, one call of the slot has to write all 800 pending bytes.
    m_manager->audio().slot_onPlayData();
    QCOMPARE(m_sink->captured, offered);
    QCOMPARE(m_manager->audio().pendingPlayBytes(), 0);
}

void TestCAudioManager::stopClosesTheDevicesAndDropsWhatWasNotPlayed()
{
    QVERIFY(m_source->isOpen());
    QVERIFY(m_manager->audio().isStarted());
    m_manager->audio().playData("\x01\x02\x03\x04", 4);
    QCOMPARE(m_sink->captured, QByteArray("\x01\x02\x03\x04", 4)); // written once, nothing kept
    QCOMPARE(m_manager->audio().pendingPlayBytes(), 0);
    m_manager->stop();
    QVERIFY(!m_manager->audio().isStarted());
    QVERIFY(!m_source->isOpen());
    QVERIFY(!m_sink->isOpen());
    QSignalSpy sent(m_manager, &CAudioManager::sendAudioData);
    m_source->feed(EkTone::tone(500, kChunk));
    QCOMPARE(sent.count(), 0);
    m_manager->recvAudioData(QByteArray("\x01\x00", 2) + char(0x20) + g729Frames(1));
    // The size is still that of the 4 bytes played before stop(): a packet received while stopped
    // writes nothing.
    QCOMPARE(m_sink->captured.size(), 4);
    QVERIFY(m_manager->start());
    // One open came from init() and one from this restart, so a stopped manager can be started
    // again on the same devices.
    QCOMPARE(m_source->opened, 2);
    QVERIFY(m_source->isOpen());
}

void TestCAudioManager::withoutSoundDevicesStartFailsCleanly()
{
    if (!QAudioDeviceInfo::defaultInputDevice().isNull() || !QAudioDeviceInfo::defaultOutputDevice().isNull())
        QSKIP("this machine has sound devices");
    // A manager of its own is needed, since the one from init() is already running on the fake
    // devices. Clearing these before start() leaves only the machine's own devices, of which there
    // are none here.
    CAudioManager manager;
    CAudioDevices::setInput(nullptr);
    CAudioDevices::setOutput(nullptr);
    QSignalSpy errors(&manager, &CAudioManager::audioError);
    QVERIFY(!manager.start());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(CAudio::AudioCreateFailed));
    QVERIFY(!manager.isStarted());
    manager.recvAudioData(QByteArray("\x01\x00", 2) + char(0x20) + g729Frames(1)); // nothing to play on
}

EK_TEST_GUILESS_MAIN(TestCAudioManager)
#include "tst_caudiomanager.moc"

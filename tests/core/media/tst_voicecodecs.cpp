/*
 * Runs generated tones, silence and damaged packets through the G.729 and Speex adapters. A tone
 * travels as 16-bit samples in a byte array: samplesOf picks out one frame, the encoder codes it,
 * and the decoder writes it back at the same position in an output array. Because the codecs are
 * lossy, the round trips are judged by dominant frequency and level instead of by equal samples.
 * Codecs keep state from frame to frame, so each test makes its own and feeds the frames in order.
 */
#include "cg729decoder.h"
#include "cg729encoder.h"
#include "cspeexdecoder.h"
#include "cspeexencoder.h"
#include "ektest.h"
#include "ektone.h"

extern "C" {
#include <bcg729/encoder.h>
}

#include <cstring>

using namespace EKSDK_NAMESPACE;

namespace {
const int kG729Samples = CG729Encoder::FrameSamples;
const int kSpeexSamples = CSpeexEncoder::FrameSamples;

// The result points into pcm without copying, so the array must outlive its use, and the range
// isn't checked. With 80 samples a frame, frame 3 starts at sample 240, which is byte 480.
const qint16 *samplesOf(const QByteArray &pcm, int frame, int frameSamples)
{
    return reinterpret_cast<const qint16 *>(pcm.constData()) + frame * frameSamples;
}

// Frequency after coding must be within a few grid steps of the one sent.
bool near(double measured, double expected)
{
    // The bound is in hertz and inclusive: for a 440 Hz tone, anything from 425 to 455 passes.
    return std::abs(measured - expected) <= 15;
}
} // namespace

class TestVoiceCodecs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there.
    void g729RoundTripKeepsTheTone_data();
    void g729RoundTripKeepsTheTone();
    void g729SilenceFramesGiveNoBytes();
    void g729FreshDecodersAgree();
    void speexRoundTripKeepsTheTone_data();
    void speexRoundTripKeepsTheTone();
    void speexDecoderSurvivesGarbage();
};

void TestVoiceCodecs::g729RoundTripKeepsTheTone_data()
{
    QTest::addColumn<double>("hz");
    QTest::newRow("300 Hz") << 300.0;
    QTest::newRow("440 Hz") << 440.0;
    QTest::newRow("1000 Hz") << 1000.0;
    QTest::newRow("2500 Hz") << 2500.0;
}

void TestVoiceCodecs::g729RoundTripKeepsTheTone()
{
    QFETCH(double, hz);
    const int frames = 100;
    const QByteArray input = EkTone::tone(hz, frames * kG729Samples);
    // With 0, voice activity detection is off, so every frame has to be coded and encode must
    // return 1 each time.
    CG729Encoder encoder(0);
    CG729Decoder decoder;
    QByteArray output(input.size(), '\0');
    for (int frame = 0; frame < frames; ++frame) {
        uchar coded[CG729Encoder::FrameBytes + 1];
        coded[CG729Encoder::FrameBytes] = 0x5a; // nothing past the 10 bytes
        QCOMPARE(encoder.encode(samplesOf(input, frame, kG729Samples), coded), 1);
        QCOMPARE(coded[CG729Encoder::FrameBytes], uchar(0x5a));
        decoder.decode(coded, reinterpret_cast<qint16 *>(output.data()) + frame * kG729Samples);
    }
    // The decoder settles within a few frames; measure the rest.
    const QByteArray settled = output.mid(20 * 2 * kG729Samples);
    // 20 of the 100 frames were cut off above, which leaves 80 to measure.
    QVERIFY2(near(EkTone::dominantFrequency(settled), hz), qPrintable(QString::number(EkTone::dominantFrequency(settled))));
    // Frequency alone would also accept a tone that is almost inaudible, so the level must keep at
    // least 30 percent of the input's.
    QVERIFY(EkTone::rms(settled) > 0.3 * EkTone::rms(input));
}

// With voice activity detection the codec sends silence descriptions (2 bytes) or nothing for
// silent frames; the adapter turns both into "no frame" and writes nothing.
void TestVoiceCodecs::g729SilenceFramesGiveNoBytes()
{
    // The library's own encoder, also with detection on, gets the same frames in the same order as
    // the adapter. Their states therefore stay in step, and its length says what the adapter
    // should do with each frame.
    bcg729EncoderChannelContextStruct *reference = initBcg729EncoderChannel(1);
    CG729Encoder encoder(1);
    QVERIFY(encoder.vadEnabled());
    // 50 frames of tone, then 300 of silence; the factor 2 turns samples into bytes.
    const QByteArray input = EkTone::tone(600, 50 * kG729Samples) + QByteArray(300 * 2 * kG729Samples, '\0');
    const int frames = input.size() / (2 * kG729Samples);
    int speech = 0;
    int descriptions = 0;
    int silent = 0;
    for (int frame = 0; frame < frames; ++frame) {
        uint8_t expected[CG729Encoder::FrameBytes] = {};
        uint8_t length = 0;
        bcg729Encoder(reference, samplesOf(input, frame, kG729Samples), expected, &length);
        uchar coded[CG729Encoder::FrameBytes];
        // The known pattern makes a stray write visible when the adapter reports no frame.
        std::memset(coded, 0xa5, sizeof coded);
        const int result = encoder.encode(samplesOf(input, frame, kG729Samples), coded);
        if (length == CG729Encoder::FrameBytes) {
            ++speech;
            QCOMPARE(result, 1);
            QCOMPARE(QByteArray(reinterpret_cast<char *>(coded), 10), QByteArray(reinterpret_cast<char *>(expected), 10));
        } else {
            length == 2 ? ++descriptions : ++silent;
            QCOMPARE(result, 0);
            QCOMPARE(QByteArray(reinterpret_cast<char *>(coded), 10), QByteArray(10, char(0xa5)));
        }
    }
    closeBcg729EncoderChannel(reference);
    // The 50 tone frames must all count as speech; the count may be higher, since the detector can
    // go on coding for a while after the tone ends.
    QVERIFY(speech >= 50);
    QVERIFY2(descriptions > 0, "the silence must have produced silence descriptions");
    QVERIFY(silent > 0);

    // Re-initialised without detection, silence is coded too.
    encoder.initEncoder(0);
    QVERIFY(!encoder.vadEnabled());
    uchar coded[CG729Encoder::FrameBytes];
    // The temporary array of silence lives until the whole statement ends, so the pointer from
    // samplesOf stays valid during the call.
    QCOMPARE(encoder.encode(samplesOf(QByteArray(2 * kG729Samples, '\0'), 0, kG729Samples), coded), 1);
}

// A decoder's output does not depend on what another decoder does meanwhile: no shared state.
void TestVoiceCodecs::g729FreshDecodersAgree()
{
    const int frames = 40;
    const QByteArray input = EkTone::tone(800, frames * kG729Samples);
    CG729Encoder encoder(0);
    QByteArray coded(frames * CG729Encoder::FrameBytes, '\0');
    for (int frame = 0; frame < frames; ++frame)
        encoder.encode(samplesOf(input, frame, kG729Samples), reinterpret_cast<uchar *>(coded.data()) + 10 * frame);

    CG729Decoder alone;
    CG729Decoder interleaved;
    CG729Decoder other;
    QByteArray aloneOut(input.size(), '\0');
    QByteArray interleavedOut(input.size(), '\0');
    QByteArray scratch(2 * kG729Samples, '\0');
    for (int frame = 0; frame < frames; ++frame)
        alone.decode(reinterpret_cast<const uchar *>(coded.constData()) + 10 * frame,
                     reinterpret_cast<qint16 *>(aloneOut.data()) + frame * kG729Samples);
    // The second decoder conceals a loss before each frame and decodes the first coded frame after
    // it. State shared between decoders would thus be disturbed between any two frames of the
    // interleaved one.
    for (int frame = 0; frame < frames; ++frame) {
        other.conceal(reinterpret_cast<qint16 *>(scratch.data()));
        interleaved.decode(reinterpret_cast<const uchar *>(coded.constData()) + 10 * frame,
                           reinterpret_cast<qint16 *>(interleavedOut.data()) + frame * kG729Samples);
        other.decode(reinterpret_cast<const uchar *>(coded.constData()), reinterpret_cast<qint16 *>(scratch.data()));
    }
    // Both decoders got identical bytes, so the samples must match exactly, with no tolerance.
    QCOMPARE(interleavedOut, aloneOut);
}

void TestVoiceCodecs::speexRoundTripKeepsTheTone_data()
{
    QTest::addColumn<double>("hz");
    QTest::newRow("440 Hz") << 440.0;
    QTest::newRow("1200 Hz") << 1200.0;
}

void TestVoiceCodecs::speexRoundTripKeepsTheTone()
{
    QFETCH(double, hz);
    const int frames = 50;
    const QByteArray input = EkTone::tone(hz, frames * kSpeexSamples);
    CSpeexEncoder encoder;
    CSpeexDecoder decoder;
    QByteArray output(input.size(), '\0');
    for (int frame = 0; frame < frames; ++frame) {
        char coded[CSpeexEncoder::MaxFrameBytes];
        // Unlike G.729 above, the frame length is taken from the encoder's result, and the decoder
        // must be given exactly that length.
        const int length = encoder.encode(samplesOf(input, frame, kSpeexSamples), coded, CSpeexEncoder::MaxFrameBytes);
        QVERIFY2(length >= 10 && length <= CSpeexEncoder::MaxFrameBytes, qPrintable(QString::number(length)));
        QVERIFY(decoder.decode(coded, length, reinterpret_cast<qint16 *>(output.data()) + frame * kSpeexSamples));
    }
    // The first 10 of 50 frames are left out while the codec settles.
    const QByteArray settled = output.mid(10 * 2 * kSpeexSamples);
    QVERIFY2(near(EkTone::dominantFrequency(settled), hz), qPrintable(QString::number(EkTone::dominantFrequency(settled))));
    QVERIFY(EkTone::rms(settled) > 0.3 * EkTone::rms(input));
}

void TestVoiceCodecs::speexDecoderSurvivesGarbage()
{
    CSpeexDecoder decoder;
    QByteArray samples(2 * kSpeexSamples, '\x11');
    for (int length : {1, 3, 38, 200}) {
        QByteArray garbage(length, '\0');
        // The bytes depend on the length too, so the packets differ: length 3 gives 3, 40 and 77.
        // The result of decode is ignored, because refusing garbage and decoding it are equally
        // acceptable here.
        for (int i = 0; i < length; ++i)
            garbage[i] = char((i * 37 + length) & 0xff);
        decoder.decode(garbage.constData(), garbage.size(), reinterpret_cast<qint16 *>(samples.data()));
    }
    // Still a working decoder afterwards.
    CSpeexEncoder encoder;
    const QByteArray input = EkTone::tone(500, 20 * kSpeexSamples);
    QByteArray output;
    for (int frame = 0; frame < 20; ++frame) {
        char coded[CSpeexEncoder::MaxFrameBytes];
        const int length = encoder.encode(samplesOf(input, frame, kSpeexSamples), coded, CSpeexEncoder::MaxFrameBytes);
        // This is the same decoder that was fed the garbage; its samples buffer holds one frame
        // and is appended to the output before the next one overwrites it.
        QVERIFY(decoder.decode(coded, length, reinterpret_cast<qint16 *>(samples.data())));
        output += samples;
    }
    // Only the last 10 of the 20 frames are measured, which gives the decoder time to recover.
    QVERIFY(near(EkTone::dominantFrequency(output.mid(output.size() / 2)), 500));
}

EK_TEST_GUILESS_MAIN(TestVoiceCodecs)
#include "tst_voicecodecs.moc"

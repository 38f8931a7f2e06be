/*
 * Turns captured PCM into coded packets and received packets back into PCM, with one CAudio at
 * both ends. Capture arrives by recordData, gathers in m_pcm, and leaves as one sendAudioData at
 * most per 960-byte chunk; received payloads are decoded and go straight to playData(). The
 * directions are not independent: a received packet overwrites the counters m_aid and m_bid used
 * for sending, and a G.729 packet can switch the codec that capture uses.
 */
#include "caudiomanager.h"

#include "cspeexdecoder.h"
#include "cspeexencoder.h"
#include "eklog.h"
#include "ektimings.h"

#include <cstring>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("CAudio");
// A Speex frame shorter than this is a silent one.
const int kSpeechFrameBytes = 10;
// Sign bit of each 10 ms frame in a chunk, earliest frame highest: frames 0 and 2 give 0x20 | 0x08
// = 0x28.
const uchar kG729Bits[6] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
} // namespace

CAudioManager::CAudioManager(QObject *parent)
    : QObject(parent)
{
    initSpeex();
    // Must stay direct: the data pointer is valid only during the emission, so a queued call would
    // read a buffer that has since been reused.
    connect(&m_audio, &CAudio::recordData, this, &CAudioManager::slot_onAudioData, Qt::DirectConnection);
    m_silenceClock.start();
}

CAudioManager::~CAudioManager()
{
    // Capture ends before the Speex codecs go, because slot_onAudioData() uses them.
    m_audio.stop();
    destroySpeex();
}

void CAudioManager::initSpeex()
{
    m_speexEncoder = std::make_unique<CSpeexEncoder>();
    m_speexDecoder = std::make_unique<CSpeexDecoder>();
}

void CAudioManager::destroySpeex()
{
    m_speexEncoder.reset();
    m_speexDecoder.reset();
}

void CAudioManager::_resetCodecs()
{
    initSpeex();
    m_g729Encoder.initEncoder(1);
    m_g729Decoder.initDecoder();
    m_frameCount = 0;
    m_vadCount = 0;
    m_pcm.clear();
}

bool CAudioManager::start()
{
    m_silenceClock.restart();
    if (m_audio.isStarted())
        return true;
    // Skipped when the engine already runs, so a repeated start() does not disturb codec states in
    // use. It precedes m_audio.start() because captured data needs the codecs at once.
    _resetCodecs();
    if (!m_audio.isInited()) {
        const CAudio::AudioState state = m_audio.init(CAudio::SampleRate8000, CAudio::ChannelMono, 16);
        if (state != CAudio::AudioReady) {
            emit audioError(state);
            return false;
        }
    }
    m_audio.initInputAudio();
    if (!m_audio.start()) {
        EkLog_Warning(kModule, QStringLiteral("CAudioManager::start: the sound devices do not open"));
        emit audioError(CAudio::AudioCreateFailed);
        return false;
    }
    return true;
}

void CAudioManager::stop()
{
    m_audio.stop();
    // The sound devices exist only during a call; the next one prepares them again.
    m_audio.release();
    m_pcm.clear();
}

void CAudioManager::setCodecType(CodecType type)
{
    m_codecType = type;
    m_configuredCodecType = type;
}

void CAudioManager::slot_onAudioData(char *data, qint64 length)
{
    if (length <= 0)
        return;
    if (m_mute)
        std::memset(data, 0, size_t(length));
    m_pcm.append(data, int(length));
    int offset = 0;
    // Captured blocks need not match the chunk size. With 2000 bytes gathered, chunks start at 0
    // and 960, and the last 80 bytes wait for the next block.
    while (m_pcm.size() - offset >= ChunkBytes) {
        _codeChunk(m_pcm.constData() + offset);
        offset += ChunkBytes;
    }
    m_pcm.remove(0, offset);
}

void CAudioManager::_codeChunk(const char *pcm)
{
    switch (m_codecType) {
    case CodecSpeex:
        _codeSpeex(pcm);
        break;
    case CodecG729A:
        _codeG729(pcm);
        break;
    default:
        m_codecType = m_configuredCodecType;
        break;
    }
}

// [length of frame 1 as the sign][frame 1][length 2][frame 2][length 3][frame 3][0]
void CAudioManager::_codeSpeex(const char *pcm)
{
    QByteArray packet;
    char coded[SpeexMaxFrameBytes];
    for (int frame = 0; frame < ChunkBytes / SpeexFrameBytes; ++frame) {
        qint16 samples[CSpeexEncoder::FrameSamples];
        // Copied because the chunk can start at any byte offset, while the encoder needs aligned
        // samples.
        std::memcpy(samples, pcm + frame * SpeexFrameBytes, SpeexFrameBytes);
        const int length = m_speexEncoder->encode(samples, coded, SpeexMaxFrameBytes);
        m_frameCount = m_frameCount > 99999 ? 0 : m_frameCount + 1;
        bool send = true;
        if (length >= kSpeechFrameBytes) {
            m_vadCount = 0;
        } else {
            const int silent = m_vadCount++;
            // After nine silent frames in a row, one in five is dropped.
            send = silent < 9 || m_frameCount % 5 != 0;
        }
        if (send) {
            packet.append(char(uchar(length)));
            packet.append(coded, length);
        }
    }
    packet.append('\0');
    // Three frames of 38 bytes build 118 bytes; the first length byte moves into the sign and 117
    // remain. If frame 1 was dropped, the sign is the length of frame 2.
    const uchar sign = uchar(packet.at(0));
    packet.remove(0, 1);
    emit sendAudioData(packet, m_aid++, m_bid, sign, WireSpeex);
}

// The speech frames of the chunk, 10 bytes each; the sign maps which of the six are present.
void CAudioManager::_codeG729(const char *pcm)
{
    QByteArray packet;
    uchar sign = 0;
    for (int frame = 0; frame < ChunkBytes / G729FrameBytes; ++frame) {
        qint16 samples[CG729Encoder::FrameSamples];
        std::memcpy(samples, pcm + frame * G729FrameBytes, G729FrameBytes);
        uchar coded[CG729Encoder::FrameBytes];
        if (m_g729Encoder.encode(samples, coded) == 1) {
            packet.append(reinterpret_cast<const char *>(coded), CG729Encoder::FrameBytes);
            // Speech in frames 0, 1 and 4 gives the sign 0x32 and 30 bytes of payload; silent
            // frames take no space.
            sign |= kG729Bits[frame];
        }
    }
    if (sign != 0) {
        emit sendAudioData(packet, m_aid++, m_bid, sign, WireG729A);
    } else if (m_silenceClock.elapsed() > EkTimings::ms(EkTimings::CallSilencePacket)) {
        // A fully silent chunk normally sends nothing; only once the interval has passed does an
        // empty packet go out. Speech does not restart this clock.
        m_silenceClock.restart();
        emit sendAudioData(QByteArray(), m_aid++, m_bid, 0, WireG729A);
    }
}

// Byte 0 goes to m_bid and byte 1 to m_aid, and sending counts on from there. Both receivers call
// this before their length check, so a payload without audio still updates the counters.
void CAudioManager::_takeCounters(const QByteArray &payload)
{
    if (payload.size() > 0)
        m_bid = quint8(payload.at(0));
    if (payload.size() > 1)
        m_aid = quint8(payload.at(1));
}

void CAudioManager::recvAudioData(const QByteArray &payload)
{
    _takeCounters(payload);
    if (payload.size() < 3)
        return;
    const uchar sign = uchar(payload.at(2));
    if ((sign & 0x3f) == 0)
        return;
    if ((sign & 0xc0) == 0)
        m_codecType = CodecG729A;
    // Starts as silence, and each frame is decoded into its own time slot. With the sign 0x28,
    // payload bytes 3 to 12 fill the PCM from 0 and bytes 13 to 22 fill it from 320.
    QByteArray chunk(ChunkBytes, '\0');
    int offset = 3;
    for (int frame = 0; frame < 6; ++frame) {
        if (!(sign & kG729Bits[frame]))
            continue;
        // A sign that claims more frames than the packet holds: the rest stays silent.
        if (offset + CG729Decoder::FrameBytes > payload.size())
            break;
        m_g729Decoder.decode(reinterpret_cast<const uchar *>(payload.constData() + offset),
                             reinterpret_cast<qint16 *>(chunk.data() + frame * G729FrameBytes));
        offset += CG729Decoder::FrameBytes;
    }
    m_audio.playData(chunk.constData(), chunk.size());
}

void CAudioManager::recvAudioDataSpx(const QByteArray &payload)
{
    _takeCounters(payload);
    if (payload.size() < 3)
        return;
    int length = qint8(payload.at(2));
    int offset = 3;
    QByteArray pcm;
    int frames = 0;
    // Bounded by the bytes present and by the frames one packet may hold.
    while (length > 0 && offset + length <= payload.size() && frames < MaxSpeexFramesPerPacket) {
        QByteArray samples(SpeexFrameBytes, '\0');
        m_speexDecoder->decode(payload.constData() + offset, length, reinterpret_cast<qint16 *>(samples.data()));
        pcm.append(samples);
        ++frames;
        offset += length;
        // After a first frame of 38 bytes at 3 to 40, the next length is at 41 and its frame
        // starts at 42. A zero length or the end of the payload stops the loop.
        length = offset < payload.size() ? uchar(payload.at(offset)) : 0;
        ++offset;
    }
    if (!pcm.isEmpty())
        m_audio.playData(pcm.constData(), pcm.size());
}

EKSDK_END_NAMESPACE

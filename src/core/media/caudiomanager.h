#pragma once

#include "caudio.h"
#include "cg729decoder.h"
#include "cg729encoder.h"
#include "eksdk_global.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <memory>

EKSDK_BEGIN_NAMESPACE

class CSpeexDecoder;
class CSpeexEncoder;

// The call's audio engine: codes captured PCM in 60 ms chunks (G.729A or Speex narrowband) for
// the call handler, and decodes and plays what the peer sends. Each direction has codec states of
// its own, fresh for every call.
class EKSDK_PRIVATE_EXPORT CAudioManager : public QObject
{
    Q_OBJECT
public:
    enum CodecType { CodecG729A = 0x01000000, CodecSpeex = 0x02000000 };
    Q_ENUM(CodecType)
    // The audio packet's type byte per codec.
    enum : uchar { WireG729A = 6, WireSpeex = 9 };
    enum : int {
        ChunkBytes = 960, // 60 ms at 8000 Hz, 16-bit mono
        G729FrameBytes = 160,
        SpeexFrameBytes = 320,
        SpeexMaxFrameBytes = 200,
        MaxSpeexFramesPerPacket = 25, // half a second; more is no packet of a call
    };

    explicit CAudioManager(QObject *parent = nullptr);
    ~CAudioManager() override;

    // Prepares the sound devices and starts capture and playback; false without sound devices,
    // which is also reported by audioError.
    bool start();
    // Stops and gives the sound devices back.
    void stop();
    bool isStarted() const { return m_audio.isStarted(); }

    // While set, capture is replaced by silence before coding.
    void setMute(bool mute) { m_mute = mute; }
    bool isMute() const { return m_mute; }

    void setCodecType(CodecType type);
    CodecType getCodecType() const { return m_codecType; }

    // A received payload (audio packet from offset 10: aid, bid, sign, frames).
    void recvAudioData(const QByteArray &payload);
    void recvAudioDataSpx(const QByteArray &payload);

    CAudio &audio() { return m_audio; }

    void initSpeex();
    void destroySpeex();

signals:
    // One coded chunk; type 6 (G.729A) or 9 (Speex).
    void sendAudioData(QByteArray arEncode, uchar aid, uchar bid, uchar iSign, uchar type);
    // The sound devices could not be prepared or opened (CAudio::AudioState).
    void audioError(int state);

public slots:
    void slot_onAudioData(char *data, qint64 length);

private:
    void _codeChunk(const char *pcm);
    void _codeSpeex(const char *pcm);
    void _codeG729(const char *pcm);
    void _takeCounters(const QByteArray &payload);
    void _resetCodecs();

    CAudio m_audio;
    QByteArray m_pcm;
    QElapsedTimer m_silenceClock;
    bool m_mute = false;
    quint8 m_aid = 0;
    quint8 m_bid = 0;
    std::unique_ptr<CSpeexEncoder> m_speexEncoder;
    std::unique_ptr<CSpeexDecoder> m_speexDecoder;
    CG729Encoder m_g729Encoder{1};
    CG729Decoder m_g729Decoder;
    CodecType m_codecType = CodecSpeex;
    CodecType m_configuredCodecType = CodecSpeex;
    int m_frameCount = 0; // Speex frames coded
    int m_vadCount = 0;   // silent Speex frames in a row
};

EKSDK_END_NAMESPACE

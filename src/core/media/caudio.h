#pragma once

#include "eksdk_global.h"

#include <QAudio>
#include <QByteArray>
#include <QObject>
#include <QPointer>

class QAudioInput;
class QAudioOutput;
class QIODevice;

EKSDK_BEGIN_NAMESPACE

// The call's pair of sound devices: captures from the microphone (pull mode) and plays decoded
// PCM on the loudspeaker (push mode) through a play buffer. Devices set with CAudioDevices take
// the place of the default ones when the engine starts.
class EKSDK_PRIVATE_EXPORT CAudio : public QObject
{
    Q_OBJECT
public:
    enum AudioSampleRate { SampleRate8000 = 8000, SampleRate16000 = 16000 };
    enum AudioChannel { ChannelMono = 1, ChannelStereo = 2 };
    enum AudioState {
        AudioReady = 2,
        AudioCreateFailed = 3,
        AudioInputOpenFailed = 4,
        AudioOutputOpenFailed = 5,
        AudioIOError = 6,
        AudioUnderrun = 7,
        AudioFatalError = 8,
    };
    Q_ENUM(AudioState)

    enum : int { ReadBufferSize = 4096 };

    explicit CAudio(QObject *parent = nullptr);
    ~CAudio() override;

    // Prepares the default devices for the format. AudioCreateFailed when a direction has neither
    // a default device nor a stand-in device.
    AudioState init(AudioSampleRate rate, AudioChannel channels, int sampleSize);
    // Starts capture and playback; true when already started, false when a direction has no
    // device or its device does not open.
    bool start();
    void stop();
    // Stops and gives the sound devices back; init() prepares them again.
    void release();
    // Queues decoded PCM and writes what the output takes now.
    void playData(const char *data, int length);
    bool isInited() const { return m_inited; }
    bool isStarted() const { return m_started; }
    void initInputAudio() {}
    // Decoded bytes waiting for the output.
    int pendingPlayBytes() const { return m_playBuffer.size(); }

public slots:
    void slot_onRecordData();
    void slot_onPlayData();
    void slot_onInputStateChanged(QAudio::State state);
    void slot_onOutputStateChanged(QAudio::State state);

signals:
    // Captured PCM; data points into the read buffer and is valid during the emission only.
    void recordData(char *data, qint64 length);
    void error(CAudio::AudioState state);

private:
    void _destroyDevices();
    void _stopDevices();
    bool _startInput(QIODevice *source);
    bool _startOutput(QIODevice *sink);
    qint64 _bytesToRead() const;
    void _reportDeviceError(QAudio::Error deviceError, AudioState openState);

    QAudioInput *m_input = nullptr;
    QAudioOutput *m_output = nullptr;
    QPointer<QIODevice> m_inputDevice;
    QPointer<QIODevice> m_outputDevice;
    bool m_inited = false;
    bool m_started = false;
    bool m_injectedInput = false;
    bool m_injectedOutput = false;
    // Stand-in devices that start() opened, and stop() closes again.
    bool m_openedInput = false;
    bool m_openedOutput = false;
    QByteArray m_playBuffer;
    QByteArray m_readBuffer;
};

EKSDK_END_NAMESPACE

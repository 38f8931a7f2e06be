#pragma once

#include "cg729decoder.h"
#include "eksdk_global.h"

#include <QAudio>
#include <QObject>
#include <QPointer>

class QAudioOutput;
class QBuffer;
class QFile;
class QIODevice;

EKSDK_BEGIN_NAMESPACE

// Plays a voice clip on the loudspeaker (or into the stand-in sink of CAudioDevices): decodes
// the whole clip in memory, then plays it; every end of a playback emits sigPlayFinish once.
class EKSDK_PRIVATE_EXPORT AudioOutputProcess : public QObject
{
    Q_OBJECT
public:
    enum PlayResult { PlayStarted = 0, PlayOutputFailed = 2, PlayFileFailed = 3, PlayNotClip = 4 };

    explicit AudioOutputProcess(QObject *parent = nullptr);
    ~AudioOutputProcess() override;

    int startPlay(const QString &file);
    void stopPlay();
    bool isPlaying() const { return m_playing; }

signals:
    void sigPlayFinish();

private slots:
    void _onStateChanged(QAudio::State state);

private:
    void _init();
    bool _decodeAudio();
    bool _startOutput();
    void _finishLater();
    void _release();

    bool m_playing = false;
    QFile *m_file = nullptr;
    QAudioOutput *m_output = nullptr;
    QBuffer *m_buffer = nullptr;
    CG729Decoder m_decoder;
    // Tells a finished playback's queued end from the next one's.
    quint64 m_playback = 0;
};

EKSDK_END_NAMESPACE

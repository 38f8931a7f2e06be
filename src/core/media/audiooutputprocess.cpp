/*
 * Plays a clip by decoding the whole file into memory and handing the samples to the loudspeaker
 * or to the sink of CAudioDevices. startPlay checks, decodes and starts; the end comes from an
 * idle output or from a queued call, and both lead to stopPlay. That emits sigPlayFinish and frees
 * the file and buffer of the clip, while the QAudioOutput stays for the next one.
 */
#include "audiooutputprocess.h"

#include "caudiodevices.h"
#include "eklog.h"
#include "voiceclipformat.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QBuffer>
#include <QFile>
#include <QTimer>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
} // namespace

AudioOutputProcess::AudioOutputProcess(QObject *parent)
    : QObject(parent)
{
}

AudioOutputProcess::~AudioOutputProcess()
{
    // Destruction during a playback still emits sigPlayFinish.
    if (m_playing)
        stopPlay();
    _release();
}

// The loudspeaker's output, made for the first clip that plays on it and kept for the next.
void AudioOutputProcess::_init()
{
    if (m_output)
        return;
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultOutputDevice();
    // m_output stays null, so the next clip looks for a device again and finds one plugged in
    // meanwhile.
    if (info.isNull())
        return; // no loudspeaker: only a stand-in sink can play
    QAudioFormat format;
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setSampleRate(8000);
    format.setChannelCount(1);
    m_output = new QAudioOutput(info, format, this);
    m_output->setVolume(1.0);
    connect(m_output, &QAudioOutput::stateChanged, this, &AudioOutputProcess::_onStateChanged);
}

int AudioOutputProcess::startPlay(const QString &file)
{
    // The running clip ends, with its sigPlayFinish, before the new file is looked at, so it stays
    // stopped even if the new one cannot be played.
    if (m_playing)
        stopPlay();
    m_file = new QFile(file, this);
    // On this and the later failures m_playing is still false: no sigPlayFinish follows, and the
    // return code is the only notice.
    if (!m_file->open(QIODevice::ReadOnly)) {
        _release();
        return PlayFileFailed;
    }
    if (!VoiceClipFormat::isHeader(m_file->read(VoiceClipFormat::HeaderSize))) {
        _release();
        return PlayNotClip;
    }
    // Tested before decoding, which reads the whole file into memory.
    if (!VoiceClipFormat::withinLimit(m_file->size())) {
        EkLog_Error(kModule, QStringLiteral("AudioOutputProcess::startPlay: %1 bytes, longer than any clip; not played")
                                 .arg(m_file->size()));
        _release();
        return PlayNotClip;
    }
    if (!_decodeAudio()) {
        // Nothing to play (a header alone): the playback ends at once.
        m_playing = true;
        // Queued, so the caller has PlayStarted in hand before sigPlayFinish arrives.
        _finishLater();
        return PlayStarted;
    }
    // m_playing is set only after this call, so an idle state reported while the output starts up
    // does not end the clip.
    if (!_startOutput()) {
        _release();
        return PlayOutputFailed;
    }
    m_playing = true;
    return PlayStarted;
}

bool AudioOutputProcess::_decodeAudio()
{
    if (!m_file || !m_file->isOpen()) {
        EkLog_Error(kModule, QStringLiteral("AudioOutputProcess::_decodeAudio: audio file do not open!"));
        return false;
    }
    if (m_file->size() <= VoiceClipFormat::HeaderSize) {
        EkLog_Error(kModule, QStringLiteral("AudioOutputProcess::_decodeAudio: audio file size <= 4;"));
        return false;
    }
    m_buffer = new QBuffer(this);
    if (!m_buffer->open(QIODevice::ReadWrite)) {
        EkLog_Error(kModule, QStringLiteral("AudioOutputProcess::_decodeAudio: m_pBuffer open failed!"));
        return false;
    }
    m_file->seek(VoiceClipFormat::HeaderSize);
    // readAll goes on through short reads to the end of the file.
    const QByteArray body = m_file->readAll();
    // The decoder carries state between frames, so what the previous clip left has to be cleared.
    m_decoder.initDecoder();
    m_buffer->write(VoiceClipFormat::decode(body, m_decoder));
    // Writing left the position at the end; without the rewind the output would find nothing to
    // read.
    m_buffer->seek(0);
    return m_buffer->size() > 0;
}

bool AudioOutputProcess::_startOutput()
{
    // The sink takes all samples in one write and reports no state change, so the end has to be
    // queued here. A sink that was already open is left open.
    if (QIODevice *sink = CAudioDevices::output()) {
        const bool opened = !sink->isOpen();
        if (opened && !sink->open(QIODevice::WriteOnly))
            return false;
        sink->write(m_buffer->data());
        if (opened)
            sink->close();
        _finishLater();
        return true;
    }
    _init();
    if (!m_output)
        return false;
    // The output pulls from m_buffer as it plays, so the buffer must outlive the playback.
    m_output->start(m_buffer);
    return m_output->error() == QAudio::NoError && m_output->state() != QAudio::StoppedState;
}

void AudioOutputProcess::_finishLater()
{
    // The number ties the queued call to its clip. If playback 5 is stopped and another clip
    // starts before the timer fires, m_playback is 6 and the call does nothing.
    const quint64 playback = m_playback;
    QTimer::singleShot(0, this, [this, playback] {
        if (m_playing && playback == m_playback)
            stopPlay();
    });
}

void AudioOutputProcess::_onStateChanged(QAudio::State state)
{
    // Idle means that the output has run out of samples. The stopped state that follows from
    // stopPlay is ignored.
    if (state == QAudio::IdleState && m_playing)
        stopPlay();
}

void AudioOutputProcess::stopPlay()
{
    emit sigPlayFinish();
    // Stopped before _release, because the output still reads from the buffer.
    if (m_output)
        m_output->stop();
    _release();
    m_playing = false;
    // Makes a call still queued by _finishLater for this clip outdated.
    ++m_playback;
}

void AudioOutputProcess::_release()
{
    if (m_file) {
        if (m_file->isOpen())
            m_file->close();
        // Deferred and then set to null, so a repeated _release finds nothing left to do.
        m_file->deleteLater();
        m_file = nullptr;
    }
    if (m_buffer) {
        m_buffer->deleteLater();
        m_buffer = nullptr;
    }
}

EKSDK_END_NAMESPACE

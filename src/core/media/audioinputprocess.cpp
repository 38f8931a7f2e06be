/*
 * Captures 8 kHz mono sound, codes it frame by frame and appends the frames to a clip file.
 * startRecord prepares the input, the file and the encoder; from then on the device's readyRead
 * drives _onReadyRead. stopRecord drains the device once more and then calls _cleanUp, which also
 * undoes a start that failed halfway. A null m_input during a recording means that the source
 * comes from CAudioDevices.
 */
#include "audioinputprocess.h"

#include "caudiodevices.h"
#include "eklog.h"
#include "voiceclipformat.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QFile>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");
} // namespace

AudioInputProcess::AudioInputProcess(QObject *parent)
    : QObject(parent)
{
    // The sample layout the coder works on: 8000 samples of 2 bytes make 16000 bytes a second, so
    // a frame of 80 samples is 160 bytes or 10 ms.
    m_format.setSampleSize(16);
    m_format.setCodec(QStringLiteral("audio/pcm"));
    m_format.setByteOrder(QAudioFormat::LittleEndian);
    m_format.setSampleType(QAudioFormat::SignedInt);
    m_format.setSampleRate(8000);
    m_format.setChannelCount(1);
}

AudioInputProcess::~AudioInputProcess()
{
    stopRecord();
}

int AudioInputProcess::startRecord(const QString &file)
{
    if (m_recording)
        return RecordBusy;
    // Checked before the file is opened, because opening truncates: a missing input leaves an
    // existing file untouched.
    if (!_initInput())
        return RecordNoInput;
    m_file = new QFile(file, this);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        EkLog_Error(kModule, QStringLiteral("EkAudioToolsPrivate::startRecord: File cannot open for write: ") + file);
        _cleanUp();
        return RecordFileFailed;
    }
    m_file->write(VoiceClipFormat::header());
    if (!_startInput()) {
        _cleanUp();
        return RecordNoInput;
    }
    // Data that arrived before this connection is not lost, since _onReadyRead takes everything
    // that is ready, not just the newest part.
    connect(m_device, &QIODevice::readyRead, this, &AudioInputProcess::_onReadyRead);
    // The coder carries state from frame to frame, so each clip starts it afresh.
    m_encoder.initEncoder(0);
    m_pending.clear();
    m_recording = true;
    return RecordStarted;
}

bool AudioInputProcess::_initInput()
{
    // A source set there takes precedence, and no QAudioInput is made.
    if (CAudioDevices::input())
        return true;
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultInputDevice();
    if (info.isNull()) {
        EkLog_Error(kModule, QStringLiteral("EkAudioToolsPrivate::_initInput: no input device"));
        return false;
    }
    QAudioFormat format = m_format;
    if (!info.isFormatSupported(format)) {
        EkLog_Error(kModule,
                    QStringLiteral("EkAudioToolsPrivate::_initInput: input default formatFile not supported try to use nearest"));
        format = info.nearestFormat(format);
        if (!info.isFormatSupported(format)) {
            EkLog_Error(kModule, QStringLiteral("EkAudioToolsPrivate::_initInput:input no support input nearest formatFile."));
            return false;
        }
    }
    // The encoder reads the captured bytes as qint16, so a nearest format with 8-bit samples, for
    // example, has to be refused.
    if (format.sampleSize() != 16) {
        EkLog_Error(kModule, QStringLiteral("EkAudioToolsPrivate::_initInput: input device doesn't support 16 bit samples, "
                                            "example cannot run"));
        return false;
    }
    m_input = new QAudioInput(info, format, this);
    return true;
}

bool AudioInputProcess::_startInput()
{
    if (QIODevice *source = CAudioDevices::input()) {
        // Remembers who opened the source: _cleanUp closes it only if it was opened here, and one
        // that was already open stays open.
        m_openedSource = !source->isOpen();
        if (m_openedSource && !source->open(QIODevice::ReadOnly)) {
            m_openedSource = false;
            return false;
        }
        m_device = source;
        return true;
    }
    if (!m_input)
        return false;
    // The returned device belongs to m_input and must not be deleted here. It is null when the
    // start fails.
    m_device = m_input->start();
    return m_device && m_input->error() == QAudio::NoError;
}

qint64 AudioInputProcess::_bytesReady() const
{
    if (!m_device)
        return 0;
    return m_input ? m_input->bytesReady() : m_device->bytesAvailable();
}

void AudioInputProcess::_onReadyRead()
{
    // The amount is measured again after each read, as more may have arrived meanwhile. An empty
    // read ends the loop even if bytes are still reported, which would otherwise spin forever.
    for (qint64 ready = _bytesReady(); m_device && ready > 0; ready = _bytesReady()) {
        const QByteArray read = m_device->read(ready);
        if (read.isEmpty())
            break;
        m_pending.append(read);
    }
    // Whole frames only; a remainder waits for the next read.
    const int frames = m_pending.size() / VoiceClipFormat::FramePcmBytes;
    // With 160-byte frames, 350 pending bytes give two coded frames and leave 30 bytes.
    for (int frame = 0; frame < frames; ++frame) {
        uchar coded[CG729Encoder::FrameBytes];
        m_encoder.encode(reinterpret_cast<const qint16 *>(m_pending.constData() + frame * VoiceClipFormat::FramePcmBytes),
                         coded);
        if (m_file && m_file->isOpen())
            m_file->write(reinterpret_cast<const char *>(coded), CG729Encoder::FrameBytes);
    }
    // Removed in one go after the loop, because the frame offsets above count from the unchanged
    // start of m_pending.
    m_pending.remove(0, frames * VoiceClipFormat::FramePcmBytes);
}

void AudioInputProcess::stopRecord()
{
    // Has to run before _cleanUp, which lets go of the device and the file. A last piece shorter
    // than a frame is not written.
    if (m_recording)
        _onReadyRead();
    _cleanUp();
}

void AudioInputProcess::_cleanUp()
{
    if (m_device) {
        // Disconnected before the device is closed or stopped, so that neither can call
        // _onReadyRead during the teardown.
        disconnect(m_device, nullptr, this, nullptr);
        if (m_openedSource)
            m_device->close();
    }
    m_device.clear();
    m_openedSource = false;
    if (m_file) {
        // Closing flushes the frames still buffered in QFile.
        if (m_file->isOpen())
            m_file->close();
        m_file->deleteLater();
        m_file = nullptr;
    }
    if (m_input) {
        m_input->stop();
        // Deferred deletion allows a stop from inside a signal handler of the input.
        m_input->deleteLater();
        m_input = nullptr;
    }
    m_pending.clear();
    m_recording = false;
}

EKSDK_END_NAMESPACE

#include "caudio.h"

#include "caudiodevices.h"
#include "eklog.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioOutput>
#include <QIODevice>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("CAudio");

QAudioFormat pcmFormat(int rate, int channels, int sampleSize)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleSize(sampleSize);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}
} // namespace

CAudio::CAudio(QObject *parent)
    : QObject(parent)
    , m_readBuffer(ReadBufferSize, '\0')
{
}

CAudio::~CAudio()
{
    stop();
    _destroyDevices();
}

// Clears m_inited as well, so a new init() is needed afterwards. The devices go through
// deleteLater because this may run inside a slot that one of them triggered; disconnecting first
// keeps their late state changes away from this object.
void CAudio::_destroyDevices()
{
    if (m_input) {
        m_input->stop();
        m_input->disconnect();
        m_input->deleteLater();
        m_input = nullptr;
    }
    if (m_output) {
        m_output->stop();
        m_output->disconnect();
        m_output->deleteLater();
        m_output = nullptr;
    }
    m_inited = false;
}

CAudio::AudioState CAudio::init(AudioSampleRate rate, AudioChannel channels, int sampleSize)
{
    stop();
    _destroyDevices();
    QAudioFormat format = pcmFormat(rate, channels, sampleSize);

    const QAudioDeviceInfo inputInfo = QAudioDeviceInfo::defaultInputDevice();
    if (!inputInfo.isNull()) {
        if (!inputInfo.isFormatSupported(format)) {
            EkLog_Warning(kModule, QStringLiteral("default input format not supported try to use nearest"));
            format = inputInfo.nearestFormat(format);
        }
        m_input = new QAudioInput(inputInfo, format, this);
        connect(m_input, &QAudioInput::stateChanged, this, &CAudio::slot_onInputStateChanged);
    }
    const QAudioDeviceInfo outputInfo = QAudioDeviceInfo::defaultOutputDevice();
    if (!outputInfo.isNull()) {
        // The check uses the format the input settled on, so an input format changed to the
        // nearest one is carried over to the output.
        if (!outputInfo.isFormatSupported(format)) {
            EkLog_Warning(kModule, QStringLiteral("default output format not supported try to use nearest"));
            format = outputInfo.nearestFormat(format);
        }
        m_output = new QAudioOutput(outputInfo, format, this);
        connect(m_output, &QAudioOutput::stateChanged, this, &CAudio::slot_onOutputStateChanged);
    }

    const bool hasInput = m_input || CAudioDevices::input();
    const bool hasOutput = m_output || CAudioDevices::output();
    if (!hasInput || !hasOutput) {
        EkLog_Warning(kModule, QStringLiteral("CAudio::init: no audio %1 device")
                                   .arg(hasInput ? QStringLiteral("output") : QStringLiteral("input")));
        _destroyDevices();
        return AudioCreateFailed;
    }
    m_inited = true;
    return AudioReady;
}

void CAudio::release()
{
    stop();
    _destroyDevices();
}

bool CAudio::start()
{
    if (m_started)
        return true;
    QIODevice *source = CAudioDevices::input();
    QIODevice *sink = CAudioDevices::output();
    if ((!source && !m_input) || (!sink && !m_output))
        return false;
    if (!_startInput(source))
        return false;
    if (!_startOutput(sink)) {
        // m_started is still false here, so stop() would return at once; the input that did open
        // has to be closed directly.
        _stopDevices();
        return false;
    }
    // Connected only after both directions are open, so no captured data is handed out by a start
    // that then fails.
    connect(m_inputDevice, &QIODevice::readyRead, this, &CAudio::slot_onRecordData);
    m_started = true;
    return true;
}

bool CAudio::_startInput(QIODevice *source)
{
    m_injectedInput = source != nullptr;
    if (source) {
        m_openedInput = !source->isOpen();
        if (m_openedInput && !source->open(QIODevice::ReadOnly)) {
            m_openedInput = false;
            return false;
        }
        m_inputDevice = source;
        return true;
    }
    m_inputDevice = m_input->start();
    if (!m_inputDevice || m_input->error() != QAudio::NoError) {
        EkLog_Warning(kModule, QStringLiteral("CAudio::start: the input does not open"));
        // The device is stopped and the pointer cleared, so a failed start leaves m_inputDevice
        // null and can be tried again.
        m_input->stop();
        m_inputDevice.clear();
        return false;
    }
    return true;
}

bool CAudio::_startOutput(QIODevice *sink)
{
    // The flag also tells slot_onPlayData() whether the free space of the Qt output limits a
    // write.
    m_injectedOutput = sink != nullptr;
    if (sink) {
        m_openedOutput = !sink->isOpen();
        if (m_openedOutput && !sink->open(QIODevice::WriteOnly)) {
            m_openedOutput = false;
            return false;
        }
        m_outputDevice = sink;
        return true;
    }
    m_outputDevice = m_output->start();
    if (!m_outputDevice || m_output->error() != QAudio::NoError) {
        EkLog_Warning(kModule, QStringLiteral("CAudio::start: the output does not open"));
        m_output->stop();
        m_outputDevice.clear();
        return false;
    }
    return true;
}

void CAudio::stop()
{
    if (!m_started)
        return;
    // Cleared before the devices close: a recordData handler may call stop(), and the read loop
    // that emitted the signal then ends at its next check.
    m_started = false;
    _stopDevices();
    // What was not played belongs to the call that ended.
    m_playBuffer.clear();
}

void CAudio::_stopDevices()
{
    if (m_inputDevice) {
        disconnect(m_inputDevice, nullptr, this, nullptr);
        if (m_injectedInput && m_openedInput)
            m_inputDevice->close();
    }
    if (m_outputDevice && m_injectedOutput && m_openedOutput)
        m_outputDevice->close();
    // The injected flags describe the run that is ending, so the Qt device is stopped only if that
    // run used it.
    if (m_input && !m_injectedInput)
        m_input->stop();
    if (m_output && !m_injectedOutput)
        m_output->stop();
    m_inputDevice.clear();
    m_outputDevice.clear();
    m_openedInput = false;
    m_openedOutput = false;
}

qint64 CAudio::_bytesToRead() const
{
    if (!m_inputDevice)
        return 0;
    if (!m_injectedInput && m_input)
        return m_input->bytesReady();
    return m_inputDevice->bytesAvailable();
}

void CAudio::slot_onRecordData()
{
    // Everything there now, a read buffer at a time.
    qint64 ready = _bytesToRead();
    while (m_started && ready > 0) {
        // With 10000 bytes ready and none arriving meanwhile, the reads are 4096, 4096 and 1808
        // bytes. A result of zero or less ends the loop, which would otherwise spin on a device
        // that reports bytes but gives none.
        const qint64 read = m_inputDevice->read(m_readBuffer.data(), qMin<qint64>(ready, ReadBufferSize));
        if (read <= 0)
            break;
        emit recordData(m_readBuffer.data(), read);
        // Asked again after each emission, since more may have arrived or the handler may have
        // stopped the engine; a cleared device gives 0.
        ready = _bytesToRead();
    }
}

void CAudio::playData(const char *data, int length)
{
    if (length > 0)
        m_playBuffer.append(data, length);
    // Runs for a length of zero too, which then only pushes out what is already waiting.
    slot_onPlayData();
}

void CAudio::slot_onPlayData()
{
    if (!m_started || !m_outputDevice || m_playBuffer.isEmpty())
        return;
    qint64 room = m_playBuffer.size();
    if (!m_injectedOutput && m_output) {
        if (m_output->state() == QAudio::StoppedState)
            return;
        // A Qt output is offered no more than it has room for. With 960 bytes waiting and 640
        // free, 640 are written and 320 stay for the next call.
        room = qMin<qint64>(room, m_output->bytesFree());
    }
    if (room <= 0)
        return;
    // Only what the device took leaves the buffer; nothing is written twice.
    const qint64 written = m_outputDevice->write(m_playBuffer.constData(), room);
    if (written > 0)
        m_playBuffer.remove(0, int(written));
}

// Only an open error depends on the direction, so the caller passes the state to report for it;
// the other errors map to the same state for both.
void CAudio::_reportDeviceError(QAudio::Error deviceError, AudioState openState)
{
    switch (deviceError) {
    case QAudio::OpenError:
        emit error(openState);
        break;
    case QAudio::IOError:
        emit error(AudioIOError);
        break;
    case QAudio::UnderrunError:
        emit error(AudioUnderrun);
        break;
    case QAudio::FatalError:
        emit error(AudioFatalError);
        break;
    case QAudio::NoError:
        break;
    }
}

// The new state itself is not looked at; a change is just the occasion to read the device's error.
void CAudio::slot_onInputStateChanged(QAudio::State)
{
    if (m_input)
        _reportDeviceError(m_input->error(), AudioInputOpenFailed);
}

void CAudio::slot_onOutputStateChanged(QAudio::State)
{
    if (m_output)
        _reportDeviceError(m_output->error(), AudioOutputOpenFailed);
}

EKSDK_END_NAMESPACE

/*
 * Drives one audio output from a file. start() hands the file to the output, the output's state
 * changes come back to a slot, and the slot rewinds or stops according to the plays left. The
 * count and the file pointer are shared by start(), stop() and that slot; a null output or file
 * means there is nothing to play with.
 */
#include "toneplayer.h"

#include "core.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDir>
#include <QFile>

TonePlayer::TonePlayer(const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName)
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleSize(8);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    if (!device.isFormatSupported(format))
        format = device.nearestFormat(format);
    m_output = new QAudioOutput(device, format, this);
    connect(m_output, &QAudioOutput::stateChanged, this, &TonePlayer::slot_onAudioStateChanged);
}

TonePlayer::~TonePlayer()
{
    stop();
}

QString TonePlayer::filePath() const
{
    return QDir::toNativeSeparators(Core::getInstance()->getApplicationPath().toLocalFile()) + QDir::separator()
        + m_fileName;
}

bool TonePlayer::isPlaying() const
{
    return m_output && m_output->state() == QAudio::ActiveState;
}

void TonePlayer::start(int plays)
{
    if (!m_output || isPlaying())
        return;
    m_playsLeft = plays;
    // The file stays open after the last play, so a later start() only has to rewind it; stop() is
    // what releases it.
    if (!m_file) {
        m_file = new QFile(filePath(), this);
        if (!m_file->open(QIODevice::ReadOnly)) {
            delete m_file;
            m_file = nullptr;
            return;
        }
    }
    m_file->seek(0);
    m_output->start(m_file);
}

void TonePlayer::stop()
{
    m_playsLeft = 0;
    // The output reads from the file, so it is stopped before the file is closed and deleted.
    if (m_output)
        m_output->stop();
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
}

void TonePlayer::slot_onAudioStateChanged(QAudio::State state)
{
    if (state != QAudio::IdleState || !m_file)
        return;
    // With start(2) the first idle leaves 1 and the file plays again from byte 0; the second
    // leaves 0 and the output stops.
    --m_playsLeft;
    if (m_playsLeft > 0) {
        m_file->seek(0);
        m_output->start(m_file);
    } else {
        m_output->stop();
    }
}

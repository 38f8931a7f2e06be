/*
 * Plays a generated tone as if it were a sound input. While the device is open, a timer adds a
 * piece of 16-bit samples to a pending buffer and announces it; readData takes bytes from the
 * front of that buffer. Byte counts are therefore twice the sample counts throughout.
 */
#include "peertonesource.h"

#include "ektone.h"

namespace {
const int kPieceMs = 20;
const int kPieceSamples = EkTone::kRate * kPieceMs / 1000;
// Without a reader, at most this much waits; older audio is dropped as a sound card would.
const int kMaxPending = 2 * EkTone::kRate * 2;
// Speech-like loudness changes keep the codecs' voice activity detection from muting the tone.
const double kSyllableHz = 4;
} // namespace

PeerToneSource::PeerToneSource(double hz, double seconds, QObject *parent)
    : QIODevice(parent)
    , m_hz(hz)
    , m_total(qint64(seconds * EkTone::kRate) * 2)
{
    m_clock.setInterval(kPieceMs);
    connect(&m_clock, &QTimer::timeout, this, &PeerToneSource::produce);
}

bool PeerToneSource::open(OpenMode mode)
{
    if (!QIODevice::open(mode))
        return false;
    // Opening again starts the tone from its beginning.
    m_produced = 0;
    m_pending.clear();
    m_clock.start();
    return true;
}

void PeerToneSource::close()
{
    m_clock.stop();
    m_pending.clear();
    QIODevice::close();
}

void PeerToneSource::produce()
{
    int samples = kPieceSamples;
    // The last piece is cut to what is left: with 100 bytes to go it has 50 samples.
    if (m_total > 0)
        samples = int(qMin<qint64>(samples, (m_total - m_produced) / 2));
    if (samples > 0) {
        // The count of samples already made is passed along so that a piece continues where the
        // one before it ended.
        m_pending += EkTone::tone(m_hz, samples, 8000.0, m_produced / 2, kSyllableHz);
        m_produced += 2 * samples;
        // The oldest bytes go first, leaving the latest two seconds.
        if (m_pending.size() > kMaxPending)
            m_pending.remove(0, m_pending.size() - kMaxPending);
        emit readyRead();
    }
    if (m_total > 0 && m_produced >= m_total) {
        m_clock.stop();
        emit finished(m_produced);
    }
}

qint64 PeerToneSource::readData(char *data, qint64 maxSize)
{
    // An empty buffer gives 0, meaning nothing yet, rather than -1 for an error.
    const qint64 count = qMin<qint64>(maxSize, m_pending.size());
    std::copy(m_pending.constData(), m_pending.constData() + count, data);
    m_pending.remove(0, int(count));
    return count;
}

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>

// Test signals for the audio code: 16-bit signed little-endian mono PCM at 8000 Hz, and the few
// measures that tell whether a tone survived coding, transport and decoding.
namespace EkTone {

constexpr int kRate = 8000;

inline qint16 sampleAt(const QByteArray &pcm, int index)
{
    return qFromLittleEndian<qint16>(pcm.constData() + 2 * index);
}

// A sine of that frequency; startSample continues a tone across pieces. With syllableHz the
// loudness swells and fades at that rate (between 10 % and 100 %), as speech does: the voice
// activity detection of the call codecs takes a steady tone for background noise after a while.
inline QByteArray tone(double hz, int samples, double amplitude = 8000.0, qint64 startSample = 0,
                       double syllableHz = 0)
{
    QByteArray pcm(2 * samples, '\0');
    for (int i = 0; i < samples; ++i) {
        const double t = double(startSample + i) / kRate;
        const double loudness = syllableHz > 0 ? 0.55 + 0.45 * std::sin(2 * M_PI * syllableHz * t) : 1.0;
        const auto value = qint16(std::lround(loudness * amplitude * std::sin(2 * M_PI * hz * t)));
        qToLittleEndian<qint16>(value, pcm.data() + 2 * i);
    }
    return pcm;
}

inline double rms(const QByteArray &pcm)
{
    const int samples = pcm.size() / 2;
    if (samples == 0)
        return 0;
    double sum = 0;
    for (int i = 0; i < samples; ++i)
        sum += double(sampleAt(pcm, i)) * sampleAt(pcm, i);
    return std::sqrt(sum / samples);
}

// Goertzel power of one frequency, per sample.
inline double power(const QByteArray &pcm, double hz)
{
    const int samples = pcm.size() / 2;
    if (samples == 0)
        return 0;
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    double previous = 0;
    double beforePrevious = 0;
    for (int i = 0; i < samples; ++i) {
        const double current = sampleAt(pcm, i) + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double magnitude = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return magnitude / samples;
}

// The frequency of largest power on a grid from `from` to `to`.
inline double dominantFrequency(const QByteArray &pcm, double from = 100, double to = 3800, double step = 5)
{
    double best = from;
    double bestPower = -1;
    for (double hz = from; hz <= to; hz += step) {
        const double p = power(pcm, hz);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

// What a loudspeaker got: its size ("bytes") and, past the bytes skipped (whole samples), its
// loudness ("rms") and strongest frequency ("dominantHz").
inline QJsonObject heard(const QByteArray &played, int skipBytes)
{
    const QByteArray pcm = played.mid(qMax(0, skipBytes) & ~1);
    return { { QStringLiteral("bytes"), played.size() }, { QStringLiteral("rms"), rms(pcm) },
        { QStringLiteral("dominantHz"), pcm.isEmpty() ? 0.0 : dominantFrequency(pcm) } };
}

} // namespace EkTone

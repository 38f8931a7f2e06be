#pragma once

#include "ekpackager.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QString>

// What the benchmarks share: throughput in MB/s, the frame measured alone, a temporary HOME.
namespace BenchSupport {

inline double megabytesPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9) : 0;
}

// Bytes of that count in a fixed pattern that is not all zeros.
inline QByteArray payloadOf(int size)
{
    QByteArray payload(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        payload[i] = char(i * 131 + 7);
    return payload;
}

struct FrameFigures
{
    double pack = 0;
    double unpack = 0;
};

// The frame alone: pack (encipher + CRC) and unpack (check + decipher) of the payload, rounds
// times each, in MB/s of payload.
inline FrameFigures measureFrame(const QByteArray &payload, int rounds)
{
    EKSDK_NAMESPACE::EkPackager sender, receiver;
    QByteArray frame;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        frame = sender.pack(payload);
    FrameFigures figures;
    figures.pack = megabytesPerSecond(qint64(rounds) * payload.size(), timer.nsecsElapsed());
    qint64 delivered = 0;
    timer.restart();
    for (int i = 0; i < rounds; ++i) {
        receiver.appendData(frame);
        delivered += receiver.unpack().size();
    }
    figures.unpack = megabytesPerSecond(delivered, timer.nsecsElapsed());
    return figures;
}

// The bench writes only below a temporary HOME of its own, and runs in the tests' fixed time zone
// (with TZ unset, glibc reads the zone file again for every local-time conversion).
inline void useTemporaryHome(const QString &home)
{
    qputenv("TZ", "Asia/Shanghai");
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QDir().mkpath(home + QStringLiteral("/.cache"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
}

} // namespace BenchSupport

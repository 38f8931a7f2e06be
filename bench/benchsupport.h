#pragma once

#include "ekpackager.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <ctime>
#include <unistd.h>

// What the benchmarks share: throughput in MB/s, the frame measured alone, a temporary HOME, the
// CPU time of a process.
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
    // The same per second of the measuring thread's CPU time: what a busy machine's other work
    // takes from the wall time is left out.
    double packCpu = 0;
    double unpackCpu = 0;
};

// The calling thread's CPU time.
inline qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The frame alone: pack (encipher + CRC) and unpack (check + decipher) of the payload, rounds
// times each, in MB/s of payload.
inline FrameFigures measureFrame(const QByteArray &payload, int rounds)
{
    EKSDK_NAMESPACE::EkPackager sender, receiver;
    QByteArray frame;
    QElapsedTimer timer;
    timer.start();
    qint64 cpu = threadCpuNs();
    for (int i = 0; i < rounds; ++i)
        frame = sender.pack(payload);
    FrameFigures figures;
    figures.pack = megabytesPerSecond(qint64(rounds) * payload.size(), timer.nsecsElapsed());
    figures.packCpu = megabytesPerSecond(qint64(rounds) * payload.size(), threadCpuNs() - cpu);
    qint64 delivered = 0;
    timer.restart();
    cpu = threadCpuNs();
    for (int i = 0; i < rounds; ++i) {
        receiver.appendData(frame);
        delivered += receiver.unpack().size();
    }
    figures.unpack = megabytesPerSecond(delivered, timer.nsecsElapsed());
    figures.unpackCpu = megabytesPerSecond(delivered, threadCpuNs() - cpu);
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

// The whole number given as the program's argument at that index, else the fallback.
inline int intArgument(int argc, char *argv[], int index, int fallback)
{
    return argc > index ? QString::fromLocal8Bit(argv[index]).toInt() : fallback;
}

// User and system CPU time of a process so far, in milliseconds (0 when it cannot be read).
inline double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

} // namespace BenchSupport

#pragma once

#include "eksdk_global.h"

#include <QVector>
#include <QtGlobal>

EKSDK_BEGIN_NAMESPACE

// CRC-32 as zlib's crc32 computes it (IEEE 802.3, reflected, initial value and final XOR
// 0xFFFFFFFF), carry-less multiplication folding where the processor has it.
class EKSDK_PRIVATE_EXPORT EkChecksum
{
public:
    // The ways to compute it, narrowest first: zlib's table, then folding over 128-, 256- and
    // 512-bit registers. The widest the processor has is chosen at run time.
    enum Path { Plain, Fold128, Fold256, Fold512 };

    // The CRC of size bytes, continuing from crc (0 to start).
    static quint32 crc32(const char *bytes, qint64 size, quint32 crc = 0);
    // The same through that path (zlib's where the processor lacks it).
    static quint32 crc32(const char *bytes, qint64 size, quint32 crc, Path path);
    // The same through zlib alone.
    static quint32 crc32Portable(const char *bytes, qint64 size, quint32 crc = 0);

    // The path crc32 takes.
    static Path path();
    // The paths this processor has.
    static QVector<Path> availablePaths();
    // crc32 takes no path wider than widest from now on (a bench measures the narrower ones).
    static void limitPath(Path widest);
    static const char *pathName(Path path);
};

EKSDK_END_NAMESPACE

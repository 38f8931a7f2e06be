#pragma once

#include "eksdk_global.h"

#include <QtGlobal>

EKSDK_BEGIN_NAMESPACE

// CRC-32 as zlib's crc32 computes it (IEEE 802.3, reflected, initial value and final XOR
// 0xFFFFFFFF), carry-less multiplication folding where the processor has it.
class EKSDK_PRIVATE_EXPORT EkChecksum
{
public:
    // The CRC of size bytes, continuing from crc (0 to start).
    static quint32 crc32(const char *bytes, qint64 size, quint32 crc = 0);
    // The same through zlib alone.
    static quint32 crc32Portable(const char *bytes, qint64 size, quint32 crc = 0);
};

EKSDK_END_NAMESPACE

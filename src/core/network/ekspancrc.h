#pragma once

#include "eksdk_global.h"

#include <QVector>

EKSDK_BEGIN_NAMESPACE

// CRC-32 (zlib's) of any stretch of a byte buffer in time independent of the stretch's length.
// It keeps the CRC of the buffer's prefix at every Step-th byte and derives a stretch's CRC from
// the prefixes at its two ends, so checking many overlapping stretches costs linear time in all.
// Each end also remembers the last prefix it reached, and every prefix goes on from the nearer of
// those two when it can, so ends that move forward from one stretch to the next cost only the
// bytes in between. The buffer may grow between calls; reset()
// when bytes before the indexed end change or go.
class EKSDK_PRIVATE_EXPORT EkSpanCrc
{
public:
    enum : int { Step = 4096 };

    void reset();
    // CRC-32 of data[from, to); data is the buffer, at least to bytes long.
    quint32 of(const char *data, int from, int to);

private:
    // The CRC of data[0, position) last computed for one end of a stretch.
    struct Cursor
    {
        int position = -1;
        quint32 crc = 0;
    };

    quint32 prefix(const char *data, int position, Cursor *cursor);
    quint32 extend(const char *data, int base, quint32 crc, int position) const;
    quint32 shiftOperator(int length);

    QVector<quint32> m_checkpoints; // CRC of data[0, i * Step)
    Cursor m_from;
    Cursor m_to;
    int m_shiftLength = -1;
    quint32 m_shift = 0;
};

EKSDK_END_NAMESPACE

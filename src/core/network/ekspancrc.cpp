#include "ekspancrc.h"

#include "ekchecksum.h"

#include <zlib.h>

EKSDK_BEGIN_NAMESPACE

void EkSpanCrc::reset()
{
    m_checkpoints.clear();
    m_from = Cursor();
    m_to = Cursor();
}

// The CRC is linear: crc(A + B) = shift(crc(A), |B|) ^ crc(B), so crc(B) is the prefix CRC at B's
// end with the prefix CRC at B's start, shifted over B, taken out.
quint32 EkSpanCrc::of(const char *data, int from, int to)
{
    const quint32 atStart = prefix(data, from, &m_from);
    const quint32 atEnd = prefix(data, to, &m_to);
    return atEnd ^ quint32(crc32_combine_op(atStart, 0, shiftOperator(to - from)));
}

quint32 EkSpanCrc::prefix(const char *data, int position, Cursor *cursor)
{
    if (m_checkpoints.isEmpty())
        m_checkpoints.append(0);
    const int checkpoint = position / Step;
    while (m_checkpoints.size() <= checkpoint) {
        const int index = m_checkpoints.size() - 1;
        m_checkpoints.append(extend(data, index * Step, m_checkpoints.at(index), (index + 1) * Step));
    }
    const quint32 crc = extend(data, checkpoint * Step, m_checkpoints.at(checkpoint), position);
    *cursor = { position, crc };
    return crc;
}

// The CRC of data[0, position) from that of data[0, base), going on from the later of the two
// cursors where one lies in between.
quint32 EkSpanCrc::extend(const char *data, int base, quint32 crc, int position) const
{
    for (const Cursor &cursor : { m_from, m_to }) {
        if (cursor.position > base && cursor.position <= position) {
            base = cursor.position;
            crc = cursor.crc;
        }
    }
    return EkChecksum::crc32(data + base, position - base, crc);
}

// Frames of one stream tend to repeat a length: the operator of the last one is kept.
quint32 EkSpanCrc::shiftOperator(int length)
{
    if (length != m_shiftLength) {
        m_shift = quint32(crc32_combine_gen(length));
        m_shiftLength = length;
    }
    return m_shift;
}

EKSDK_END_NAMESPACE

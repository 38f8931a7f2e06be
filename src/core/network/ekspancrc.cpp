#include "ekspancrc.h"

#include <zlib.h>

EKSDK_BEGIN_NAMESPACE

namespace {
quint32 crcOver(quint32 crc, const char *bytes, int size)
{
    return quint32(crc32(crc, reinterpret_cast<const Bytef *>(bytes), uInt(size)));
}
} // namespace

void EkSpanCrc::reset()
{
    m_checkpoints.clear();
}

// The CRC is linear: crc(A + B) = shift(crc(A), |B|) ^ crc(B), so crc(B) is the prefix CRC at B's
// end with the prefix CRC at B's start, shifted over B, taken out.
quint32 EkSpanCrc::of(const char *data, int from, int to)
{
    const quint32 atStart = prefix(data, from);
    const quint32 atEnd = prefix(data, to);
    return atEnd ^ quint32(crc32_combine_op(atStart, 0, shiftOperator(to - from)));
}

quint32 EkSpanCrc::prefix(const char *data, int position)
{
    if (m_checkpoints.isEmpty())
        m_checkpoints.append(0);
    const int checkpoint = position / Step;
    while (m_checkpoints.size() <= checkpoint) {
        const int index = m_checkpoints.size() - 1;
        m_checkpoints.append(crcOver(m_checkpoints.at(index), data + index * Step, Step));
    }
    return crcOver(m_checkpoints.at(checkpoint), data + checkpoint * Step, position - checkpoint * Step);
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

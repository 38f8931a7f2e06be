/*
 * Decodes a packet field by field behind one position, which stays between 0 and the packet's
 * size, so pointers into the buffer stay inside it. Strict numbers go through wholeNumber and turn
 * a short packet into a failure; padded numbers try the same path first and fall back to
 * takePadded. Counted fields go through take, which fails on a shortage, or bytesCut, which
 * shortens the field.
 */
#include "ekwirereader.h"

#include "ekpacketcheck.h"
#include "ekutils.h"

#include <QtEndian>

#include <cstring>

EKSDK_BEGIN_NAMESPACE

EkWireReader::EkWireReader(const QByteArray &packet, int offset)
    : m_packet(packet)
{
    seek(offset);
}

// Just the first failure is noted, with its position; the false result lets callers end with it
// directly.
bool EkWireReader::fail()
{
    if (!m_failed)
        EkPacketCheck::note(EkPacketCheck::Refused, m_pos);
    m_failed = true;
    return false;
}

template <typename T> bool EkWireReader::wholeNumber(T *out)
{
    // Returns false without failing the reader, because the padded reads share this path and must
    // be able to go on with a short packet.
    if (m_failed || remaining() < int(sizeof(T)))
        return false;
    *out = qFromLittleEndian<T>(m_packet.constData() + m_pos);
    m_pos += int(sizeof(T));
    return true;
}

template <typename T> T EkWireReader::number()
{
    T value = 0;
    if (!wholeNumber(&value))
        fail();
    return value;
}

bool EkWireReader::take(int count, QByteArray *out)
{
    // Comparing with remaining() avoids adding count to the position, which could overflow: at
    // position 8 of 10 bytes, a count of 2147483647 is simply more than 2.
    if (m_failed || count < 0 || count > remaining())
        return fail();
    *out = m_packet.mid(m_pos, count);
    m_pos += count;
    return true;
}

quint8 EkWireReader::u8()
{
    return number<quint8>();
}

quint16 EkWireReader::u16()
{
    return number<quint16>();
}

quint32 EkWireReader::u32()
{
    return number<quint32>();
}

qint32 EkWireReader::i32()
{
    return number<qint32>();
}

qint64 EkWireReader::i64()
{
    return number<qint64>();
}

double EkWireReader::f64()
{
    const quint64 bits = number<quint64>();
    double value;
    // The integer read has settled the byte order; memcpy then reinterprets the bits without
    // breaking the aliasing rules.
    memcpy(&value, &bits, sizeof(value));
    return value;
}

QByteArray EkWireReader::bytes(int count)
{
    QByteArray field;
    return take(count, &field) ? field : QByteArray();
}

QByteArray EkWireReader::text8()
{
    const quint8 length = u8();
    return m_failed ? QByteArray() : bytes(length);
}

QByteArray EkWireReader::text16()
{
    const quint16 length = u16();
    return m_failed ? QByteArray() : bytes(length);
}

QByteArray EkWireReader::text32()
{
    // A negative length reaches take, which fails the reader.
    const qint32 length = i32();
    return m_failed ? QByteArray() : bytes(length);
}

QUuid EkWireReader::uuid()
{
    QByteArray field;
    return take(16, &field) ? QUuid::fromRfc4122(field) : QUuid();
}

bool EkWireReader::byte(uchar &out, uchar command)
{
    if (m_failed)
        return false;
    if (!EkUtils::getOnebyte(m_packet, m_pos, out, command))
        return fail();
    ++m_pos;
    return true;
}

QByteArray EkWireReader::takePadded(int count)
{
    // A failed reader yields count zero bytes and does not move; a short packet yields just the
    // bytes left, without failing. With 3 bytes left, u32Padded gets those 3 and the position
    // lands on the end.
    if (m_failed)
        return QByteArray(count, '\0');
    const QByteArray field = m_packet.mid(m_pos, count);
    if (field.size() < count)
        EkPacketCheck::note(EkPacketCheck::Defaulted, m_pos);
    m_pos += field.size();
    return field;
}

quint16 EkWireReader::u16Padded()
{
    quint16 value = 0;
    return wholeNumber(&value) ? value : EkUtils::bytesToUInt16(takePadded(2));
}

quint32 EkWireReader::u32Padded()
{
    quint32 value = 0;
    return wholeNumber(&value) ? value : EkUtils::bytesToUInt(takePadded(4));
}

qint32 EkWireReader::i32Padded()
{
    qint32 value = 0;
    return wholeNumber(&value) ? value : EkUtils::bytesToInt(takePadded(4));
}

double EkWireReader::f64Padded()
{
    quint64 bits = 0;
    if (!wholeNumber(&bits))
        return EkUtils::bytesToDouble(takePadded(8));
    double value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

QByteArray EkWireReader::bytesCut(int count)
{
    if (m_failed)
        return QByteArray();
    if (count < 0) {
        fail();
        return QByteArray();
    }
    const int available = qMin(count, remaining());
    if (available < count)
        EkPacketCheck::note(EkPacketCheck::Defaulted, m_pos);
    const QByteArray field = m_packet.mid(m_pos, available);
    m_pos += available;
    return field;
}

QByteArray EkWireReader::textUntilZero(int count)
{
    const QByteArray field = bytesCut(count);
    // The whole field is consumed before the search, so the next read starts after it: 5 bytes
    // holding a, b, 0, c, d give "ab" and move the position by 5.
    const int zero = field.indexOf('\0');
    return zero < 0 ? field : field.left(zero);
}

QString EkWireReader::utf8UntilZero(int count)
{
    // What is not a text of bytes in the packet takes the bytes' way, null or empty as they come.
    if (m_failed || count <= 0 || count > remaining())
        return QString::fromUtf8(textUntilZero(count));
    const char *start = m_packet.constData() + m_pos;
    const char *zero = static_cast<const char *>(memchr(start, '\0', size_t(count)));
    m_pos += count;
    return QString::fromUtf8(start, zero ? int(zero - start) : count);
}

QByteArray EkWireReader::rest()
{
    return bytesCut(remaining());
}

void EkWireReader::skip(int count)
{
    if (!m_failed && (count < 0 || count > remaining()))
        fail();
    else if (!m_failed)
        m_pos += count;
}

void EkWireReader::seek(int position)
{
    // The size itself is a legal position, at which strict number reads fail. A seek on a failed
    // reader moves the position but leaves the failure set.
    if (position < 0 || position > m_packet.size())
        fail();
    else
        m_pos = position;
}

EKSDK_END_NAMESPACE

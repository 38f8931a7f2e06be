#include "ekwirereader.h"

#include "ekpacketcheck.h"
#include "ekutils.h"

#include <QtEndian>

#include <cstring>

EKSDK_BEGIN_NAMESPACE

namespace {
template <typename T>
T fromLittleEndian(const QByteArray &bytes)
{
    return qFromLittleEndian<T>(bytes.constData());
}
} // namespace

EkWireReader::EkWireReader(const QByteArray &packet, int offset)
    : m_packet(packet)
{
    seek(offset);
}

bool EkWireReader::fail()
{
    if (!m_failed)
        EkPacketCheck::note(EkPacketCheck::Refused, m_pos);
    m_failed = true;
    return false;
}

bool EkWireReader::take(int count, QByteArray *out)
{
    if (m_failed || count < 0 || count > remaining())
        return fail();
    *out = m_packet.mid(m_pos, count);
    m_pos += count;
    return true;
}

quint8 EkWireReader::u8()
{
    QByteArray field;
    return take(1, &field) ? quint8(field.at(0)) : 0;
}

quint16 EkWireReader::u16()
{
    QByteArray field;
    return take(2, &field) ? fromLittleEndian<quint16>(field) : 0;
}

quint32 EkWireReader::u32()
{
    QByteArray field;
    return take(4, &field) ? fromLittleEndian<quint32>(field) : 0;
}

qint32 EkWireReader::i32()
{
    QByteArray field;
    return take(4, &field) ? fromLittleEndian<qint32>(field) : 0;
}

qint64 EkWireReader::i64()
{
    QByteArray field;
    return take(8, &field) ? fromLittleEndian<qint64>(field) : 0;
}

double EkWireReader::f64()
{
    QByteArray field;
    if (!take(8, &field))
        return 0.0;
    const quint64 bits = fromLittleEndian<quint64>(field);
    double value;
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
    return EkUtils::bytesToUInt16(takePadded(2));
}

quint32 EkWireReader::u32Padded()
{
    return EkUtils::bytesToUInt(takePadded(4));
}

qint32 EkWireReader::i32Padded()
{
    return EkUtils::bytesToInt(takePadded(4));
}

double EkWireReader::f64Padded()
{
    return EkUtils::bytesToDouble(takePadded(8));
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
    const int zero = field.indexOf('\0');
    return zero < 0 ? field : field.left(zero);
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
    if (position < 0 || position > m_packet.size())
        fail();
    else
        m_pos = position;
}

EKSDK_END_NAMESPACE

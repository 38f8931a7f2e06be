#pragma once

#include <QByteArray>

// Little-endian fields for writing the packets of the service commands' tests by hand.
namespace WireBytes {

inline QByteArray hex(const QByteArray &text)
{
    return QByteArray::fromHex(text);
}

inline QByteArray le16(int value)
{
    return QByteArray(1, char(value & 0xFF)) + char((value >> 8) & 0xFF);
}

inline QByteArray le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A 32-bit length, then the bytes.
inline QByteArray text32(const QByteArray &text)
{
    return le32(text.size()) + text;
}

// A 16-bit length, then the bytes.
inline QByteArray text16(const QByteArray &text)
{
    return le16(text.size()) + text;
}

} // namespace WireBytes

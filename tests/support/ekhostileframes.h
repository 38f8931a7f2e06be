#pragma once

#include <QByteArray>
#include <QtEndian>

// Hostile input for the frame unpacker, shared by its test and its benchmark.
namespace EkHostileFrames {

// A frame start, version 0 and a claimed length.
inline QByteArray header(quint16 length)
{
    char field[2];
    qToLittleEndian<quint16>(length, field);
    return QByteArray("\x02\x00\x00", 3) + QByteArray(field, 2);
}

inline QByteArray repeatedTo(const QByteArray &pattern, int size)
{
    QByteArray bytes;
    bytes.reserve(size + pattern.size());
    while (bytes.size() < size)
        bytes += pattern;
    return bytes.left(size);
}

// 02 00 00 F1 FF 03: claims of 65,521 bytes, which leave no whole cipher blocks.
inline QByteArray unevenClaim()
{
    return header(0xFFF1) + QByteArray(1, '\x03');
}

// Claims of 65,525 bytes (whole blocks) every 16 bytes, each with the end byte where its claim
// ends: every one needs its checksum checked.
inline QByteArray wholeBlockClaim()
{
    return header(65525) + QByteArray(11, '\x03');
}

} // namespace EkHostileFrames

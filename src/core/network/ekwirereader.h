#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

EKSDK_BEGIN_NAMESPACE

// Reads one received packet front to back. Every read is bounds-checked: the strict reads fail
// when the packet ends early, a negative length fails every form; once failed the reader stays
// failed and every read gives zero or empty bytes, so a handler checks failed() once at the end.
// The lenient reads are the forms the service's replies need: numbers padded with zero bytes when
// the packet ends early, texts cut to what is there or to their first zero byte.
class EKSDK_PRIVATE_EXPORT EkWireReader
{
public:
    explicit EkWireReader(const QByteArray &packet, int offset = 0);

    quint8 u8();
    quint16 u16();
    quint32 u32();
    qint32 i32();
    qint64 i64();
    double f64();
    QByteArray bytes(int count);
    // One length byte, then the bytes.
    QByteArray text8();
    // Unsigned 16-bit length, then the bytes.
    QByteArray text16();
    // Signed 32-bit length, then the bytes.
    QByteArray text32();
    // 16 bytes in RFC 4122 order.
    QUuid uuid();

    // A single byte the packet must hold: when it is missing the malformed packet is logged (as
    // EkUtils::getOnebyte does) and false returned; the reader fails.
    bool byte(uchar &out, uchar command);

    // Lenient: missing bytes count as zeros; the position moves to the end at most.
    quint16 u16Padded();
    quint32 u32Padded();
    qint32 i32Padded();
    double f64Padded();
    // Up to count bytes: fewer when the packet ends early.
    QByteArray bytesCut(int count);
    // bytesCut, then cut before the first zero byte; the position moves past all count bytes.
    QByteArray textUntilZero(int count);
    // textUntilZero as UTF-8 text, read in place.
    QString utf8UntilZero(int count);
    // Everything from the position to the end.
    QByteArray rest();

    void skip(int count);
    void seek(int position);

    const QByteArray &packet() const { return m_packet; }
    int pos() const { return m_pos; }
    int size() const { return m_packet.size(); }
    int remaining() const { return m_packet.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_packet.size(); }
    bool failed() const { return m_failed; }

private:
    // The number at the position, which moves past it; the strict reads fail short of it, the
    // lenient ones take missing bytes as zeros (both through take and takePadded, which note it).
    template <typename T> T number();
    template <typename T> bool wholeNumber(T *out);
    bool take(int count, QByteArray *out);
    QByteArray takePadded(int count);
    bool fail();

    QByteArray m_packet;
    int m_pos = 0;
    bool m_failed = false;
};

EKSDK_END_NAMESPACE

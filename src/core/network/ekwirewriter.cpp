/*
 * Appends fields to one buffer through chained calls that return the writer itself. A text too
 * long for its length field empties the buffer and sets the failed flag; later appends then do
 * nothing, so a chain can run to packet() without checks in between. Nested fields come from a
 * second writer through block32, and its failure carries over.
 */
#include "ekwirewriter.h"

#include "eklog.h"

#include <QtEndian>

#include <cstring>

EKSDK_BEGIN_NAMESPACE

namespace {
template <typename T>
void appendLittleEndian(QByteArray &bytes, T value)
{
    // The byte order does not depend on the host, and the width comes from the argument's type: a
    // quint16 0x0102 is appended as 02 01.
    char field[sizeof(T)];
    qToLittleEndian<T>(value, field);
    bytes.append(field, int(sizeof(T)));
}
} // namespace

EkWireWriter::EkWireWriter(const QString &className, const QString &method)
    : m_className(className)
    , m_method(method)
{
}

EkWireWriter &EkWireWriter::u8(quint8 value)
{
    if (!m_failed)
        m_bytes.append(char(value));
    return *this;
}

EkWireWriter &EkWireWriter::u16(quint16 value)
{
    if (!m_failed)
        appendLittleEndian(m_bytes, value);
    return *this;
}

EkWireWriter &EkWireWriter::u32(quint32 value)
{
    if (!m_failed)
        appendLittleEndian(m_bytes, value);
    return *this;
}

EkWireWriter &EkWireWriter::i32(qint32 value)
{
    if (!m_failed)
        appendLittleEndian(m_bytes, value);
    return *this;
}

EkWireWriter &EkWireWriter::i64(qint64 value)
{
    if (!m_failed)
        appendLittleEndian(m_bytes, value);
    return *this;
}

EkWireWriter &EkWireWriter::f64(double value)
{
    quint64 bits;
    static_assert(sizeof(bits) == sizeof(value), "double is not 64 bits");
    memcpy(&bits, &value, sizeof(bits));
    if (!m_failed)
        appendLittleEndian(m_bytes, bits);
    return *this;
}

EkWireWriter &EkWireWriter::bytes(const QByteArray &raw)
{
    if (!m_failed)
        m_bytes.append(raw);
    return *this;
}

EkWireWriter &EkWireWriter::text8(const QByteArray &text)
{
    // The check comes before the length byte is written: a size of 300 would otherwise be cast to
    // 44 and shift what follows.
    if (!refuse(text.size(), 0xFF, "one-byte"))
        u8(quint8(text.size())).bytes(text);
    return *this;
}

EkWireWriter &EkWireWriter::text16(const QByteArray &text)
{
    if (!refuse(text.size(), 0xFFFF, "two-byte"))
        u16(quint16(text.size())).bytes(text);
    return *this;
}

EkWireWriter &EkWireWriter::text32(const QByteArray &text)
{
    return i32(qint32(text.size())).bytes(text);
}

EkWireWriter &EkWireWriter::text8Cut(const QByteArray &utf8)
{
    return text8(utf8Prefix(utf8, 0xFF));
}

EkWireWriter &EkWireWriter::text16Cut(const QByteArray &utf8)
{
    return text16(utf8Prefix(utf8, 0xFFFF));
}

QByteArray EkWireWriter::utf8Prefix(const QByteArray &utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8;
    // More bytes exist than the limit, so at(cut), the first byte to drop, is in range. For a, C3,
    // A9 and a limit of 2, A9 is a continuation byte, cut goes back to 1 and "a" remains. A
    // negative limit gives an empty result.
    int cut = qMax(limit, 0);
    // Back off the continuation bytes (10xxxxxx) of the character the limit falls into.
    while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
        --cut;
    return utf8.left(cut);
}

EkWireWriter &EkWireWriter::uuid(const QUuid &value)
{
    return bytes(value.toRfc4122());
}

EkWireWriter &EkWireWriter::block32(const EkWireWriter &fields)
{
    if (m_failed)
        return *this;
    if (fields.failed()) {
        // The fields' writer has logged the refusal.
        m_failed = true;
        m_bytes.clear();
        return *this;
    }
    return i32(qint32(fields.size())).bytes(fields.m_bytes);
}

void EkWireWriter::setI32At(int offset, qint32 value)
{
    // An offset whose four bytes are not all written yet is ignored without failing the writer:
    // with 10 bytes the last valid offset is 6.
    if (m_failed || offset < 0 || offset > m_bytes.size() - 4)
        return;
    qToLittleEndian<qint32>(value, m_bytes.data() + offset);
}

QByteArray EkWireWriter::packet() const
{
    return m_failed ? QByteArray() : m_bytes;
}

bool EkWireWriter::refuse(int size, int limit, const char *field)
{
    // A writer that failed earlier also answers true, so the caller skips the field and no second
    // line is logged.
    if (m_failed)
        return true;
    if (size <= limit)
        return false;
    m_failed = true;
    m_bytes.clear();
    EkLog_Warning(m_className, QStringLiteral("%1::%2: a text of %3 bytes does not fit its %4 length; not sent")
                                   .arg(m_className, m_method)
                                   .arg(size)
                                   .arg(QLatin1String(field)));
    return true;
}

EKSDK_END_NAMESPACE

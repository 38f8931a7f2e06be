#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

EKSDK_BEGIN_NAMESPACE

// Builds one packet: little-endian integers, raw bytes, length-prefixed texts and uuids in
// RFC 4122 order. A text that does not fit its length field puts the writer in a failed state
// for good (one log line, the text itself is never logged); packet() is then null and the
// caller sends nothing.
class EKSDK_PRIVATE_EXPORT EkWireWriter
{
public:
    // className and method name the log line of a refusal ("className::method: ...").
    explicit EkWireWriter(const QString &className = QStringLiteral("eksdk"),
                          const QString &method = QStringLiteral("write"));

    EkWireWriter &u8(quint8 value);
    EkWireWriter &u16(quint16 value);
    EkWireWriter &u32(quint32 value);
    EkWireWriter &i32(qint32 value);
    EkWireWriter &i64(qint64 value);
    EkWireWriter &f64(double value);
    EkWireWriter &bytes(const QByteArray &raw);
    // One length byte; refused above 255 bytes.
    EkWireWriter &text8(const QByteArray &text);
    // Unsigned 16-bit length; refused above 65535 bytes.
    EkWireWriter &text16(const QByteArray &text);
    // Signed 32-bit length.
    EkWireWriter &text32(const QByteArray &text);
    // For display texts whose end may go: UTF-8 longer than the field holds is cut at the last
    // character boundary that fits (255 or 65535 bytes), never refused.
    EkWireWriter &text8Cut(const QByteArray &utf8);
    EkWireWriter &text16Cut(const QByteArray &utf8);
    // The longest start of the UTF-8 bytes that holds whole characters and at most limit bytes.
    static QByteArray utf8Prefix(const QByteArray &utf8, int limit);
    EkWireWriter &uuid(const QUuid &value);
    // The byte count of the fields as a signed 32-bit number, then the fields, which a writer of
    // their own built first. A field refused there refuses this packet as well.
    EkWireWriter &block32(const EkWireWriter &fields);

    // Overwrites four bytes already written (a length known only at the end).
    void setI32At(int offset, qint32 value);

    int size() const { return m_bytes.size(); }
    bool failed() const { return m_failed; }
    // The bytes written; null once the writer has failed.
    QByteArray packet() const;

private:
    bool refuse(int size, int limit, const char *field);

    QString m_className;
    QString m_method;
    QByteArray m_bytes;
    bool m_failed = false;
};

EKSDK_END_NAMESPACE

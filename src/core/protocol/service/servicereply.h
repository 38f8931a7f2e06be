#pragma once

#include "ekwirereader.h"
#include "protocol.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

EKSDK_BEGIN_NAMESPACE

// Reads one received packet of a service command front to back, from offset 1, on the wire
// reader. Single bytes (results, types, text lengths) must be there; numbers are padded with zero
// bytes where the packet ends early; a count or a length that is negative or reaches past the
// packet's end refuses the packet, so nothing is ever read out of bounds. A refused packet writes
// one error line naming the command, the packet's length and the offset, never its bytes; once
// refused, every further read fails or gives zero.
class EKSDK_PRIVATE_EXPORT ServiceReply
{
public:
    ServiceReply(const QByteArray &packet, Protocol::ProtocolDefine command);

    // A single byte 0..255; false (refused) when the packet has none there.
    bool byte(int &out);
    qint32 int32();
    // An unsigned 16-bit number (a length or a count).
    int uint16();
    double float64();
    // Skips bytes, also past the packet's end.
    void skip(int count);
    // A one-byte length, then UTF-8 ending at its first zero byte.
    bool text8(QString &out);
    // A signed 32-bit length, then UTF-8 ending at its first zero byte.
    bool text32(QString &out);
    // A signed 32-bit byte count, then the bytes.
    bool block32(QByteArray &out);
    // An unsigned 16-bit byte count, then the bytes.
    bool block16(QByteArray &out);
    // 16 bytes in RFC 4122 order; the null uuid when fewer are left.
    QUuid uuid16();
    // A signed 32-bit number of entries; refused when negative or when that many entries of at
    // least minEntrySize bytes cannot fit in what is left.
    bool count(int &out, int minEntrySize);
    // Such a count, then that many entries, each read into a map of its own; false when the
    // count or an entry is refused.
    using EntryReader = std::function<bool(ServiceReply &reply, QVariantMap &entry)>;
    bool entries(QVariantList &out, int minEntrySize, const EntryReader &readEntry);

    // The offset of the next field (past the end after lenient reads beyond it).
    int pos() const { return m_reader.pos() + m_overrun; }
    int size() const { return m_reader.size(); }
    bool refused() const { return m_refused; }
    // Refuses the packet for the field at that offset: one error line; returns false.
    bool refuse(int offset);

    // Received text: UTF-8 up to the first zero byte.
    static QString textOf(const QByteArray &bytes);

private:
    // Bytes that follow the position; 0 once past the end.
    int remaining() const;
    // A length field: refused when negative or beyond what is left.
    bool length(qint32 value, int offset);
    // Moves past count bytes, counting the ones beyond the end.
    QByteArray take(int count);

    EkWireReader m_reader;
    Protocol::ProtocolDefine m_command;
    int m_overrun = 0;
    bool m_refused = false;
};

EKSDK_END_NAMESPACE

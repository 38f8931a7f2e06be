/*
 * Reads the fields of a reply one after another from a single position, so callers must ask for
 * them in wire order. The first missing byte field or negative length sets m_refused, and from
 * then on the readers yield zero, empty or false without moving. Readers that return a plain value
 * cannot report this, so a caller has to ask finished() after the last field before using the
 * result. The composite readers at the end fill a map from the simple ones.
 */
#include "officereply.h"

#include "eklog.h"
#include "ekpacketcheck.h"

#include <QJsonDocument>
#include <QVariantList>

EKSDK_BEGIN_NAMESPACE

OfficeReply::OfficeReply(const QByteArray &packet, Protocol::ProtocolDefine command, int offset)
    : m_reader(packet, qMin(offset, packet.size()))
    , m_command(command)
{
}

bool OfficeReply::subCommand(const QByteArray &packet, Protocol::ProtocolDefine command, int offset, int &out)
{
    // A reader of its own, so looking at the sub-command does not move the caller's position.
    OfficeReply reply(packet, command, offset);
    return reply.byte(out);
}

bool OfficeReply::unhandled(const QByteArray &packet, int offset)
{
    EkPacketCheck::noteOrLog(EkPacketCheck::Refused, packet, offset);
    // True, although the packet is noted as refused.
    return true;
}

// The result is false in every case, so callers can return it directly. Only the first refusal is
// noted, with the offset where reading failed.
bool OfficeReply::refuse(int offset)
{
    if (!m_refused) {
        m_refused = true;
        // A note that was taken replaces the log line.
        if (EkPacketCheck::note(EkPacketCheck::Refused, offset))
            return false;
        EkLog_Error(QStringLiteral("eksdk"),
            QStringLiteral("protocol:%1 length:%2 offset:%3").arg(int(m_command)).arg(m_reader.size()).arg(offset));
    }
    return false;
}

bool OfficeReply::finished()
{
    // A reply cut inside its numbers, dates or texts is acted on as read (zero-padded, cut), and so
    // is one with bytes after its last field. Only a missing byte field or a negative length
    // refuses it.
    if (m_refused)
        return false;
    if (!m_reader.atEnd())
        EkPacketCheck::noteOrLog(EkPacketCheck::Longer, m_reader.packet(), m_reader.pos());
    return true;
}

// On false, out keeps its former value.
bool OfficeReply::byte(int &out)
{
    if (m_refused)
        return false;
    uchar value = 0;
    // The reader logs a missing byte with the command, the length and the offset.
    if (!m_reader.byte(value, uchar(m_command))) {
        m_refused = true;
        return false;
    }
    out = value;
    return true;
}

int OfficeReply::uint16()
{
    return m_refused ? 0 : m_reader.u16Padded();
}

qint32 OfficeReply::int32()
{
    return m_refused ? 0 : m_reader.i32Padded();
}

quint32 OfficeReply::uint32()
{
    return m_refused ? 0 : m_reader.u32Padded();
}

double OfficeReply::date()
{
    return m_refused ? 0.0 : m_reader.f64Padded();
}

void OfficeReply::skip(int count)
{
    if (!m_refused)
        m_reader.bytesCut(count);
}

QByteArray OfficeReply::textBytes(int length)
{
    return m_refused ? QByteArray() : m_reader.textUntilZero(length);
}

bool OfficeReply::text8(QString &out)
{
    int length = 0;
    if (!byte(length))
        return false;
    // The length counts UTF-8 bytes, not characters: "é" takes 2 of the at most 255.
    out = QString::fromUtf8(textBytes(length));
    return true;
}

QString OfficeReply::text16()
{
    return QString::fromUtf8(textBytes(uint16()));
}

bool OfficeReply::length32(int &out)
{
    // Taken before the read, so that a refusal points at the length field and not behind it.
    const int offset = m_reader.pos();
    const qint32 length = int32();
    // Four bytes FF read as -1 and are refused. A length greater than the rest of the packet
    // passes, and the text is cut.
    if (m_refused || length < 0)
        return refuse(offset);
    out = length;
    return true;
}

bool OfficeReply::text32(QString &out)
{
    int length = 0;
    if (!length32(length))
        return false;
    out = QString::fromUtf8(textBytes(length));
    return true;
}

QJsonObject OfficeReply::json16()
{
    return EkPacketCheck::receivedObject(textBytes(uint16()));
}

bool OfficeReply::json32(QJsonObject &out)
{
    int length = 0;
    if (!length32(length))
        return false;
    out = EkPacketCheck::receivedObject(textBytes(length));
    return true;
}

bool OfficeReply::byte(const char *key, QVariantMap &map)
{
    int value = 0;
    if (!byte(value))
        return false;
    // Inserted only after a successful read; on failure the keys added earlier remain in the map.
    map.insert(QString::fromLatin1(key), value);
    return true;
}

bool OfficeReply::text8(const char *key, QVariantMap &map)
{
    QString text;
    if (!text8(text))
        return false;
    map.insert(QString::fromLatin1(key), text);
    return true;
}

bool OfficeReply::text32(const char *key, QVariantMap &map)
{
    QString text;
    if (!text32(text))
        return false;
    map.insert(QString::fromLatin1(key), text);
    return true;
}

bool OfficeReply::entries(const QString &listKey, EntryReader readEntry, QVariantMap &map)
{
    // After an earlier refusal this is 0, so the method adds an empty list and returns true;
    // finished() is what reveals the refusal.
    const int count = uint16();
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        QVariantMap entry;
        // The callback moves this same reader forward. If it fails, the whole list is dropped,
        // including the entries already read.
        if (!readEntry(*this, entry))
            return false;
        list.append(entry);
    }
    map.insert(listKey, list);
    return true;
}

bool OfficeReply::editResult(const QString &idKey, QVariantMap &map)
{
    int editType = 0;
    // The order of the operands is the wire order: edit type, number, result.
    if (!byte(editType) || !numberedResult(idKey, map))
        return false;
    map.insert(QStringLiteral("edittype"), editType);
    return true;
}

bool OfficeReply::numberedResult(const QString &idKey, QVariantMap &map)
{
    const qint32 number = int32();
    int result = 0;
    if (!byte(result))
        return false;
    // Both keys are added together or not at all, since the result byte is checked first.
    map.insert(idKey, number);
    map.insert(QStringLiteral("result"), result);
    return true;
}

bool OfficeReply::progressReports(const QString &idKey, QVariantMap &map)
{
    // Stands in the map even if a report further on fails.
    map.insert(idKey, int32());
    const int count = uint16();
    QVariantList reports;
    // The reads follow the wire order. With all texts empty a report takes 17 bytes: 1 + 2 + 1 + 8
    // + 1 + 4.
    for (int i = 0; i < count; ++i) {
        QString userId;
        int rate = 0;
        int diary = 0;
        QString extra;
        if (!text8(userId))
            return false;
        const QString refer = text16();
        if (!byte(rate))
            return false;
        // The new variable already hides the method in its own initialiser, hence this->.
        const double date = this->date();
        if (!byte(diary) || !text32(extra))
            return false;
        reports.append(QVariantMap { { QStringLiteral("userid"), userId }, { QStringLiteral("refer"), refer },
            { QStringLiteral("completionrate"), rate }, { QStringLiteral("referdate"), date },
            { QStringLiteral("isdiary"), diary }, { QStringLiteral("extra"), extra } });
    }
    // Equals the length of the list, because a failed report returns before this point.
    map.insert(QStringLiteral("refercount"), count);
    map.insert(QStringLiteral("referlist"), reports);
    return true;
}

EKSDK_END_NAMESPACE

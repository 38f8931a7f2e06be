#pragma once

#include "ekwirereader.h"
#include "protocol.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Reads one reply of the office commands front to back on the wire reader. Single bytes (edit
// types, results, one-byte text lengths) must be there: a missing one refuses the reply. Wider
// numbers and dates are read from zero-padded slices when the packet ends early; texts are cut at
// the packet's end and at their first zero byte. A negative 4-byte text length refuses the reply.
// A refusal writes one error line with the command, the packet's length and the offset, never
// the packet's bytes; once refused, every further read fails or gives zero. What follows the last
// field is left.
class EKSDK_PRIVATE_EXPORT OfficeReply
{
public:
    OfficeReply(const QByteArray &packet, Protocol::ProtocolDefine command, int offset);

    // The sub-command byte at that offset; false (one error line) when the packet ends before it.
    static bool subCommand(const QByteArray &packet, Protocol::ProtocolDefine command, int offset, int &out);
    // A sub-command no reader takes: noted as refused (one warning line), otherwise ignored; true.
    static bool unhandled(const QByteArray &packet, int offset);

    bool byte(int &out);
    int uint16();
    qint32 int32();
    quint32 uint32();
    double date();
    // Bytes not read; past the end counts as read.
    void skip(int count);

    // A one-byte length (required), then the text.
    bool text8(QString &out);
    // A two-byte length, then the text.
    QString text16();
    // A four-byte length, then the text; false when the length is negative.
    bool text32(QString &out);
    // JSON objects after a two- or four-byte length; what is no JSON object reads as the empty one.
    QJsonObject json16();
    bool json32(QJsonObject &out);

    // One field into the map under the key: a byte, or a text after a one- or four-byte length;
    // false as for the plain reads.
    bool byte(const char *key, QVariantMap &map);
    bool text8(const char *key, QVariantMap &map);
    bool text32(const char *key, QVariantMap &map);

    // [count u16][count entries, each read by readEntry] into {listKey: [entries]}.
    using EntryReader = bool (*)(OfficeReply &reply, QVariantMap &entry);
    bool entries(const QString &listKey, EntryReader readEntry, QVariantMap &map);

    // Shapes shared by the schedule and plan replies:
    // [edittype][number i32][result] into {"edittype", idKey, "result"};
    bool editResult(const QString &idKey, QVariantMap &map);
    // [number i32][result] into {idKey, "result"};
    bool numberedResult(const QString &idKey, QVariantMap &map);
    // [number i32][count u16][count x ([userid t8][refer t16][completionrate][referdate][isdiary]
    // [extra t32])] into {idKey, "refercount", "referlist"}.
    bool progressReports(const QString &idKey, QVariantMap &map);

    bool refused() const { return m_refused; }
    // Whether the reply may be acted on: nothing refused. Fields past the packet's end read as zero
    // or cut; bytes after the last field (a field the service added) are left. Either leaves the
    // packet's one warning line.
    bool finished();

private:
    QByteArray textBytes(int length);
    // A four-byte text length; refused when negative.
    bool length32(int &out);
    bool refuse(int offset);

    EkWireReader m_reader;
    Protocol::ProtocolDefine m_command;
    bool m_refused = false;
};

EKSDK_END_NAMESPACE

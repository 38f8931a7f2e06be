/*
 * Packs a receipt for one message into a packet, and unpacks an incoming receipt into the map that
 * recvCCReply carries. Nothing links the two directions: a sent receipt is not remembered. parse
 * reads from front to back with one reader and jumps to fixed offsets where needed; without the
 * type byte it gives up and emits nothing.
 */
#include "protocol_e_ccreply.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisepacket.h"
#include "sdkcore.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 18;
// 10 bytes before the organisation id, then 4 + 4 + 1 + 16 for the two ids, the type and the
// message's uuid.
const int kDeviceLengthOffset = 35;
} // namespace

Protocol_E_ccReply::Protocol_E_ccReply(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_ccReply::ccReplyRequest(quint32 toEkid, quint8 type, const QUuid &uuid, const QString &text)
{
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("sendCCReply"));
    // Latin-1 takes one byte for a character, so the length byte allows 255 characters.
    body.i32(EnterprisePacket::orgId()).u32(toEkid).u8(type).uuid(uuid).text8(text.toLatin1());
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_ccReply::sendCCReply(quint32 toEkid, quint8 type, QUuid uuid, QString text)
{
    const QByteArray packet = ccReplyRequest(toEkid, type, uuid, text);
    if (packet.isEmpty())
        return false;
    Core::getInstance()->sendTcp(packet);
    return true;
}

// [87][toekid][18][4 unread][orgid][ekid][type][msgid uuid][device t8, a uuid]
bool Protocol_E_ccReply::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    QVariantMap map;
    map.insert(QStringLiteral("toekid"), uint(reader.u32Padded()));
    // Jumps over the four unread bytes at 6 to 9; qMin keeps the position inside a short packet.
    reader.seek(qMin(10, packet.size()));
    map.insert(QStringLiteral("orgid"), uint(reader.u32Padded()));
    map.insert(QStringLiteral("ekid"), uint(reader.u32Padded()));
    uchar type = 0;
    if (!EnterprisePacket::byte(reader, packet, type))
        return false;
    map.insert(QStringLiteral("type"), int(type));
    map.insert(QStringLiteral("msgid"), QUuid::fromRfc4122(reader.bytesCut(16)));
    // A missing device length is logged and counts as 0; the receipt still counts.
    uchar deviceLength = 0;
    reader.seek(qMin(kDeviceLengthOffset, packet.size()));
    if (!EnterprisePacket::byte(reader, packet, deviceLength))
        deviceLength = 0;
    // fromRfc4122 gives a null QUuid for a length other than 16, so receivers must expect one.
    map.insert(QStringLiteral("uuid"), QUuid::fromRfc4122(reader.bytesCut(deviceLength)));
    emit recvCCReply(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

/*
 * Decodes the receipt for a sent message into one map and emits it as recvReply. One reader takes
 * the fields in wire order, with a single jump over bytes that are not used.
 */
#include "protocol_e_reply.h"

#include "ekwirereader.h"
#include "enterprisepacket.h"

#include <QUuid>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

Protocol_E_reply::Protocol_E_reply(QObject *parent)
    : QObject(parent)
{
}

// [87][ekid][17][4 unread][toekid][type][subtype][senddate f64][msgid uuid]
bool Protocol_E_reply::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    QVariantMap map;
    map.insert(QStringLiteral("ekid"), uint(reader.u32Padded()));
    // Offset 10 lies past the sub-command byte at 5 and the four unread bytes at 6 to 9.
    reader.seek(qMin(10, packet.size()));
    map.insert(QStringLiteral("toekid"), uint(reader.u32Padded()));
    uchar type = 0;
    uchar subtype = 0;
    if (!EnterprisePacket::byte(reader, packet, type) || !EnterprisePacket::byte(reader, packet, subtype))
        return false;
    map.insert(QStringLiteral("type"), int(type));
    map.insert(QStringLiteral("subtype"), int(subtype));
    // No check follows from here: with fewer than 16 bytes left for the id, fromRfc4122 gives a
    // null QUuid and the receipt is still emitted.
    map.insert(QStringLiteral("senddate"), reader.f64Padded());
    map.insert(QStringLiteral("msgid"), QUuid::fromRfc4122(reader.bytesCut(16)));
    emit recvReply(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

/*
 * Requests one employee's picture record and turns the answer into the map that recvEmpPic
 * carries. Both directions depend on field order alone: the writer chain and the sequence of reads
 * are the wire layout, so moving one line shifts the fields behind it.
 */
#include "protocol_e_getemppic.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 23;
} // namespace

Protocol_E_getEmpPic::Protocol_E_getEmpPic(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getEmpPic::empPicRequest(const QVariantMap &map)
{
    using F = EnterpriseFields;
    EkWireWriter body;
    body.i32(EnterprisePacket::orgId())
        .i32(F::number(map, QStringLiteral("getekid")))
        .u8(F::byte(map, QStringLiteral("type")))
        .i32(F::number(map, QStringLiteral("packid")))
        .text32(F::text(map, QStringLiteral("ex")));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_getEmpPic::getEmpPic(QVariant variant)
{
    return EnterpriseFields::send(empPicRequest(variant.toMap()));
}

// [87][ekid][23][orgid][getekid][type][packid][version][data t32]. Account numbers are read
// unsigned; a data length beyond the packet (or negative) takes the rest of it.
bool Protocol_E_getEmpPic::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    QVariantMap map;
    EnterprisePacket::readOrigin(reader, packet, map);
    // Kept as uint: 3000000000 would come out negative as an int.
    map.insert(QStringLiteral("getekid"), uint(reader.u32Padded()));
    uchar pictureType = 0;
    // Without the type byte the packet is refused before the signal, so receivers get no partial
    // map.
    if (!EnterprisePacket::byte(reader, packet, pictureType))
        return false;
    map.insert(QStringLiteral("type"), int(pictureType));
    map.insert(QStringLiteral("packid"), int(reader.i32Padded()));
    map.insert(QStringLiteral("version"), int(reader.i32Padded()));
    const qint32 length = reader.i32Padded();
    // Stays a QByteArray, because picture bytes would not survive conversion to text.
    map.insert(QStringLiteral("name"), length < 0 ? reader.rest() : reader.bytesCut(length));
    emit recvEmpPic(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

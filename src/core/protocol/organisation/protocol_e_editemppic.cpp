/*
 * Builds and sends the request that sets an employee's picture and turns the answer into a signal.
 * editEmpPic passes the packet from editEmpPicRequest to EnterpriseFields::send; parse later reads
 * the answer in wire order and emits editEmpPicResult. Nothing is kept between the two, so a
 * receiver pairs an answer with its request by the "getekid" and "packid" it carries.
 */
#include "protocol_e_editemppic.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 22;
const int kPictureBytes = 0;
const int kSystemPicture = 2;

// A type other than 0 and 2, 1 included, gives empty data; the request is still built, with an
// empty last field.
QByteArray pictureData(const QVariantMap &map)
{
    switch (EnterpriseFields::number(map, QStringLiteral("type"))) {
    case kPictureBytes:
        return map.value(QStringLiteral("name")).toByteArray();
    case kSystemPicture:
        return EnterpriseFields::text(map, QStringLiteral("name"));
    default:
        return QByteArray();
    }
}
} // namespace

Protocol_E_editEmpPic::Protocol_E_editEmpPic(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_editEmpPic::editEmpPicRequest(const QVariantMap &map)
{
    using F = EnterpriseFields;
    EkWireWriter body;
    body.i32(EnterprisePacket::orgId())
        .i32(F::number(map, QStringLiteral("getekid")))
        .u8(F::byte(map, QStringLiteral("type")))
        .i32(F::number(map, QStringLiteral("packid")))
        .text32(pictureData(map));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_editEmpPic::editEmpPic(QVariant variant)
{
    return EnterpriseFields::send(editEmpPicRequest(variant.toMap()));
}

// [87][ekid][22][orgid][getekid][type][packid][result][version]. Account numbers are read
// unsigned.
bool Protocol_E_editEmpPic::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    // Position 1 is just past the leading 87: readOrigin starts at the ekid and has to leave the
    // reader at getekid.
    EkWireReader reader(packet, 1);
    QVariantMap map;
    EnterprisePacket::readOrigin(reader, packet, map);
    map.insert(QStringLiteral("getekid"), uint(reader.u32Padded()));
    uchar pictureType = 0;
    if (!EnterprisePacket::byte(reader, packet, pictureType))
        return false;
    map.insert(QStringLiteral("type"), int(pictureType));
    map.insert(QStringLiteral("packid"), int(reader.i32Padded()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    map.insert(QStringLiteral("result"), int(result));
    // A refusal has no "version" key but is still signalled, and parse returns true for it.
    if (result == 0)
        map.insert(QStringLiteral("version"), int(reader.i32Padded()));
    emit editEmpPicResult(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

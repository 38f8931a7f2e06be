/*
 * Packs a password change into one request and reports the service's answer through
 * changePasswordResult. The fields carry no names on the wire and the texts vary in length, so
 * both directions depend on strict field order. The result byte is passed on as it came, and an
 * answer that lacks one of its one-byte fields emits nothing.
 */
#include "protocol_e_changepassword.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 9;
const int kOrgIdOffset = 6;
} // namespace

Protocol_E_changePassword::Protocol_E_changePassword(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_changePassword::changePasswordRequest(const QVariantMap &map)
{
    using F = EnterpriseFields;
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("changePassword"));
    body.i32(F::number(map, QStringLiteral("orgid")))
        .text8(F::text(map, QStringLiteral("userid")))
        .u8(F::byte(map, QStringLiteral("edittype")))
        .text8(F::text(map, QStringLiteral("oldpassword")))
        .text8(F::text(map, QStringLiteral("password")));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_changePassword::changePassword(QVariant variant)
{
    return EnterpriseFields::send(changePasswordRequest(variant.toMap()));
}

// [87][ekid][9][orgid][userid t8][edittype][result]
bool Protocol_E_changePassword::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    // The organisation id directly follows the sub-command, at 6 to 9, so the length of the user
    // id is at 10.
    EkWireReader reader(packet, qMin(kOrgIdOffset, packet.size()));
    QVariantMap map;
    map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
    uchar length = 0;
    if (!EnterprisePacket::byte(reader, packet, length))
        return false;
    // Moves the reader by the text's length: for "abc" the text is at 11 to 13, "edittype" at 14
    // and the result at 15.
    map.insert(QStringLiteral("userid"), EnterprisePacket::text(reader, length));
    uchar editType = 0;
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, editType) || !EnterprisePacket::byte(reader, packet, result))
        return false;
    map.insert(QStringLiteral("edittype"), int(editType));
    map.insert(QStringLiteral("result"), int(result));
    emit changePasswordResult(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

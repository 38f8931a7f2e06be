/*
 * Packs a department change into one request and decodes the answer into the map of
 * editDeptResult. The decoding is in the static editAnswer because Protocol_E_editEmp::parse uses
 * it too, so a change there affects both kinds of answer.
 */
#include "protocol_e_editdept.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 4;
const int kResultOffset = 6;
} // namespace

Protocol_E_editDept::Protocol_E_editDept(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_editDept::editDeptRequest(const QVariantMap &map)
{
    using F = EnterpriseFields;
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("editDept"));
    // The order of the calls is the order on the wire, with "edittype" before the organisation id.
    // Only "extra" has a 32-bit length.
    body.u8(F::byte(map, QStringLiteral("edittype")))
        .i32(F::number(map, QStringLiteral("orgid")))
        .text8(F::text(map, QStringLiteral("parentno")))
        .text8(F::text(map, QStringLiteral("deptno")))
        .text8(F::text(map, QStringLiteral("name")))
        .text32(F::text(map, QStringLiteral("extra")));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_editDept::editDept(QVariant variant)
{
    return EnterpriseFields::send(editDeptRequest(variant.toMap()));
}

// [87][ekid][4|5][result][orgid][version]
bool Protocol_E_editDept::editAnswer(const QByteArray &packet, QVariantMap &map)
{
    EkWireReader reader(packet, qMin(kResultOffset, packet.size()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    // Only an accepted answer is read further, with the organisation id at 7 and the version at
    // 11. On a refusal the map holds "result" alone, so receivers must check it first.
    if (result == 0) {
        map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
        map.insert(QStringLiteral("version"), int(reader.i32Padded()));
    }
    map.insert(QStringLiteral("result"), int(result));
    return true;
}

bool Protocol_E_editDept::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    QVariantMap map;
    if (!editAnswer(packet, map))
        return false;
    emit editDeptResult(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

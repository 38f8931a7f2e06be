/*
 * Builds the request that registers or edits an organisation and reads the service's answer.
 * registerEnterprise turns the caller's map into a packet with registerRequest and hands it to the
 * shared send; the answer comes in through parse, which emits regResult. The object keeps no state
 * between the two, so nothing here ties an answer to a particular request.
 */
#include "protocol_e_register.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 1;
const int kResultOffset = 6;
} // namespace

Protocol_E_register::Protocol_E_register(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_register::registerRequest(const QVariantMap &map)
{
    using F = EnterpriseFields;
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("regEnterprise"));
    // The fields carry no names on the wire, so the order of these calls is the format; moving one
    // shifts everything the service reads after it.
    body.u8(F::byte(map, QStringLiteral("edittype")))
        .i32(F::number(map, QStringLiteral("orgid")))
        .text8(F::text(map, QStringLiteral("name")))
        .text8(F::text(map, QStringLiteral("shortname")))
        .u8(F::byte(map, QStringLiteral("servertype")))
        .text8(F::text(map, QStringLiteral("ip")))
        .i32(F::number(map, QStringLiteral("port")));
    const QStringList texts = { QStringLiteral("adminpassword"), QStringLiteral("defaultpassword"),
        QStringLiteral("createname"), QStringLiteral("createtel"), QStringLiteral("createphone") };
    for (const QString &key : texts)
        body.text8(F::text(map, key));
    const QJsonObject extra = QJsonObject::fromVariantMap(map.value(QStringLiteral("extra")).toMap());
    body.text32(EnterprisePacket::jsonText(extra));
    // The 0 goes where the header otherwise carries the ekid.
    return EnterprisePacket::request(kSubCommand, body, 0);
}

bool Protocol_E_register::registerEnterprise(QVariant variant)
{
    return EnterpriseFields::send(registerRequest(variant.toMap()));
}

// [87][ekid][1][result][orgid][version]
bool Protocol_E_register::parse(QByteArray packet)
{
    EkWireReader reader(packet, qMin(kResultOffset, packet.size()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    QVariantMap map;
    // The two numbers are read on success alone, orgid first, since each read moves the reader on.
    if (result == 0) {
        map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
        map.insert(QStringLiteral("version"), int(reader.i32Padded()));
    }
    map.insert(QStringLiteral("result"), int(result));
    emit regResult(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

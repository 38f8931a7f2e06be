/*
 * Fetches one employee's record by account number and reports it through recvEmpInfo.
 * empInfoRequest writes the body in wire order and EnterpriseFields::send takes the finished
 * packet. On the way back parse only passes readAnswer on to EnterprisePacket::readInSession;
 * readAnswer does the decoding, moving one reader forward field by field, and putEmployee adds the
 * JSON part to the same map.
 */
#include "protocol_e_getempinfo.h"

#include "directoryrecords.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 41;

// The employee's own "ekid" is stored as "getekid", because "ekid" in this map already names the
// account from the packet's header and would be overwritten.
void putEmployee(const QJsonObject &json, QVariantMap &map)
{
    using R = DirectoryRecords;
    map.insert(QStringLiteral("getekid"), R::integralNumber(json.value(QStringLiteral("ekid"))));
    const QStringList texts = { QStringLiteral("deptno"), QStringLiteral("name"), QStringLiteral("userid"),
        QStringLiteral("phone"), QStringLiteral("tel"), QStringLiteral("job"), QStringLiteral("address"),
        QStringLiteral("email"), QStringLiteral("company") };
    for (const QString &key : texts)
        map.insert(key, R::jsonString(json, key));
    map.insert(QStringLiteral("usertype"), R::jsonInt(json, QStringLiteral("usertype")));
    map.insert(QStringLiteral("order"), R::jsonInt(json, QStringLiteral("order")));
}
} // namespace

Protocol_E_getEmpInfo::Protocol_E_getEmpInfo(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getEmpInfo::empInfoRequest(const QVariantMap &map)
{
    EkWireWriter body;
    body.i32(EnterprisePacket::orgId())
        .i32(EnterpriseFields::number(map, QStringLiteral("getekid")))
        .text32(EnterpriseFields::text(map, QStringLiteral("ex")));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_getEmpInfo::getEmpInfo(QVariant variant)
{
    return EnterpriseFields::send(empInfoRequest(variant.toMap()));
}

// The own details end a directory download (asked right after it): read in the session of the
// download's pages, behind them.
bool Protocol_E_getEmpInfo::parse(QByteArray packet)
{
    return EnterprisePacket::readInSession(
        this, packet, [this](const QByteArray &answer) { return readAnswer(answer); }, QStringLiteral("employee details"));
}

// [87][ekid][41][orgid][result][json t16]. The account number is read unsigned.
bool Protocol_E_getEmpInfo::readAnswer(const QByteArray &packet)
{
    if (!Protocol::parse(packet))
        return false;
    // Starts at 1, behind the leading 87 byte.
    EkWireReader reader(packet, 1);
    QVariantMap map;
    EnterprisePacket::readOrigin(reader, packet, map);
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    map.insert(QStringLiteral("result"), int(result));
    // A non-zero result is still emitted and still returns true, but without employee fields.
    if (result == 0) {
        const quint16 length = reader.u16Padded();
        // With a length of 0 the employee keys are absent, not empty, even though the result is 0.
        if (length > 0)
            putEmployee(EnterprisePacket::jsonObject(reader.bytesCut(length)), map);
    }
    emit recvEmpInfo(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

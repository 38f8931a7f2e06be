/*
 * Asks by which way the directory is to be downloaded and passes the answer on. getDeptEmpCount
 * sends what deptEmpCountRequest builds; parse goes straight to the result byte, reads the JSON
 * text if there is one and emits recvDeptEmpCount. No state is kept between the two.
 */
#include "protocol_e_getdeptempcount.h"

#include "directoryrecords.h"
#include "ekpacketcheck.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 40;
// One byte for 87, four for the ekid and one for the sub-command: 1 + 4 + 1 = 6.
const int kResultOffset = 6;
} // namespace

Protocol_E_getDeptEmpCount::Protocol_E_getDeptEmpCount(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getDeptEmpCount::deptEmpCountRequest(const QVariantMap &map)
{
    EkWireWriter body;
    body.i32(EnterpriseFields::number(map, QStringLiteral("orgid")))
        .text32(EnterpriseFields::text(map, QStringLiteral("extra")));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_getDeptEmpCount::getDeptEmpCount(QVariant variant)
{
    return EnterpriseFields::sendAwaited(deptEmpCountRequest(variant.toMap()));
}

// [87][ekid][40][result][orgid][json t16 {"getguid", "gettype"}]
bool Protocol_E_getDeptEmpCount::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    // The start is held within the packet: one of 4 bytes starts at 4, its end, so the result byte
    // is missing and parse returns false.
    EkWireReader reader(packet, qMin(kResultOffset, packet.size()));
    uchar result = 0;
    if (!EnterprisePacket::byte(reader, packet, result))
        return false;
    QVariantMap map;
    if (result == 0) {
        map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
        const quint16 length = reader.u16Padded();
        // With length 0 both keys stay absent, so a receiver must not take a missing "gettype" for
        // a sent 0.
        if (length > 0) {
            const QJsonObject json = EnterprisePacket::jsonObject(reader.bytesCut(length));
            map.insert(QStringLiteral("getguid"), DirectoryRecords::jsonInt(json, QStringLiteral("getguid")));
            map.insert(QStringLiteral("gettype"), DirectoryRecords::jsonInt(json, QStringLiteral("gettype")));
        }
        // Fields past the packet's end are noted by the reads.
        if (EkPacketCheck::refuseNoted())
            return false;
    }
    map.insert(QStringLiteral("result"), int(result));
    emit recvDeptEmpCount(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

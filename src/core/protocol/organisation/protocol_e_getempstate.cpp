/*
 * Asks where one colleague is logged in and answers with two signals made from the same packet:
 * recvEmpState with the raw JSON bytes, then sigOnlinePlatform with the numbers platformsOf takes
 * from them. No read here leads to a refusal.
 */
#include "protocol_e_getempstate.h"

#include "directoryrecords.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

#include <QJsonArray>
#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 26;
// 1 byte 87, 4 of ekid, 1 sub-command and 4 unread bytes: 1 + 4 + 1 + 4 = 10.
const int kAskedOffset = 10;

QList<int> platformsOf(const QByteArray &json)
{
    QList<int> platforms;
    // A missing "uuidlist", or one that is no array, gives an empty platform list.
    const QJsonArray devices = EnterprisePacket::jsonObject(json).value(QStringLiteral("uuidlist")).toArray();
    for (const QJsonValue &device : devices)
        platforms << DirectoryRecords::jsonInt(device.toObject(), QStringLiteral("filetype"));
    return platforms;
}
} // namespace

Protocol_E_getEmpState::Protocol_E_getEmpState(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getEmpState::empStateRequest(const QVariantMap &map)
{
    EkWireWriter body;
    body.i32(EnterprisePacket::orgId()).i32(EnterpriseFields::number(map, QStringLiteral("getekid")));
    return EnterprisePacket::request(kSubCommand, body);
}

void Protocol_E_getEmpState::getEmpState(QVariant variant)
{
    EnterpriseFields::send(empStateRequest(variant.toMap()));
}

// [87][ekid][26][4 unread][getekid][json t16]. Account numbers are read unsigned.
bool Protocol_E_getEmpState::parse(QByteArray packet)
{
    // qMin keeps the start within the packet: 0 when it is empty, else 1.
    EkWireReader reader(packet, qMin(1, packet.size()));
    QVariantMap map;
    map.insert(QStringLiteral("ekid"), QString::number(reader.u32Padded()));
    reader.seek(qMin(kAskedOffset, packet.size()));
    const QString asked = QString::number(reader.u32Padded());
    map.insert(QStringLiteral("getekid"), asked);
    const QByteArray json = reader.bytesCut(reader.u16Padded());
    map.insert(QStringLiteral("json"), json);
    emit recvEmpState(QVariant(map));
    emit sigOnlinePlatform(asked, platformsOf(json));
    return true;
}

EKSDK_END_NAMESPACE

/*
 * Asks for colleagues' presence and passes the answer on as raw JSON bytes. getUserStatus sends
 * what userStatusRequest builds; parse emits statOnlineResult if the answer names the current
 * organisation. Request and check each read EnterprisePacket::orgId at their own time, so an
 * answer that arrives after a change of organisation is dropped.
 */
#include "protocol_e_statonline.h"

#include "ekpacketcheck.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 28;
const int kOrgIdOffset = 6;

// A value of another type, such as a single number, gives an empty array rather than a list of
// one.
QJsonArray userList(const QVariant &variant)
{
    const int type = variant.userType();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList)
        return QJsonArray();
    return QJsonArray::fromVariantList(variant.toList());
}
} // namespace

Protocol_E_StatOnline::Protocol_E_StatOnline(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_StatOnline::userStatusRequest(const QVariant &variant)
{
    QByteArray json;
    // Null and empty differ on the wire: null leaves json without bytes, while an empty
    // QVariantList still goes out as an object with an empty "userlist".
    if (!variant.isNull()) {
        QJsonObject object;
        object.insert(QStringLiteral("userlist"), userList(variant));
        json = EnterprisePacket::jsonText(object);
    }
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("getUserStatus"));
    body.i32(EnterprisePacket::orgId()).text16(json);
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_StatOnline::getUserStatus(QVariant variant)
{
    return EnterpriseFields::send(userStatusRequest(variant));
}

// [87][ekid][28][orgid][json t16]
bool Protocol_E_StatOnline::parse(QByteArray packet)
{
    EkWireReader reader(packet, qMin(kOrgIdOffset, packet.size()));
    const qint32 orgId = reader.i32Padded();
    if (orgId != EnterprisePacket::orgId())
        return false;
    QVariantMap map;
    map.insert(QStringLiteral("orgid"), int(orgId));
    // The inner call reads the length at offset 10 and moves the reader on, so the text is cut
    // from offset 12.
    const QByteArray json = reader.bytesCut(reader.u16Padded());
    // The program reads the list; a body that is no JSON object is noted here.
    EkPacketCheck::receivedObject(json);
    map.insert(QStringLiteral("json"), json);
    emit statOnlineResult(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

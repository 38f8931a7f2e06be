/*
 * Asks the service for stored chat messages and unpacks its answer. getRoamMsg builds the packet
 * with historyRequest and sends it over TCP; parse runs historyAnswer on what comes back and emits
 * the map. Both helpers are static and take what varies as arguments, so another history command
 * can share them without an object of this class.
 */
#include "protocol_e_roammessage.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisepacket.h"
#include "sdkcore.h"

#include <QJsonArray>
#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 29;
} // namespace

Protocol_E_roamMessage::Protocol_E_roamMessage(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_roamMessage::historyRequest(
    quint8 subCommand, const QVariantMap &map, const QString &conversationKey, const QString &method)
{
    QJsonObject json;
    const QStringList keys
        = { QStringLiteral("start"), QStringLiteral("count"), QStringLiteral("startdate"), conversationKey };
    for (const QString &key : keys) {
        // Values go out as text: a count of 20 becomes "20", and a count of 0 becomes "0", which
        // is not empty and so is kept.
        const QString value = map.value(key).toString();
        if (!value.isEmpty())
            json.insert(key, value);
    }
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), method);
    body.i32(EnterprisePacket::orgId()).text16(EnterprisePacket::jsonText(json));
    return EnterprisePacket::request(subCommand, body);
}

QVariantMap Protocol_E_roamMessage::historyAnswer(const QByteArray &packet)
{
    EkWireReader reader(packet, qMin(1, packet.size()));
    QVariantMap map;
    map.insert(QStringLiteral("ekid"), uint(reader.u32Padded()));
    // The ekid fills offsets 1 to 4 and the sub-command byte stands at 5, so the seek steps over
    // that byte.
    reader.seek(qMin(6, packet.size()));
    map.insert(QStringLiteral("orgid"), uint(reader.u32Padded()));
    const quint16 length = reader.u16Padded();
    if (length == 0)
        return map;
    const QJsonObject json = EnterprisePacket::jsonObject(reader.bytesCut(length));
    // Like the zero length above, this leaves the map without "result"; a receiver must test for
    // that key before it takes a missing count for 0.
    if (json.isEmpty())
        return map;
    map.insert(QStringLiteral("result"), json.value(QStringLiteral("result")).toInt());
    map.insert(QStringLiteral("allcount"), json.value(QStringLiteral("allcount")).toInt());
    map.insert(QStringLiteral("count"), json.value(QStringLiteral("count")).toInt());
    map.insert(QStringLiteral("msglist"), json.value(QStringLiteral("msg")).toArray().toVariantList());
    return map;
}

void Protocol_E_roamMessage::getRoamMsg(QVariantMap map)
{
    const QByteArray packet
        = historyRequest(kSubCommand, map, QStringLiteral("toekid"), QStringLiteral("getRoamMessage"));
    if (!packet.isEmpty())
        Core::getInstance()->sendTcp(packet);
}

bool Protocol_E_roamMessage::parse(QByteArray packet)
{
    emit recvRoamMsg(historyAnswer(packet));
    return true;
}

EKSDK_END_NAMESPACE

/*
 * Sends calendar requests as JSON behind the organisation id and the user's own ekid, and turns
 * the replies into signals. Both requests are framed by request() and queued by
 * OrgCrmPacket::send. No request is remembered, so parse chooses the signal by the reply's
 * sub-command alone, and a receiver must look at "result" before it uses the other values.
 */
#include "protocol_e_calendar.h"

#include "ekpacketcheck.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisepacket.h"
#include "orgcrmpacket.h"

#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

namespace {

// Here the organisation id comes before the result, at 6 to 9, which puts the result at 10, the
// u16 length at 11 and the JSON at 13. OrgCrmPacket's replies have their result at 6, so the two
// offsets of the same name must not be mixed.
const int kResultOffset = 10;
const int kJsonOffset = 13;
const int kGetLimit = 20;

QJsonArray shareList(const QString &text)
{
    QJsonArray list;
    for (const QString &piece : Protocol_E_calendar::pieces(text))
        list.append(QJsonObject { { QStringLiteral("id"), piece } });
    return list;
}

QJsonArray warnList(const QString &text)
{
    QJsonArray list;
    // Unlike the share ids, which stay texts, these are sent as numbers: "5;10" becomes
    // [{"id":5},{"id":10}], and a piece that is no number becomes 0.
    for (const QString &piece : Protocol_E_calendar::pieces(text))
        list.append(QJsonObject { { QStringLiteral("id"), piece.toInt() } });
    return list;
}

} // namespace

Protocol_E_calendar::Protocol_E_calendar(QObject *parent)
    : QObject(parent)
{
}

QStringList Protocol_E_calendar::pieces(const QString &text)
{
    QStringList taken;
    for (const QString &piece : text.split(QLatin1Char(';'))) {
        // "3;7;" gives 3 and 7, but "3;;7" gives only 3. An empty text splits into one empty piece
        // and so gives an empty list.
        if (piece.isEmpty())
            break;
        taken.append(piece);
    }
    return taken;
}

QByteArray Protocol_E_calendar::request(quint8 subCommand, const QJsonObject &json, const QString &method)
{
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), method);
    body.i32(EnterprisePacket::orgId()).u32(EnterprisePacket::ownEkid()).text16(EnterprisePacket::jsonText(json));
    return EnterprisePacket::request(subCommand, body);
}

QByteArray Protocol_E_calendar::getRequest(const QVariant &variant)
{
    const QVariantMap map = variant.toMap();
    // Only the start date comes from the caller; it is passed on as text, and a missing one
    // becomes an empty text.
    const QJsonObject json { { QStringLiteral("id"), 0 }, { QStringLiteral("gettype"), 0 },
        { QStringLiteral("startdate"), map.value(QStringLiteral("lastdate")).toString() },
        { QStringLiteral("limit"), kGetLimit } };
    return request(kGet, json, QStringLiteral("getCalendars"));
}

QByteArray Protocol_E_calendar::manageRequest(const QVariant &variant)
{
    const QVariantMap map = variant.toMap();
    // Missing keys are not an error: number gives 0 and text an empty string, so every member
    // below is sent each time.
    auto number = [&map](const char *key) { return map.value(QLatin1String(key)).toInt(); };
    auto text = [&map](const char *key) { return map.value(QLatin1String(key)).toString(); };
    // Two members change their name on the way: the map's "editstatus" is sent as "status" and its
    // "msgid" as "schedule". The reply's map keeps the name "schedule".
    const QJsonObject json {
        { QStringLiteral("id"), number("id") },
        { QStringLiteral("edittype"), number("edittype") },
        { QStringLiteral("status"), number("editstatus") },
        { QStringLiteral("content"), text("content") },
        { QStringLiteral("startdate"), text("startdate") },
        { QStringLiteral("enddate"), text("enddate") },
        { QStringLiteral("schedule"), text("msgid") },
        { QStringLiteral("important"), number("important") },
        { QStringLiteral("sharetype"), number("sharetype") },
        { QStringLiteral("sharelist"), shareList(text("sharelist")) },
        { QStringLiteral("warn"), warnList(text("warn")) },
    };
    return request(kManage, json, QStringLiteral("manageCalendars"));
}

void Protocol_E_calendar::getCalendars(QVariant map)
{
    OrgCrmPacket::send(getRequest(map));
}

void Protocol_E_calendar::manageCalendars(QVariant map)
{
    OrgCrmPacket::send(manageRequest(map));
}

// [87][ekid][sub][orgid][result][J u16][JSON]: the reply must hold exactly its declared JSON. A
// refused change is told as result 1, so that the one waiting for it learns at once; a refused
// fetch gives nothing.
bool Protocol_E_calendar::parse(QByteArray packet)
{
    uchar result = 0;
    uchar subCommand = 0;
    if (!EkUtils::getOnebyte(packet, kResultOffset, result, Enterprise)
        || !EkUtils::getOnebyte(packet, 5, subCommand, Enterprise))
        return false;
    // A foreign sub-command is noted and emits nothing, yet returns true; false is kept for a
    // packet without its result or sub-command byte.
    if (subCommand != kGet && subCommand != kManage) {
        EkPacketCheck::noteOrLog(EkPacketCheck::Refused, packet, 5);
        return true;
    }
    EkWireReader reader(packet, 6);
    QVariantMap map;
    map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
    if (result != 0) {
        if (subCommand == kManage) {
            map.insert(QStringLiteral("result"), 1);
            emit manageCalendarResult(map);
        }
        return true;
    }
    // Reading the organisation id left the reader at 10, on the result byte, so it must step over
    // it to reach the length at 11.
    reader.seek(kResultOffset + 1);
    const int length = reader.u16Padded();
    // A JSON of 2 bytes needs a packet of exactly 15. A packet cut inside the length is refused as
    // well, because it is shorter than 13 whatever length was read.
    if (packet.size() != kJsonOffset + length) {
        OrgCrmPacket::logRefused(packet, kJsonOffset + length);
        // Falls through to the emit below for both sub-commands: a fetch reply of the wrong size
        // is reported with result 1, while one refused by the service is not reported.
        map.insert(QStringLiteral("result"), 1);
    } else {
        map.insert(QStringLiteral("result"), 0);
        const QJsonObject json = EnterprisePacket::jsonObject(packet.mid(kJsonOffset, length));
        if (subCommand == kGet) {
            map.insert(QStringLiteral("calendardata"), json);
        } else {
            // Members missing from the JSON read as 0 or an empty text here, with "result" still
            // 0.
            map.insert(QStringLiteral("id"), json.value(QStringLiteral("id")).toInt());
            map.insert(QStringLiteral("edittype"), json.value(QStringLiteral("edittype")).toInt());
            map.insert(QStringLiteral("createdate"), json.value(QStringLiteral("createdate")).toString());
            map.insert(QStringLiteral("schedule"), json.value(QStringLiteral("schedule")).toString());
        }
    }
    if (subCommand == kGet)
        emit recvCalendars(map);
    else
        emit manageCalendarResult(map);
    return true;
}

EKSDK_END_NAMESPACE

/*
 * Searches the organisation's employees by text and turns the service's JSON into employee
 * records. searchEnterpriseInfo builds the packet through searchRequest and sends it; parse later
 * emits recvEnterpriseInfo with the origin and, if the answer has a body, the count and the
 * converted list.
 */
#include "protocol_e_searchenterpriseinfo.h"

#include "directoryrecords.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 27;
const int kListed = 100;
} // namespace

Protocol_E_searchEnterpriseInfo::Protocol_E_searchEnterpriseInfo(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_searchEnterpriseInfo::searchRequest(const QVariantMap &map)
{
    QJsonObject json;
    const QString text = map.value(QStringLiteral("search")).toString();
    if (!text.isEmpty())
        json.insert(QStringLiteral("search"), text);
    EkWireWriter body(QStringLiteral("Protocol_Enterprise"), QStringLiteral("searchEnterpriseInfo"));
    body.i32(EnterprisePacket::orgId()).text16(EnterprisePacket::jsonText(json));
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_searchEnterpriseInfo::searchEnterpriseInfo(QVariant variant)
{
    return EnterpriseFields::send(searchRequest(variant.toMap()));
}

// [87][ekid][27][orgid][json t16 {"allcount", "userlist"}]. The account number is read unsigned.
bool Protocol_E_searchEnterpriseInfo::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    QVariantMap map;
    // Has to run before the length is read, because it takes the reader past the origin fields to
    // the JSON length.
    EnterprisePacket::readOrigin(reader, packet, map);
    const quint16 length = reader.u16Padded();
    // With a length of zero, "count", "emplist" and "result" stay absent, and the signal carries
    // the origin and "type" alone.
    if (length > 0) {
        const QJsonObject json = EnterprisePacket::jsonObject(reader.bytesCut(length));
        map.insert(QStringLiteral("count"), DirectoryRecords::jsonInt(json, QStringLiteral("allcount")));
        QVariantList employees;
        const QJsonArray users = json.value(QStringLiteral("userlist")).toArray();
        // A "userlist" that is absent or no array reads as an empty array, so "emplist" is then an
        // empty list.
        for (const QJsonValue &user : users)
            employees.append(DirectoryRecords::employeeFromJson(user.toObject(), false));
        map.insert(QStringLiteral("emplist"), employees);
        // Set for any stated length above zero, even when the list is empty: it tells that a body
        // was announced, not that somebody was found.
        map.insert(QStringLiteral("result"), kListed);
    }
    map.insert(QStringLiteral("type"), QStringLiteral("search"));
    emit recvEnterpriseInfo(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

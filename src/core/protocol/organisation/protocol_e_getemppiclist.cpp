/*
 * Asks for a list of accounts by list type and reports the account numbers that come back through
 * recvEmpPicList. The list type steers both directions: only for type 1 does a JSON text with
 * "lastdate" follow, in the request and in the answer. parse checks the announced count against
 * the bytes left before it reads a single account.
 */
#include "protocol_e_getemppiclist.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "enterprisefields.h"
#include "enterprisepacket.h"

#include <QJsonObject>
#include <QVariantList>

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 24;
const int kSinceDate = 1;
const int kAccountSize = 4;
} // namespace

Protocol_E_getEmpPicList::Protocol_E_getEmpPicList(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_getEmpPicList::empPicListRequest(const QVariantMap &map)
{
    const qint32 listType = EnterpriseFields::number(map, QStringLiteral("type"));
    EkWireWriter body;
    body.i32(EnterprisePacket::orgId()).u8(quint8(listType & 0xFF));
    if (listType == kSinceDate) {
        const QString lastDate = map.value(QStringLiteral("lastdate")).toString();
        QJsonObject json;
        // A missing or empty date goes out as the text "0", so the key is present in each type 1
        // request.
        json.insert(QStringLiteral("lastdate"), lastDate.isEmpty() ? QStringLiteral("0") : lastDate);
        body.text16(EnterprisePacket::jsonText(json));
    }
    return EnterprisePacket::request(kSubCommand, body);
}

bool Protocol_E_getEmpPicList::getEmpPicList(QVariant variant)
{
    return EnterpriseFields::send(empPicListRequest(variant.toMap()));
}

// [87][ekid][24][orgid][type][count][count account numbers][json t16 only for type 1]. Account
// numbers are read unsigned.
bool Protocol_E_getEmpPicList::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    QVariantMap map;
    EnterprisePacket::readOrigin(reader, packet, map);
    uchar listType = 0;
    if (!EnterprisePacket::byte(reader, packet, listType))
        return false;
    const qint32 count = reader.i32Padded();
    // Dividing the bytes left avoids the overflow that count * 4 could cause. With 10 bytes left,
    // 10 / 4 allows 2 accounts and a count of 3 is refused.
    if (count < 0 || count > reader.remaining() / kAccountSize) {
        EnterprisePacket::logMalformed(packet, reader.pos());
        return false;
    }
    QVariantList accounts;
    for (int i = 0; i < count; ++i)
        accounts.append(uint(reader.u32()));
    if (listType == kSinceDate) {
        const QJsonObject json = EnterprisePacket::jsonObject(reader.bytesCut(reader.u16Padded()));
        // If the JSON lacks the key, "lastdate" is still inserted, as an invalid variant.
        map.insert(QStringLiteral("lastdate"), json.value(QStringLiteral("lastdate")).toVariant());
    }
    map.insert(QStringLiteral("ekidlist"), accounts);
    emit recvEmpPicList(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

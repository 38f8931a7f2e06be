/*
 * Sends customer edits and customer list requests and reports their answers. editRequest() wraps
 * the caller's records in one JSON document, fetchRequest() passes the map on, and both packets go
 * out through OrgCrmPacket::send(). parse() checks the header first, then adds the organisation id
 * and the document to one map and emits it by sub-command.
 */
#include "protocol_e_orgcrmuser.h"

#include "ekwirereader.h"
#include "orgcrmpacket.h"

#include <QJsonArray>
#include <QJsonObject>

EKSDK_BEGIN_NAMESPACE

Protocol_E_OrgCrmUser::Protocol_E_OrgCrmUser(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_OrgCrmUser::editRequest(const QVariant &records, const QString &id)
{
    QJsonArray data;
    // The exact type counts, not whether it could be converted: a QJsonArray or a QStringList
    // matches neither branch and gives a null packet.
    if (records.userType() == QMetaType::QVariantList)
        data = QJsonArray::fromVariantList(records.toList());
    else if (records.userType() == QMetaType::QVariantMap || records.userType() == QMetaType::QJsonObject)
        data.append(OrgCrmPacket::document(records));
    else
        return QByteArray();
    // "count" is taken from the finished array, so it always agrees with "data". One customer map
    // with id "7" gives {"id": "7", "count": 1, "data": [{...}]}; an empty list still gives a
    // document, with count 0.
    const QJsonObject document { { QStringLiteral("id"), id }, { QStringLiteral("count"), data.size() },
        { QStringLiteral("data"), data } };
    return OrgCrmPacket::editRequest(kEdit, document, QStringLiteral("editOrgCrmUserInfo"));
}

QByteArray Protocol_E_OrgCrmUser::fetchRequest(const QVariant &map)
{
    return OrgCrmPacket::fetchRequest(kFetch, map.toMap());
}

void Protocol_E_OrgCrmUser::editOrgCrmUserInfo(QVariant records, QString id)
{
    OrgCrmPacket::send(editRequest(records, id));
}

void Protocol_E_OrgCrmUser::getOrgCrmUserInfo(QVariant map)
{
    OrgCrmPacket::send(fetchRequest(map));
}

bool Protocol_E_OrgCrmUser::parse(QByteArray packet)
{
    uchar subCommand = 0;
    const OrgCrmPacket::Header header = OrgCrmPacket::header(packet, subCommand);
    // A refused edit is an answer too: the caller ends the change instead of sending it again.
    if (header == OrgCrmPacket::Refused && subCommand == kEdit)
        emit recvOrgCrmUserResult(QVariantMap { { QStringLiteral("result"), 1 } });
    // A refused list request also ends here with true, but unlike a refused edit it emits nothing.
    if (header != OrgCrmPacket::Accepted)
        return header == OrgCrmPacket::Refused;
    QVariantMap map;
    // This reader serves the organisation id alone. readDocument() gets the packet itself, so its
    // reading does not depend on this position. A refused edit returns before this point and so
    // has no "orgid" in its map.
    EkWireReader reader(packet, OrgCrmPacket::kOrgIdOffset);
    map.insert(QStringLiteral("orgid"), int(reader.i32Padded()));
    if (subCommand == kEdit) {
        OrgCrmPacket::readDocument(
            packet, OrgCrmPacket::EditReply, OrgCrmPacket::WholeOnly, QString(), QStringLiteral("crmuserjson"), map);
        emit recvOrgCrmUserResult(map);
    } else if (subCommand == kFetch) {
        // The list arrives under "crmuserdata", not under the "crmuserjson" of an edit answer, so
        // receivers of the two signals must look for different keys.
        OrgCrmPacket::readDocument(packet, OrgCrmPacket::FetchReply, OrgCrmPacket::WholeOnly,
            QStringLiteral("senddate"), QStringLiteral("crmuserdata"), map);
        emit recvOrgCrmUserInfo(map);
    }
    return true;
}

EKSDK_END_NAMESPACE

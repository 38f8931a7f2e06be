/*
 * Sends changes to, and requests for, the colleagues a customer is shared with, and reports the
 * answers. Each public call builds a packet with its static request method and hands it to
 * OrgCrmPacket::send(). Answers come separately to parse(), which picks the reply layout and
 * signal by sub-command and keeps no state.
 */
#include "protocol_e_orgcrmshareuser.h"

#include "orgcrmpacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
// Names the document in both requests and both answers, so a change here alters what callers must
// put in and what receivers find.
const QString kDocument = QStringLiteral("sharecrmuserjson");
} // namespace

Protocol_E_OrgCrmShareUser::Protocol_E_OrgCrmShareUser(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_OrgCrmShareUser::editRequest(const QVariant &map)
{
    return OrgCrmPacket::editRequest(
        kEdit, OrgCrmPacket::document(map.toMap().value(kDocument)), QStringLiteral("editOrgShareCrmUserInfo"));
}

QByteArray Protocol_E_OrgCrmShareUser::fetchRequest(const QVariant &map)
{
    return OrgCrmPacket::selectorFetchRequest(kFetch, map.toMap(), kDocument, QStringLiteral("getOrgShareCrmUserInfo"));
}

void Protocol_E_OrgCrmShareUser::editOrgShareCrmUserInfo(QVariant map)
{
    OrgCrmPacket::send(editRequest(map));
}

void Protocol_E_OrgCrmShareUser::getOrgShareCrmUserInfo(QVariant map)
{
    OrgCrmPacket::send(fetchRequest(map));
}

bool Protocol_E_OrgCrmShareUser::parse(QByteArray packet)
{
    uchar subCommand = 0;
    const OrgCrmPacket::Header header = OrgCrmPacket::header(packet, subCommand);
    // A refusal returns true without a signal; other unaccepted headers return false.
    if (header != OrgCrmPacket::Accepted)
        return header == OrgCrmPacket::Refused;
    QVariantMap map;
    if (subCommand == kEdit) {
        OrgCrmPacket::readDocument(packet, OrgCrmPacket::EditReply, OrgCrmPacket::WholeOnly, QString(), kDocument, map);
        emit recvOrgShareCrmUserResult(map);
    } else if (subCommand == kFetch) {
        // Only the fetch answer has a date. It is reported as "senddate", although the request
        // takes "lastdate".
        OrgCrmPacket::readDocument(
            packet, OrgCrmPacket::FetchReply, OrgCrmPacket::WholeOnly, QStringLiteral("senddate"), kDocument, map);
        emit recvOrgShareCrmUserInfo(map);
    }
    return true;
}

EKSDK_END_NAMESPACE

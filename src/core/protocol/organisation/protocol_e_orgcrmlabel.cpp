/*
 * Turns label maps into organisation packets and reports each kind of answer through its own
 * signal. The four public calls differ only in the sub-command they give to request(), whose
 * packet goes straight to OrgCrmPacket::send(). Answers arrive in parse(), which checks the
 * header, reads the JSON document into a map and emits it. The same key names a document in the
 * request and in the answer, and nothing is remembered between the two.
 */
#include "protocol_e_orgcrmlabel.h"

#include "orgcrmpacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kLabels = QStringLiteral("crmlabeljson");
const QString kUserLabels = QStringLiteral("crmuserlabeljson");
const QString kDate = QStringLiteral("lastdate");
} // namespace

Protocol_E_OrgCrmLabel::Protocol_E_OrgCrmLabel(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_OrgCrmLabel::request(quint8 subCommand, const QVariant &variant)
{
    const QVariantMap map = variant.toMap();
    switch (subCommand) {
    case kEditLabel:
        return OrgCrmPacket::editRequest(
            subCommand, OrgCrmPacket::document(map.value(kLabels)), QStringLiteral("editOrgCrmLabelInfo"));
    case kEditUserLabel:
        return OrgCrmPacket::editRequest(
            subCommand, OrgCrmPacket::document(map.value(kUserLabels)), QStringLiteral("editOrgCrmUserLabelInfo"));
    // The whole label list is fetched from the map alone, whereas one customer's labels also need
    // the selector stored under kUserLabels to say which customer is meant.
    case kFetchLabels:
        return OrgCrmPacket::fetchRequest(subCommand, map);
    case kFetchUserLabels:
        return OrgCrmPacket::selectorFetchRequest(
            subCommand, map, kUserLabels, QStringLiteral("getOrgCrmUserLabelInfo"));
    default:
        return QByteArray();
    }
}

void Protocol_E_OrgCrmLabel::editOrgCrmLabelInfo(QVariant map)
{
    OrgCrmPacket::send(request(kEditLabel, map));
}

void Protocol_E_OrgCrmLabel::editOrgCrmUserLabelInfo(QVariant map)
{
    OrgCrmPacket::send(request(kEditUserLabel, map));
}

void Protocol_E_OrgCrmLabel::getOrgCrmLabelInfo(QVariant map)
{
    OrgCrmPacket::send(request(kFetchLabels, map));
}

void Protocol_E_OrgCrmLabel::getOrgCrmUserLabelInfo(QVariant map)
{
    OrgCrmPacket::send(request(kFetchUserLabels, map));
}

// Trailing bytes after the document are ignored here; a reply shorter than its document is refused.
bool Protocol_E_OrgCrmLabel::parse(QByteArray packet)
{
    uchar subCommand = 0;
    const OrgCrmPacket::Header header = OrgCrmPacket::header(packet, subCommand);
    // A refused answer counts as handled: it returns true but emits nothing here. Any other header
    // that is not accepted returns false.
    if (header != OrgCrmPacket::Accepted)
        return header == OrgCrmPacket::Refused;
    QVariantMap map;
    const OrgCrmPacket::Fit fit = OrgCrmPacket::TrailingIgnored;
    switch (subCommand) {
    case kEditLabel:
        OrgCrmPacket::readDocument(packet, OrgCrmPacket::EditReply, fit, QString(), kLabels, map);
        // Emitted whatever readDocument() put into the map, so a receiver has to look at "result"
        // before it uses the document.
        emit recvOrgCrmLabelResult(map);
        break;
    case kEditUserLabel:
        OrgCrmPacket::readDocument(packet, OrgCrmPacket::EditReply, fit, QString(), kUserLabels, map);
        emit recvOrgCrmUserLabelResult(map);
        break;
    case kFetchLabels:
        // Only the two fetch cases name kDate, which is why the edit signals carry no "lastdate".
        OrgCrmPacket::readDocument(packet, OrgCrmPacket::FetchReply, fit, kDate, kLabels, map);
        emit recvOrgCrmLabelInfo(map);
        break;
    case kFetchUserLabels:
        OrgCrmPacket::readDocument(packet, OrgCrmPacket::FetchReply, fit, kDate, kUserLabels, map);
        emit recvOrgCrmUserLabelInfo(map);
        break;
    // An accepted sub-command other than these four is not an error: it returns true without a
    // signal.
    default:
        break;
    }
    return true;
}

EKSDK_END_NAMESPACE

/*
 * Sends edits and fetches of customer visit records and reports their answers. Every public call
 * builds its packet in request() and passes it to OrgCrmPacket::send(); the edits are looked up in
 * a table, the fetch has its own path. parse() sorts answers by header and sub-command, reads the
 * document into a map and emits the matching signal. No state links an answer to its request, so
 * the signal alone tells which kind of edit was answered.
 */
#include "protocol_e_orgcrmmsg.h"

#include "orgcrmpacket.h"

EKSDK_BEGIN_NAMESPACE

namespace {

// Edits are sent under keys of their own, but their answers are all read under this one. It is
// also the key of the fetch selector.
const QString kReplyDocument = QStringLiteral("crmmsgjson");

// One edit sub-command: the map key its JSON is taken from and the method name handed to
// editRequest().
struct EditForm
{
    quint8 subCommand;
    const char *documentKey;
    const char *method;
};

// A new edit needs more than a row here: parse() has its own range check and switch, and both must
// know the sub-command too.
const EditForm kEditForms[] = {
    { Protocol_E_OrgCrmMsg::kEdit, "crmmsgjson", "editOrgCrmMsg" },
    { Protocol_E_OrgCrmMsg::kEnClosure, "crmmsgenclosurejson", "editOrgCrmMsgEnClosure" },
    { Protocol_E_OrgCrmMsg::kReView, "crmmsgreviewjson", "editOrgCrmMsgReView" },
    { Protocol_E_OrgCrmMsg::kWarn, "crmmsgwarnjson", "editOrgCrmMsgWarn" },
};

} // namespace

Protocol_E_OrgCrmMsg::Protocol_E_OrgCrmMsg(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_E_OrgCrmMsg::request(quint8 subCommand, const QVariant &variant)
{
    const QVariantMap map = variant.toMap();
    // The fetch is not in the table because it sends a selector, not a document. It must be
    // handled before the search, which would end in a null packet.
    if (subCommand == kFetch)
        return OrgCrmPacket::selectorFetchRequest(subCommand, map, kReplyDocument, QStringLiteral("getOrgCrmMsg"));
    for (const EditForm &form : kEditForms) {
        if (form.subCommand == subCommand) {
            return OrgCrmPacket::editRequest(subCommand,
                OrgCrmPacket::document(map.value(QLatin1String(form.documentKey))), QLatin1String(form.method));
        }
    }
    return QByteArray();
}

void Protocol_E_OrgCrmMsg::editOrgCrmMsg(QVariant map)
{
    OrgCrmPacket::send(request(kEdit, map));
}

void Protocol_E_OrgCrmMsg::editOrgCrmMsgEnClosure(QVariant map)
{
    OrgCrmPacket::send(request(kEnClosure, map));
}

void Protocol_E_OrgCrmMsg::editOrgCrmMsgReView(QVariant map)
{
    OrgCrmPacket::send(request(kReView, map));
}

void Protocol_E_OrgCrmMsg::editOrgCrmMsgWarn(QVariant map)
{
    OrgCrmPacket::send(request(kWarn, map));
}

void Protocol_E_OrgCrmMsg::getOrgCrmMsg(QVariant map)
{
    OrgCrmPacket::send(request(kFetch, map));
}

bool Protocol_E_OrgCrmMsg::parse(QByteArray packet)
{
    uchar subCommand = 0;
    const OrgCrmPacket::Header header = OrgCrmPacket::header(packet, subCommand);
    // A refused edit is an answer too: the caller ends the change instead of sending it again.
    if (header == OrgCrmPacket::Refused) {
        // The map holds only the result, since nothing after the header of a refused answer is
        // read.
        const QVariantMap refused { { QStringLiteral("result"), 1 } };
        if (subCommand == kEdit)
            emit recvOrgCrmMsgResult(refused);
        else if (subCommand == kWarn)
            emit recvOrgCrmMsgWarnResult(refused);
        else if (subCommand == kEnClosure)
            emit recvOrgCrmMsgEnClosureResult(refused);
    }
    // Also reached after the refusal signals above: a refusal returns true as handled, any other
    // unaccepted header returns false.
    if (header != OrgCrmPacket::Accepted)
        return header == OrgCrmPacket::Refused;
    QVariantMap map;
    if (subCommand == kFetch) {
        OrgCrmPacket::readDocument(packet, OrgCrmPacket::LongFetchReply, OrgCrmPacket::WholeOnly,
            QStringLiteral("lastdate"), kReplyDocument, map);
        emit recvOrgCrmMsg(map);
        return true;
    }
    // Relies on the edit sub-commands being consecutive, 49 to 52, with 53 already dealt with. An
    // accepted 48 or 54 ends here, before its bytes are read as an edit answer.
    if (subCommand < kEdit || subCommand > kWarn)
        return true;
    OrgCrmPacket::readDocument(
        packet, OrgCrmPacket::EditReply, OrgCrmPacket::WholeOnly, QString(), kReplyDocument, map);
    switch (subCommand) {
    case kEdit:
        emit recvOrgCrmMsgResult(map);
        break;
    case kEnClosure:
        emit recvOrgCrmMsgEnClosureResult(map);
        break;
    case kReView:
        emit recvOrgCrmMsgReViewResult(map);
        break;
    case kWarn:
        emit recvOrgCrmMsgWarnResult(map);
        break;
    default:
        break;
    }
    return true;
}

EKSDK_END_NAMESPACE

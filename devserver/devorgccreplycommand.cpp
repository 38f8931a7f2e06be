#include "devorgccreplycommand.h"

#include "deventerprisecommand.h"
#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QUuid>

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

struct CcReply
{
    quint32 sender = 0; // of the message, to whom the receipt goes
    quint8 type = 0;
    QUuid uuid;
    QUuid device; // the device that sent the message; null when the text names none
};

// [orgid][message's sender][type][uuid][device text, one length byte, Latin-1]
bool readCcReply(const QByteArray &body, CcReply &reply)
{
    EkWireReader reader(body);
    reader.i32(); // the organisation the client names
    reply.sender = reader.u32();
    reply.type = reader.u8();
    reply.uuid = reader.uuid();
    reply.device = QUuid(QString::fromLatin1(reader.text8()));
    return !reader.failed();
}

// 0 and 1: the client has the message, 2: its user read it; other types change nothing.
int statusOf(quint8 type)
{
    switch (type) {
    case 0:
    case 1:
        return DevChatMessage::Delivered;
    case 2:
        return DevChatMessage::Read;
    default:
        return DevChatMessage::Stored;
    }
}

// [87][acting account][18][length of the rest][orgid][message's sender][type][uuid][device: 16 bytes or none]
QByteArray relayedReceipt(quint32 acting, quint32 orgId, const CcReply &reply)
{
    EkWireWriter rest;
    rest.u32(orgId).u32(reply.sender).u8(reply.type).uuid(reply.uuid);
    rest.text8(reply.device.isNull() ? QByteArray() : reply.device.toRfc4122());
    return DevEnterpriseCommand::relayed(acting, DevEnterpriseCommand::CcReply, rest.packet());
}

} // namespace

quint8 DevOrgCcReplyCommand::subCommand() const
{
    return DevEnterpriseCommand::CcReply;
}

void DevOrgCcReplyCommand::handle(const DevRequest &request, const QByteArray &body)
{
    const quint32 acting = request.actingAccount(QStringLiteral("organisation receipt"));
    if (acting == 0)
        return;
    CcReply reply;
    if (!readCcReply(body, reply)) {
        DevLog::write(QStringLiteral("malformed organisation receipt, dropped"));
        return;
    }
    if (!request.state().findAccount(reply.sender)) {
        DevLog::write(QStringLiteral("organisation receipt to unknown ekid=%1, dropped").arg(reply.sender));
        return;
    }
    // The receipt is journalled on its way before the status it raises, so that a stand-in killed
    // between the two still hands it on: a message whose status says delivered is not passed on
    // again, and its receipt would be lost.
    const QByteArray relayed = relayedReceipt(acting, request.organisation(), reply);
    const int sessions = request.server().passOnHeld(reply.sender, relayed);
    request.state().raiseMessageStatus(reply.sender, acting, reply.uuid, statusOf(reply.type));
    DevLog::write(QStringLiteral("organisation receipt ekid=%1 to=%2 type=%3 sessions=%4")
                      .arg(acting)
                      .arg(reply.sender)
                      .arg(reply.type)
                      .arg(sessions));
}

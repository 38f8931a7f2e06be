/*
 * Relays a message receipt to one peer account by UDP, sending nothing back to the client it came
 * from. The handler drops the receipt with a log line when no account acts for the request or the
 * payload is cut short. Otherwise it rebuilds the packet around the acting account and hands on
 * type and message id unchanged.
 */
#include "devccreplycommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

quint8 DevCcReplyCommand::command() const
{
    return Protocol::CcReply;
}

// [16][ekid][peer][type][msgid] in; [16][acting account][peer][type][msgid] out, so the peer
// reads the receipt's sender as "toekid" and itself as "ekid".
void DevCcReplyCommand::handle(const DevRequest &request)
{
    const quint32 sender = request.account();
    if (sender == 0) {
        DevLog::write(QStringLiteral("receipt from a client not logged in, dropped"));
        return;
    }
    EkWireReader reader(request.payload(), 1);
    reader.u32(); // the sender the client names
    const quint32 peer = reader.u32();
    const quint8 type = reader.u8();
    const qint32 msgid = reader.i32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed receipt, dropped"));
        return;
    }
    const QByteArray relayed = EkWireWriter().u8(Protocol::CcReply).u32(sender).u32(peer).u8(type).i32(msgid).packet();
    // The count of endpoints reached is only logged: at 0 this handler neither keeps the receipt
    // nor tries again.
    const int endpoints = request.server().sendDatagramToAccount(peer, relayed);
    DevLog::write(QStringLiteral("receipt ekid=%1 to=%2 endpoints=%3").arg(sender).arg(peer).arg(endpoints));
}

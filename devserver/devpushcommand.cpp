#include "devpushcommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {
// [19][account][type][push type]
QByteArray push(quint32 ekid, quint8 type, DevPushCommand::PushType pushType)
{
    return EkWireWriter().u8(Protocol::Push).u32(ekid).u8(type).u8(pushType).packet();
}
} // namespace

quint8 DevPushCommand::command() const
{
    return Protocol::Push;
}

// [19][ekid][peer][type][organisation id text]: the peer gets [19][sender][type][1], the sender
// [19][peer][type][0] when the peer was reached, [19][peer][type][2] when it is off line.
void DevPushCommand::handle(const DevRequest &request)
{
    const quint32 sender = request.account();
    if (sender == 0) {
        DevLog::write(QStringLiteral("push from a client not logged in, dropped"));
        return;
    }
    EkWireReader reader(request.payload(), 1);
    reader.u32(); // the sender the client names
    const quint32 peer = reader.u32();
    const quint8 type = reader.u8();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed push, dropped"));
        return;
    }
    const int endpoints = request.server().sendDatagramToAccount(peer, push(sender, type, Pushed));
    DevLog::write(QStringLiteral("push ekid=%1 to=%2 endpoints=%3").arg(sender).arg(peer).arg(endpoints));
    request.reply(push(peer, type, endpoints > 0 ? Reached : Offline));
}

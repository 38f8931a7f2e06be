/*
 * Takes a chat message from a logged-in connection, rebuilds it with the connection's own account
 * as sender, and passes it to the addressee's sessions. If no session took it, the same packet is
 * kept in the state. The sender then gets a receipt saying which happened; messages dropped by the
 * earlier checks get none.
 */
#include "devmessagecommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {

struct Message
{
    quint32 addressee = 0;
    qint32 msgid = 0;
    QByteArray text;
    quint8 type = 0;
    QByteArray extra;
};

// [14][ekid][addressee][msgid][text, 32-bit length][type][extra block, 32-bit length]
bool readMessage(const QByteArray &payload, Message &message)
{
    EkWireReader reader(payload, 1);
    reader.u32(); // the sender the client names; the connection's account is the sender
    message.addressee = reader.u32();
    message.msgid = reader.i32();
    message.text = reader.text32();
    message.type = reader.u8();
    message.extra = reader.text32();
    // Checked once for all fields, so the message may be partly filled when this returns false and
    // must then not be used.
    return !reader.failed();
}

// [14][sender][addressee][msgid][text, 32-bit length][type][send date, a day number] and, for a
// type other than 0, [extra block, 32-bit length].
QByteArray relayedMessage(quint32 sender, const Message &message)
{
    EkWireWriter writer;
    writer.u8(Protocol::Message)
        .u32(sender)
        .u32(message.addressee)
        .i32(message.msgid)
        .text32(message.text)
        .u8(message.type)
        .f64(EkUtils::datetimeToDouble(QDateTime::currentDateTime()));
    // The incoming extra block is read for every type, but a type 0 message is relayed without it,
    // ending at the date.
    if (message.type != 0)
        writer.text32(message.extra);
    return writer.packet();
}

// [15][addressee][type 0][subtype][msgid]
QByteArray receipt(const Message &message, DevMessageCommand::Delivery delivery)
{
    // Carries the addressee and the client's own msgid, which together tell the sender which
    // message is meant.
    return EkWireWriter().u8(Protocol::Reply).u32(message.addressee).u8(0).u8(delivery).i32(message.msgid).packet();
}

} // namespace

quint8 DevMessageCommand::command() const
{
    return Protocol::Message;
}

void DevMessageCommand::handle(const DevRequest &request)
{
    const quint32 sender = request.account();
    if (sender == 0) {
        DevLog::write(QStringLiteral("message from a client not logged in, dropped"));
        return;
    }
    Message message;
    if (!readMessage(request.payload(), message)) {
        DevLog::write(QStringLiteral("malformed message, dropped"));
        return;
    }
    if (!request.state().findAccount(message.addressee)) {
        DevLog::write(QStringLiteral("message to unknown ekid=%1, dropped").arg(message.addressee));
        return;
    }

    // Built once, before delivery is tried, so a kept packet still shows when the message arrived
    // and not when it was handed over.
    const QByteArray relayed = relayedMessage(sender, message);
    Delivery delivery = Delivered;
    const int sessions = request.server().sendToAccount(message.addressee, relayed);
    // With two sessions reached the receipt says Delivered; with none, the packet is kept before
    // the receipt says Kept.
    if (sessions == 0) {
        request.state().keepForAccount(message.addressee, relayed);
        delivery = Kept;
    }
    DevLog::write(QStringLiteral("message ekid=%1 to=%2 sessions=%3").arg(sender).arg(message.addressee).arg(sessions));
    request.reply(receipt(message, delivery));
}

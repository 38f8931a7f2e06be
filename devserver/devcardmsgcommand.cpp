/*
 * Passes card messages from one account to another. handle() parses the packet, drops it if it is
 * malformed or its receiver is unknown, and builds a new one under the acting account's id. When
 * the packet reaches no session of the receiver, the same bytes are kept for that account in the
 * state.
 */
#include "devcardmsgcommand.h"

#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devstate.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "protocol.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;
using EKSDK_NAMESPACE::Protocol;

namespace {

// Fields that a kind does not use keep their defaults and are not written when the message is
// relayed.
struct CardMsg
{
    quint32 receiver = 0;
    quint8 kind = 0;
    qint32 msgId = 0;
    QByteArray caption; // kinds 0, 1 and 3
    QByteArray content; // kinds 0 and 3
    quint8 answer = 0; // kind 2
};

// [83][sender][receiver][kind][msg id] then by kind: 0 and 3 a caption (one length byte) and a
// card text (32-bit length), 1 the offered texts (one length byte), 2 the answer byte, any other
// nothing.
bool readCardMsg(const QByteArray &payload, CardMsg &message)
{
    EkWireReader reader(payload, 1);
    // The value is thrown away, but the read is needed to move on to the receiver.
    reader.u32(); // the sender the client names
    message.receiver = reader.u32();
    message.kind = reader.u8();
    message.msgId = reader.i32();
    switch (message.kind) {
    case 0:
    case 3:
        message.caption = reader.text8();
        message.content = reader.text32();
        break;
    case 1:
        message.caption = reader.text8();
        break;
    case 2:
        message.answer = reader.u8();
        break;
    default:
        break;
    }
    // One check at the end covers all the reads above, so the fields may be used only when this
    // returns true.
    return !reader.failed();
}

// The cases must match those of readCardMsg(), or a kind would lose fields or carry defaults. As
// only parsed fields are written, surplus bytes at the end of the incoming packet are not passed
// on.
QByteArray relayedCardMsg(quint32 sender, const CardMsg &message)
{
    EkWireWriter writer;
    writer.u8(Protocol::CardMsg).u32(sender).u32(message.receiver).u8(message.kind).i32(message.msgId);
    switch (message.kind) {
    case 0:
    case 3:
        writer.text8(message.caption).text32(message.content);
        break;
    case 1:
        writer.text8(message.caption);
        break;
    case 2:
        writer.u8(message.answer);
        break;
    default:
        break;
    }
    return writer.packet();
}

} // namespace

quint8 DevCardMsgCommand::command() const
{
    return Protocol::CardMsg;
}

void DevCardMsgCommand::handle(const DevRequest &request)
{
    const quint32 sender = request.actingAccount(QStringLiteral("card message"));
    if (sender == 0)
        return;
    CardMsg message;
    if (!readCardMsg(request.payload(), message)) {
        DevLog::write(QStringLiteral("malformed card message, dropped"));
        return;
    }
    // Checked before sending, so that nothing is kept for an account that does not exist.
    if (!request.state().findAccount(message.receiver)) {
        DevLog::write(QStringLiteral("card message to unknown ekid=%1, dropped").arg(message.receiver));
        return;
    }
    const QByteArray relayed = relayedCardMsg(sender, message);
    const int sessions = request.server().sendToAccount(message.receiver, relayed);
    if (sessions == 0)
        request.state().keepForAccount(message.receiver, relayed);
    DevLog::write(QStringLiteral("card message ekid=%1 to=%2 kind=%3 sessions=%4")
                      .arg(sender)
                      .arg(message.receiver)
                      .arg(message.kind)
                      .arg(sessions));
}

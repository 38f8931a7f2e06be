/*
 * Takes one message with a list of recipients and sends each eligible one a separate packet, or
 * keeps that packet for an account that no connection could take it for. The whole request is read
 * and checked before anything is sent, so a malformed one reaches nobody.
 */
#include "devgroupmessagecommand.h"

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

quint8 DevGroupMessageCommand::command() const
{
    return Protocol::GroupMsg;
}

// [85][ekid][0 u16][N u16][N x ekid u32][number i32][text t32][type][extra block32][guid 16]
// -> each recipient: [85][sender][0 u16][recipient][number][text t32][type][time][extra][guid]
void DevGroupMessageCommand::handle(const DevRequest &request)
{
    const quint32 sender = request.actingAccount(QStringLiteral("list message"));
    if (sender == 0)
        return;
    // Offset 7 skips the command (1 byte), the ekid (4) and the zero field (2). The sender is the
    // acting account, not the ekid in the packet.
    EkWireReader reader(request.payload(), 7);
    const int count = reader.u16();
    QList<quint32> recipients;
    // The failure check ends the loop early when the count promises more recipients than the
    // packet holds.
    for (int i = 0; i < count && !reader.failed(); ++i)
        recipients.append(reader.u32());
    const qint32 number = reader.i32();
    const QByteArray text = reader.text32();
    const quint8 type = reader.u8();
    const QByteArray extra = reader.text32();
    const QUuid guid = reader.uuid();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed list message, dropped"));
        return;
    }
    if (guid.isNull()) {
        DevLog::write(QStringLiteral("list message without an identifier, dropped"));
        return;
    }
    // The pair is compared, so two senders may use the same identifier.
    if (m_delivered.contains({ sender, guid })) {
        DevLog::write(QStringLiteral("list message ekid=%1 guid=%2 already delivered").arg(sender).arg(guid.toString()));
        return;
    }
    // Recorded before the sending, so a repeat is dropped even when no recipient was eligible the
    // first time.
    m_delivered.append({ sender, guid });
    // Taken once, so the recipients see the same time.
    const double sendDate = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
    int delivered = 0;
    for (const quint32 recipient : recipients) {
        const DevAccount *account = request.state().findAccount(recipient);
        // Skips unknown accounts, other organisations and the sender; the rest of the list still
        // gets the message.
        if (!account || account->orgId != request.organisation() || recipient == sender)
            continue;
        const QByteArray payload = EkWireWriter()
                                       .u8(Protocol::GroupMsg)
                                       .u32(sender)
                                       .u16(0)
                                       .u32(recipient)
                                       .i32(number)
                                       .text32(text)
                                       .u8(type)
                                       .f64(sendDate)
                                       .text32(extra)
                                       .uuid(guid)
                                       .packet();
        // A result of 0 means that no connection got the packet, so the state keeps it.
        if (request.server().sendToAccount(recipient, payload) == 0)
            request.state().keepForAccount(recipient, payload);
        // Counts kept packets as well as sent ones.
        ++delivered;
    }
    DevLog::write(QStringLiteral("list message ekid=%1 guid=%2 recipients=%3")
                      .arg(sender)
                      .arg(guid.toString())
                      .arg(delivered));
}

/*
 * Turns a client's message body into a stored chat message and the bytes relayed to other
 * connections. The body is parsed into a Request; sender, organisation, date and device are then
 * filled in from the connection and the clock, since the relay bytes contain them. After that the
 * message is stored, passed on, echoed and receipted, in that order. Resends and messages to the
 * feedback account leave this path early. The control commands work on the same silence flag and
 * the same stored messages.
 */
#include "devorgmessagecommand.h"

#include "devcontrol.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devsession.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

// Control "message-silence on": messages are logged and neither stored, passed on nor receipted.
bool silent = false;

// The service's own account that takes users' suggestions: kept, passed on to nobody.
const quint32 kFeedbackAccount = 800;

struct Request
{
    // readMessage() fills the addressee, uuid, text, type, extra items and sign; handle() or
    // keepFeedback() sets the rest. The two raw blocks stay beside their parsed forms because the
    // relay repeats them byte for byte.
    DevChatMessage message;
    QByteArray extraBlock;
    QByteArray json;
};

// The extra block: each item a 32-bit length and its bytes, nothing left over.
bool readExtra(const QByteArray &block, QStringList &items)
{
    EkWireReader reader(block);
    // An item that announces 5 bytes with three left fails the whole block; an empty block is
    // valid and gives no items.
    while (!reader.atEnd() && !reader.failed())
        items.append(QString::fromUtf8(reader.text32()));
    return !reader.failed();
}

// [orgid][addressee][uuid][text, 32-bit length][type][extra block, 32-bit length][json, 16-bit length]
bool readMessage(const QByteArray &body, Request &request)
{
    EkWireReader reader(body);
    reader.i32(); // the organisation the client names; the sender's is used
    request.message.to = reader.u32();
    request.message.uuid = reader.uuid();
    request.message.text = QString::fromUtf8(reader.text32());
    request.message.type = reader.u8();
    request.extraBlock = reader.text32();
    request.json = reader.text16();
    if (reader.failed() || !readExtra(request.extraBlock, request.message.extra))
        return false;
    // Json that does not parse, or has no number under "sign", gives 0 and does not reject the
    // message.
    request.message.sign = QJsonDocument::fromJson(request.json).object().value(QStringLiteral("sign")).toInt();
    return true;
}

// [87][sender][20][length of the rest][addressee][uuid][text][type][send date][extra block]
// [device, one length byte][json, 16-bit length]
QByteArray relayedMessage(const Request &request)
{
    const DevChatMessage &message = request.message;
    const QByteArray rest = EkWireWriter(QStringLiteral("DevOrgMessageCommand"), QStringLiteral("relay"))
                                .u32(message.to)
                                .uuid(message.uuid)
                                .text32(message.text.toUtf8())
                                .u8(message.type)
                                .f64(message.sendDate)
                                .text32(request.extraBlock)
                                .text8(message.device.toUtf8())
                                .text16(request.json)
                                .packet();
    // A null rest must not be wrapped in a header: the empty result is what handle() tests before
    // it stores anything.
    return rest.isNull() ? QByteArray()
                         : DevEnterpriseCommand::relayed(message.from, DevEnterpriseCommand::Message, rest);
}

// [87][sender][17][length of the rest][addressee][type 0][subtype][send date][uuid]
QByteArray receipt(const DevChatMessage &message, DevOrgMessageCommand::Delivery delivery)
{
    // Date and uuid come from the message given, so a resend answered from the stored copy repeats
    // the first date. The sender must already be set, as it heads the packet.
    const QByteArray rest
        = EkWireWriter().u32(message.to).u8(0).u8(delivery).f64(message.sendDate).uuid(message.uuid).packet();
    return DevEnterpriseCommand::relayed(message.from, DevEnterpriseCommand::Reply, rest);
}

void keepFeedback(const DevRequest &request, quint32 sender, DevChatMessage &message)
{
    message.orgId = request.organisation();
    message.from = sender;
    message.sendDate = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
    message.device = request.session() ? request.session()->device().uuid : QString();
    // A false result only adds "again" to the log line; the receipt goes out either way.
    const bool kept = request.state().addFeedback(message);
    DevLog::write(QStringLiteral("feedback ekid=%1 type=%2 length=%3%4")
                      .arg(sender)
                      .arg(message.type)
                      .arg(message.text.size())
                      .arg(kept ? QString() : QStringLiteral(" again")));
    // Delivered although nobody is handed the message, because Kept would make the client show an
    // offline message.
    request.reply(receipt(message, DevOrgMessageCommand::Delivered));
}

} // namespace

quint8 DevOrgMessageCommand::subCommand() const
{
    return DevEnterpriseCommand::Message;
}

void DevOrgMessageCommand::handle(const DevRequest &request, const QByteArray &body)
{
    const quint32 sender = request.actingAccount(QStringLiteral("organisation message"));
    if (sender == 0)
        return;
    // Tested before parsing, so silence also covers malformed bodies and feedback.
    if (silent) {
        DevLog::write(QStringLiteral("organisation message ekid=%1 unanswered (silence)").arg(sender));
        return;
    }
    Request parsed;
    if (!readMessage(body, parsed)) {
        DevLog::write(QStringLiteral("malformed organisation message, dropped"));
        return;
    }
    DevChatMessage &message = parsed.message;
    // Must come before the directory lookup, which would drop the message if this account were not
    // an employee of the sender's organisation.
    if (message.to == kFeedbackAccount) {
        keepFeedback(request, sender, message);
        return;
    }
    const DevAccount *addressee = request.state().findAccount(message.to);
    // Messages stay within the organisation the connection is logged in to. A dropped one gets no
    // receipt, only the log line.
    if (!addressee || addressee->orgId != request.organisation()) {
        DevLog::write(QStringLiteral("organisation message to unknown ekid=%1, dropped").arg(message.to));
        return;
    }
    // The key is sender and uuid together, so the same uuid from two senders means two messages.
    // From here the stored copy counts, not the text or addressee of the resend.
    if (const DevChatMessage *stored = request.state().findMessage(sender, message.uuid)) {
        // Its earlier relay may have been lost with a connection: not yet confirmed, it goes again.
        const bool unconfirmed = stored->status < DevChatMessage::Delivered;
        // Both branches give a number of connections, but only the first sends. An unconfirmed
        // message passed on to 2 connections logs passed=2 and is answered Delivered; a confirmed
        // one whose addressee has 1 connection logs passed=0 and is also answered Delivered; with
        // no connection either is answered Kept.
        const int sessions = unconfirmed ? request.server().passOnMessage(*stored) : request.server().sessionsOf(stored->to).size();
        DevLog::write(QStringLiteral("organisation message ekid=%1 to=%2 again passed=%3")
                          .arg(sender)
                          .arg(message.to)
                          .arg(unconfirmed ? sessions : 0));
        request.reply(receipt(*stored, sessions > 0 ? Delivered : Kept));
        return;
    }
    // These fields have to be set before relayedMessage() runs, which writes sender, date and
    // device into the packet.
    message.orgId = request.organisation();
    message.from = sender;
    message.sendDate = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
    message.device = request.session() ? request.session()->device().uuid : QString();
    message.relayed = relayedMessage(parsed);
    if (message.relayed.isEmpty()) {
        DevLog::write(QStringLiteral("organisation message too large to pass on, dropped"));
        return;
    }
    // Stored before it is passed on, so that the addressee's receipt and a resend can find it by
    // sender and uuid. The relay bytes are already in it.
    request.state().addMessage(message);

    const int sessions = request.server().passOnMessage(message);
    int echoes = 0;
    for (DevSession *session : request.server().sessionsOf(sender)) {
        // A sender with three connections writing to a colleague gets 2 echoes. Writing to himself
        // he gets none, as the pass-on above already went to his own account.
        if (session != request.session() && message.to != sender) {
            session->send(message.relayed);
            ++echoes;
        }
    }
    DevLog::write(QStringLiteral("organisation message ekid=%1 to=%2 sessions=%3 echoes=%4")
                      .arg(sender)
                      .arg(message.to)
                      .arg(sessions)
                      .arg(echoes));
    // Delivered means handed to at least one connection of the addressee, not confirmed by its
    // client; the confirmation arrives separately as sub-command 18. Echoes do not count.
    request.reply(receipt(message, sessions > 0 ? Delivered : Kept));
}

// The handlers keep a reference to the server, so it must outlive their use by the control.
void DevOrgMessageCommand::registerControl(DevControl &control, DevServer &server)
{
    control.add(QStringLiteral("message-silence"), [](const QString &arguments) {
        // Only "on" in lower case, with or without blanks around it, starts the silence; other
        // text, or none, ends it for all connections.
        silent = arguments.trimmed() == QLatin1String("on");
        return QJsonObject { { QStringLiteral("messageSilent"), silent } };
    });
    control.add(QStringLiteral("feedback"), [&server](const QString &) {
        QJsonArray kept;
        for (const DevChatMessage &message : server.state().feedback()) {
            // Account and organisation numbers go in as double, which holds every 32-bit value
            // exactly.
            kept.append(QJsonObject { { QStringLiteral("ekid"), double(message.from) },
                { QStringLiteral("orgid"), double(message.orgId) }, { QStringLiteral("type"), message.type },
                { QStringLiteral("uuid"), message.uuid.toString() }, { QStringLiteral("text"), message.text } });
        }
        return QJsonObject { { QStringLiteral("feedback"), kept } };
    });
    control.add(QStringLiteral("redeliver"), [&server](const QString &arguments) {
        const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const quint32 from = words.value(0).toUInt();
        const DevChatMessage *message = nullptr;
        if (words.size() > 1) {
            message = server.state().findMessage(from, QUuid(words.at(1)));
        } else {
            const QList<DevChatMessage> sent = server.state().conversation(from, 0);
            // Searched from the back for the newest. The conversation can also hold messages the
            // account received, hence the test of the sender.
            for (auto it = sent.crbegin(); it != sent.crend() && !message; ++it) {
                if (it->from == from)
                    message = server.state().findMessage(from, it->uuid);
            }
        }
        if (!message)
            return QJsonObject { { QStringLiteral("error"), QStringLiteral("no such message") } };
        // The status is not consulted, so unlike a resend this also repeats a message already
        // confirmed.
        const int sessions = server.passOnMessage(*message);
        DevLog::write(QStringLiteral("organisation message ekid=%1 to=%2 redelivered sessions=%3")
                          .arg(message->from)
                          .arg(message->to)
                          .arg(sessions));
        return QJsonObject { { QStringLiteral("uuid"), message->uuid.toString() },
            { QStringLiteral("sessions"), sessions } };
    });
}

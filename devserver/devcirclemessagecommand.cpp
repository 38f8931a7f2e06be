/*
 * Takes messages sent to a circle and the members' receipts for them. handle() reads the shared
 * header and passes the rest to message() or receipt(). message() stores a new message, relays it
 * to the members and replies to the sender with a verdict; receipt() marks the stored message as
 * acknowledged and replies nothing. Both find a message by circle, sender and guid, which lets a
 * repeated send be recognised and a receipt be matched.
 */
#include "devcirclemessagecommand.h"

#include "devcirclestore.h"
#include "devcirclewire.h"
#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;

namespace {

const quint8 kCircleMsg = 97;

// The circle of that number in the account's organisation when the account is a member of it.
DevCircle *memberCircle(const DevRequest &request, qint32 circleId, quint32 ekid)
{
    DevCircle *circle = request.state().circles().find(circleId);
    // Null covers an unknown circle, one of another organisation and a caller who is not in it, so
    // the sender sees NotMember for all three.
    return circle && circle->orgId == request.organisation() && circle->member(ekid) ? circle : nullptr;
}

// The attribute block: each attribute a signed 32-bit length and its bytes.
QStringList attributeTexts(const QByteArray &block)
{
    QStringList texts;
    EkWireReader reader(block);
    // The text "abc" takes seven bytes, four of length and three of content. A length that runs
    // past the block ends the loop, and the attributes read up to then are kept.
    while (!reader.atEnd()) {
        const QByteArray text = reader.text32();
        if (reader.failed())
            break;
        texts.append(QString::fromUtf8(text));
    }
    return texts;
}

} // namespace

quint8 DevCircleMessageCommand::command() const
{
    return kCircleMsg;
}

// [97][ekid][circle i32][sub-command][msgid i32][rest]
void DevCircleMessageCommand::handle(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("circle message"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 5);
    const qint32 circleId = reader.i32();
    const quint8 subCommand = reader.u8();
    const qint32 msgid = reader.i32();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed circle message, dropped"));
        return;
    }
    // The receipt is handled without msgid, since the guid identifies its message.
    if (subCommand == Message)
        message(request, ekid, circleId, msgid);
    else if (subCommand == Receipt)
        receipt(request, ekid, circleId);
    else
        DevLog::write(QStringLiteral("circle message sub-command %1 not served, dropped").arg(subCommand));
}

// [text t32][type][attribute block32][guid] -> members: [97][sender][circle][0][msgid][sender i32]
// [text t32][time f64][type][block32][guid]; the sender: [97][sender][circle][2][msgid][result]
// [time f64][guid]
void DevCircleMessageCommand::message(const DevRequest &request, quint32 sender, qint32 circleId, qint32 msgid)
{
    // Offset 14 is where the fields read by handle() end: 1 command + 4 ekid + 4 circle + 1
    // sub-command + 4 msgid.
    EkWireReader reader(request.payload(), 14);
    const QByteArray text = reader.text32();
    const quint8 type = reader.u8();
    const QByteArray attributes = reader.text32();
    const QUuid guid = reader.uuid();
    // Bytes left over count as malformed too, so the payload must end exactly with the guid.
    if (reader.failed() || !reader.atEnd()) {
        DevLog::write(QStringLiteral("malformed circle message, dropped"));
        return;
    }
    DevCircleMessage taken;
    taken.circleId = circleId;
    taken.sender = sender;
    taken.msgid = msgid;
    taken.guid = guid;
    // Taken once and used for the stored message, the relayed packet and the reply, so that all
    // three show the same time.
    taken.sendDate = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
    taken.text = QString::fromUtf8(text);
    taken.type = type;
    taken.extra = attributeTexts(attributes);
    DevCircle *circle = memberCircle(request, circleId, sender);
    Result result = circle ? Ok : NotMember;
    int sessions = 0;
    if (circle) {
        DevCircleStore &store = request.state().circles();
        // A guid already stored for this sender and circle is a repeat: it is not stored or
        // relayed again, only answered.
        if (!store.findMessage(circleId, sender, guid)) {
            // Text and attributes are relayed as the bytes received. The decoded copies in taken
            // are for the store, so a broken attribute block reaches the members unchanged.
            const QByteArray relayed = DevCircleWire::start(kCircleMsg, sender)
                                           .i32(circleId)
                                           .u8(Message)
                                           .i32(msgid)
                                           .i32(qint32(sender))
                                           .text32(text)
                                           .f64(taken.sendDate)
                                           .u8(type)
                                           .text32(attributes)
                                           .uuid(guid)
                                           .packet();
            taken.relayed = relayed;
            // Stored before it is sent, so that a receipt or a repeat finds it.
            store.addMessage(taken);
            sessions = DevCircleWire::toMembers(request.server(), *circle, relayed, request.session(), true);
        } else {
            // The first copy replaces the new one, so the reply below repeats the original send
            // time instead of the current one. The -1 makes the log say "again".
            taken = *store.findMessage(circleId, sender, guid);
            sessions = -1;
        }
    }
    DevLog::write(QStringLiteral("circle message ekid=%1 circle=%2 msgid=%3 result=%4 sessions=%5")
                      .arg(sender)
                      .arg(circleId)
                      .arg(msgid)
                      .arg(result)
                      .arg(sessions < 0 ? QStringLiteral("again") : QString::number(sessions)));
    // A non-member gets this verdict too, with the current time, though nothing was stored. The
    // msgid is the one from this request, even for a repeat.
    request.reply(DevCircleWire::start(kCircleMsg, sender)
                      .i32(circleId)
                      .u8(Verdict)
                      .i32(msgid)
                      .u8(result)
                      .f64(taken.sendDate)
                      .uuid(guid)
                      .packet());
}

// [sender i32][guid]
void DevCircleMessageCommand::receipt(const DevRequest &request, quint32 member, qint32 circleId)
{
    EkWireReader reader(request.payload(), 14);
    const quint32 sender = quint32(reader.i32());
    const QUuid guid = reader.uuid();
    if (reader.failed()) {
        DevLog::write(QStringLiteral("malformed circle receipt, dropped"));
        return;
    }
    // Membership is checked before the lookup, so a receipt from outside the circle changes
    // nothing. It is logged with known=0, just like one for an unknown message.
    DevCircleMessage *message = memberCircle(request, circleId, member)
        ? request.state().circles().findMessage(circleId, sender, guid)
        : nullptr;
    if (message)
        message->acknowledged.insert(member);
    DevLog::write(QStringLiteral("circle receipt ekid=%1 circle=%2 from=%3 known=%4")
                      .arg(member)
                      .arg(circleId)
                      .arg(sender)
                      .arg(message ? 1 : 0));
}

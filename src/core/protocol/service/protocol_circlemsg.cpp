/*
 * Encodes circle messages and receipts for sending, and decodes incoming packets into an
 * EkCircleMessageArgs record. parse reads the common head, then hands the same reply and record to
 * parseVerdict or parseMessage, which go on from the current read position. A signal goes out only
 * after the helper has returned true, so a half-filled record never reaches a receiver. No state
 * is kept between packets; the msgid and guid in the record are what ties a verdict to its
 * message.
 */
#include "protocol_circlemsg.h"

#include "ekmetatypes.h"
#include "ekutils.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_circleMsg");
const int kMessage = 0;
const int kVerdict = 2;
const int kReceipt = 4;
// A verdict carries the service's time and the guid from this size on.
const int kVerdictWithTime = 32;
const int kPicture = 2;
const int kSuffixAttribute = 3;

} // namespace

// A queued connection can copy an argument only if its type is registered under the name written
// in the signal's signature. The string must therefore stay equal to the parameter type of the
// signals, and the registration must come before the first queued emit.
Protocol_circleMsg::Protocol_circleMsg(QObject *parent)
    : QObject(parent)
{
    // The records cross to the main thread queued.
    ekRegisterMetaType<STR_CIRCLE_MESSAGE_ARGS>("EkCircleMessageArgs");
}

// [97][ekid][circleid i32][0][msgid i32][text t32][type][attribute block32][guid]
QByteArray Protocol_circleMsg::circleMsgRequest(
    int circleid, int msgid, uchar type, const QString &text, const QUuid &guid, const QStringList &extra)
{
    // The attributes are gathered in a writer of their own because they go into the packet as one
    // block. Their order is part of the format: the reading side finds the file name at index 0
    // and the suffix at index 3.
    EkWireWriter attributes = ServiceRequest::fields(kClass, QStringLiteral("sendCircleMsg"));
    for (const QString &attribute : extra)
        attributes.text32(attribute.toUtf8());
    return ServiceRequest::start(CircleMsg, kClass, QStringLiteral("sendCircleMsg"))
        .i32(circleid)
        .u8(kMessage)
        .i32(msgid)
        .text32(text.toUtf8())
        .u8(type)
        .block32(attributes)
        .uuid(guid)
        .packet();
}

// [97][ekid][circleid i32][4][msgid i32][sendekid i32][guid]
QByteArray Protocol_circleMsg::circleMsgReplyRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    return ServiceRequest::start(CircleMsg, kClass, QStringLiteral("sendCircleMsgReply"))
        .i32(ServiceRequest::int32Of(values.value(QStringLiteral("circleid"))))
        .u8(kReceipt)
        .i32(ServiceRequest::int32Of(values.value(QStringLiteral("msgid"))))
        .i32(ServiceRequest::int32Of(values.value(QStringLiteral("sendekid"))))
        .uuid(ServiceRequest::uuidOf(values.value(QStringLiteral("guid"))))
        .packet();
}

void Protocol_circleMsg::sendCircleMsg(
    int circleid, int msgid, uchar type, const QString &text, const QUuid &guid, const QStringList &extra)
{
    ServiceRequest::send(circleMsgRequest(circleid, msgid, type, text, guid, extra));
}

void Protocol_circleMsg::sendCircleMsgReply(QVariant map)
{
    ServiceRequest::send(circleMsgReplyRequest(map));
}

// [97][4 not read][circleid i32][sub-command][msgid i32] then by sub-command.
bool Protocol_circleMsg::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, CircleMsg);
    EkCircleMessageArgs args;
    reply.skip(4);
    args.circleid = reply.int32();
    int subCommand = 0;
    if (!reply.byte(subCommand))
        return false;
    args.msgid = reply.int32();
    switch (subCommand) {
    case kVerdict:
        if (!parseVerdict(reply, args))
            return false;
        emit sigSendCircleMsgResult(args);
        return true;
    case kMessage:
        if (!parseMessage(reply, args))
            return false;
        emit sigRecvCircleMsg(args);
        return true;
    // Any other sub-command counts as handled: parse returns true but emits nothing. A packet with
    // the receipt number 4 ends here too.
    default:
        return true;
    }
}

// [result][time f64][guid], the time and guid only in a packet of 32 bytes or more.
bool Protocol_circleMsg::parseVerdict(ServiceReply &reply, EkCircleMessageArgs &args)
{
    int result = 0;
    if (!reply.byte(result))
        return false;
    if (reply.size() >= kVerdictWithTime) {
        args.time = EkUtils::doubleToDateTime(reply.float64());
        args.uuid = reply.uuid16().toString();
    }
    // Any result but 0 becomes 3, so results 1 and 200 look the same to the receiver; the
    // service's own number is not kept in the record.
    args.status = result == 0 ? 2 : 3;
    return true;
}

// [sender i32][text t32][time f64] and, when the packet goes on: [type][attribute block32][guid].
bool Protocol_circleMsg::parseMessage(ServiceReply &reply, EkCircleMessageArgs &args)
{
    args.senderEkid = reply.int32();
    if (!reply.text32(args.msg))
        return false;
    args.time = EkUtils::doubleToDateTime(reply.float64());
    // A message may end right after its time; type, uuid and extraList then keep the values of a
    // fresh record. Once a single byte follows, both the type and the attribute block must be
    // readable or the message is dropped.
    if (reply.pos() < reply.size()) {
        int type = 0;
        QByteArray block;
        if (!reply.byte(type) || !reply.block32(block))
            return false;
        args.type = uchar(type);
        args.uuid = reply.uuid16().toString();
        if (!readAttributes(block, args.extraList))
            return reply.refuse(reply.pos());
        restorePictureName(args);
    }
    args.status = 0;
    return true;
}

// Each attribute: a signed 32-bit length and its bytes. Only a length with at least one byte
// after it is read, so an empty last attribute is not.
bool Protocol_circleMsg::readAttributes(const QByteArray &block, QStringList &out)
{
    int position = 0;
    // With a 10-byte block holding length 2, two bytes and length 0, the first pass ends at
    // position 6; 6 + 4 < 10 is false and the loop stops. One to four bytes left at the end are
    // thus ignored without an error, while an empty attribute in the middle is kept.
    while (position + 4 < block.size()) {
        const qint32 length = EkUtils::bytesToInt(block.mid(position, 4));
        position += 4;
        // The length is compared with the bytes that remain, since position + length could
        // overflow for a huge length. In a 10-byte block at position 4, a length of 6 passes and 7
        // is refused. Attributes appended before the bad one stay in the list.
        if (length < 0 || length > block.size() - position)
            return false;
        out.append(ServiceReply::textOf(block.mid(position, length)));
        position += length;
    }
    return true;
}

void Protocol_circleMsg::restorePictureName(EkCircleMessageArgs &args)
{
    QStringList &extra = args.extraList;
    // The size test comes before first() and at(), which need those entries to exist. A first
    // entry "photo" with "png" at index 3 becomes "photo.png"; a name that already has a dot
    // anywhere is left alone.
    if (args.type != kPicture || extra.size() <= kSuffixAttribute || extra.first().contains(QLatin1Char('.')))
        return;
    extra[0] = extra.first() + QLatin1Char('.') + extra.at(kSuffixAttribute);
}

EKSDK_END_NAMESPACE

/*
 * Packs the four outgoing notification requests and sorts incoming packets by sub-command into
 * five signals. Each request is built by a static function, so the bytes can be had without
 * sending, and its public sender passes them to ServiceRequest::send. On the way in, parse() reads
 * up to the sub-command and gives the same ServiceReply to one private parser, which continues
 * from that position. A parser emits after its tested reads have succeeded, so a false return
 * means no signal was sent.
 */
#include "protocol_notification.h"

#include "servicejson.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_notification");
const quint8 kRecipientsTag = 3;

// The numbers are wire values and not symmetric: 0, 2 and 5 occur in both directions, 3 is written
// as a request, and 1 and 4 are read from incoming packets. A details request (3) is thus answered
// by 4.
enum SubCommand : quint8 { Send = 0, SendOutcome = 1, Sign = 2, Details = 3, DetailsAnswer = 4, List = 5 };

QVariant value(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key));
}

// [89][own account][sub-command]
EkWireWriter start(SubCommand subCommand, const QString &method)
{
    EkWireWriter writer = ServiceRequest::start(Protocol::Notification, kClass, method);
    // The command byte plus four account bytes put this at offset 5, where parse() looks for it in
    // incoming packets too.
    writer.u8(subCommand);
    return writer;
}

// [orgid i32][msgtype][msgid i32], the head of the signing and details requests
void writeNotification(EkWireWriter &writer, const QVariantMap &values)
{
    // The order is fixed by the wire. Callers must write this head right after start() and before
    // their own extra or recipient fields.
    writer.i32(ServiceRequest::int32Of(value(values, "orgid")))
        .u8(ServiceRequest::byteOf(value(values, "msgtype")))
        .i32(ServiceRequest::int32Of(value(values, "msgid")));
}

// [orgid i32][msgtype][msgid i32][result], answering sub-commands 1 and 2
bool readOutcome(ServiceReply &reply, QVariantMap &map)
{
    map.insert(QStringLiteral("orgid"), reply.int32());
    // The message type sits between the two numbers, so it has to be read before msgid; swapping
    // the reads would shift the later fields.
    int kind = 0;
    if (!reply.byte(kind))
        return false;
    map.insert(QStringLiteral("msgtype"), kind);
    map.insert(QStringLiteral("msgid"), reply.int32());
    int result = 0;
    if (!reply.byte(result))
        return false;
    map.insert(QStringLiteral("result"), result);
    return true;
}

// [toekid i32][tel t8][status][senddate double][extra t32]
bool readSigner(ServiceReply &reply, QVariantMap &entry)
{
    entry.insert(QStringLiteral("toekid"), reply.int32());
    QString tel;
    int status = 0;
    // The || reads tel first and leaves status unread if tel fails; the caller then discards the
    // half-filled entry.
    if (!reply.text8(tel) || !reply.byte(status))
        return false;
    entry.insert(QStringLiteral("tel"), tel);
    entry.insert(QStringLiteral("status"), status);
    entry.insert(QStringLiteral("senddate"), reply.float64());
    QString extra;
    if (!reply.text32(extra))
        return false;
    entry.insert(QStringLiteral("extra"), extra);
    return true;
}

} // namespace

Protocol_notification::Protocol_notification(QObject *parent)
    : QObject(parent)
{
}

// [89][ekid][0][block32: orgid i32, 3, userlist t32, msgtype, msgid i32, msg t32, extra t32]
QByteArray Protocol_notification::sendRequest(const QVariant &variant)
{
    const QVariantMap values = variant.toMap();
    const QString method = QStringLiteral("sendMsg");
    // The seven fields are gathered in a writer of their own because they travel as one block32
    // behind the sub-command, unlike the sign, details and list requests, which append theirs
    // directly.
    EkWireWriter fields = ServiceRequest::fields(kClass, method);
    fields.i32(ServiceRequest::int32Of(value(values, "orgid")))
        .u8(kRecipientsTag)
        .text32(ServiceRequest::textOf(value(values, "userlist")))
        .u8(ServiceRequest::byteOf(value(values, "msgtype")))
        .i32(ServiceRequest::int32Of(value(values, "msgid")))
        .text32(ServiceRequest::textOf(value(values, "msg")))
        .text32(ServiceRequest::textOf(value(values, "extra")));
    return start(Send, method).block32(fields).packet();
}

// [89][ekid][2][orgid i32][msgtype][msgid i32][extra t32]
QByteArray Protocol_notification::signRequest(const QVariant &variant)
{
    const QVariantMap values = variant.toMap();
    EkWireWriter writer = start(Sign, QStringLiteral("signNotification"));
    writeNotification(writer, values);
    writer.text32(ServiceRequest::textOf(value(values, "extra")));
    return writer.packet();
}

// [89][ekid][3][orgid i32][msgtype][msgid i32][3][userlist t32]
QByteArray Protocol_notification::detailsRequest(const QVariant &variant)
{
    const QVariantMap values = variant.toMap();
    EkWireWriter writer = start(Details, QStringLiteral("signDetails"));
    writeNotification(writer, values);
    writer.u8(kRecipientsTag).text32(ServiceRequest::textOf(value(values, "userlist")));
    return writer.packet();
}

// [89][ekid][5][orgid i32][lasttime double]
QByteArray Protocol_notification::listRequest(const QVariant &variant)
{
    const QVariantMap values = variant.toMap();
    EkWireWriter writer = start(List, QStringLiteral("getNotifications"));
    // Without lasttime in the map the request carries 0.0.
    writer.i32(ServiceRequest::int32Of(value(values, "orgid"))).f64(value(values, "lasttime").toDouble());
    return writer.packet();
}

void Protocol_notification::sendMsg(QVariant variant)
{
    ServiceRequest::send(sendRequest(variant));
}

void Protocol_notification::signNotification(QVariant variant)
{
    ServiceRequest::send(signRequest(variant));
}

void Protocol_notification::signDetails(QVariant variant)
{
    ServiceRequest::send(detailsRequest(variant));
}

void Protocol_notification::getNotifications(QVariant variant)
{
    ServiceRequest::send(listRequest(variant));
}

bool Protocol_notification::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, Notification);
    // Passes over the account number at offsets 1 to 4, which brings the reader to the
    // sub-command.
    reply.skip(4);
    int subCommand = 0;
    if (!reply.byte(subCommand))
        return false;
    switch (subCommand) {
    case Send:
        return parsePushed(reply);
    case SendOutcome:
    case Sign:
        return parseOutcome(reply, subCommand);
    case DetailsAnswer:
        return parseDetails(reply);
    case List:
        return parseList(reply);
    // Unknown sub-commands, and 3, which has no incoming form here, count as handled: true is
    // returned and no signal goes out.
    default:
        return true;
    }
}

// [89][4][0][sendekid i32][orgid i32][msgtype][msgid i32][msg t32][senddate double]
bool Protocol_notification::parsePushed(ServiceReply &reply)
{
    QVariantMap map;
    map.insert(QStringLiteral("sendekid"), reply.int32());
    map.insert(QStringLiteral("orgid"), reply.int32());
    int kind = 0;
    if (!reply.byte(kind))
        return false;
    map.insert(QStringLiteral("msgtype"), kind);
    map.insert(QStringLiteral("msgid"), reply.int32());
    QString text;
    if (!reply.text32(text))
        return false;
    map.insert(QStringLiteral("msg"), text);
    map.insert(QStringLiteral("senddate"), reply.float64());
    emit recvMsg(map);
    return true;
}

bool Protocol_notification::parseOutcome(ServiceReply &reply, int subCommand)
{
    QVariantMap map;
    if (!readOutcome(reply, map))
        return false;
    // Both sub-commands share one layout, so the number that parse() read is what picks the
    // signal: 1 gives sendMsgResult, 2 gives signResult.
    if (subCommand == SendOutcome)
        emit sendMsgResult(map);
    else
        emit signResult(map);
    return true;
}

// [89][4][4][orgid i32][msgid i32][usercount i32][entries]; one bad entry drops the whole answer.
bool Protocol_notification::parseDetails(ServiceReply &reply)
{
    QVariantMap map;
    map.insert(QStringLiteral("orgid"), reply.int32());
    map.insert(QStringLiteral("msgid"), reply.int32());
    const qint32 count = reply.int32();
    QVariantList signers;
    // Entries vary in length because of tel and extra, so each must be read in full to find the
    // next. A count of 0 skips the loop and still emits, with an empty list.
    for (qint32 i = 0; i < count; ++i) {
        QVariantMap entry;
        if (!readSigner(reply, entry))
            return false;
        signers.append(entry);
    }
    map.insert(QStringLiteral("usercount"), count);
    map.insert(QStringLiteral("signDetails"), signers);
    emit recvDetails(map);
    return true;
}

// [89][4][5][orgid i32][lasttime double][jsondata json32]
bool Protocol_notification::parseList(ServiceReply &reply)
{
    QVariantMap map;
    map.insert(QStringLiteral("orgid"), reply.int32());
    map.insert(QStringLiteral("lasttime"), reply.float64());
    QByteArray json;
    // The test covers the reading of the block; what ServiceJson::parse makes of its bytes goes
    // into the map as it is.
    if (!reply.block32(json))
        return false;
    map.insert(QStringLiteral("jsondata"), ServiceJson::parse(json));
    emit recvNotifications(map);
    return true;
}

EKSDK_END_NAMESPACE

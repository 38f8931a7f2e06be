/*
 * Sends and receives the circle applications and recommendations carried by the ApplyCircle
 * command. The four public request methods share requestOf(), which writes a common head and then
 * the fields of the sub-command. In the other direction parse() reads the head, lets readFields()
 * fill a map and hands it to emitFor(), which picks the signal. A sub-command number therefore has
 * to agree in namesRecipient(), readFields() and emitFor().
 */
#include "protocol_applycircle.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_applyCircle");
// Highest row that readFields() and emitFor() know; a new row needs this raised as well, or
// parse() passes over it.
const int kLastSubCommand = 9;

QString methodOf(Protocol_applyCircle::SubCommand subCommand)
{
    switch (subCommand) {
    case Protocol_applyCircle::Apply:
        return QStringLiteral("applyCircle");
    case Protocol_applyCircle::ApplyReply:
        return QStringLiteral("applyCircleReply");
    case Protocol_applyCircle::Recommend:
        return QStringLiteral("recommendCircle");
    case Protocol_applyCircle::RecommendReply:
        return QStringLiteral("recommendCircleReply");
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new enumerator is not handled.
    return QString();
}

// The rows that keep offsets 1 to 4 as "recvekid".
bool namesRecipient(int subCommand)
{
    // For rows 0, 1, 7 and 9 the number is still read, to move the reader on, but is left out of
    // the map.
    static const QList<int> rows = { 2, 3, 4, 5, 6, 8 };
    return rows.contains(subCommand);
}

// A result, answer or type byte under that key; false when the packet is refused.
bool readByte(ServiceReply &reply, QVariantMap &map, const QString &key)
{
    int value = 0;
    if (!reply.byte(value))
        return false;
    map.insert(key, value);
    return true;
}

// The key is inserted only after a successful read, so a refused text leaves no empty entry
// behind.
bool readText(ServiceReply &reply, QVariantMap &map, const QString &key)
{
    QString text;
    if (!reply.text8(text))
        return false;
    map.insert(key, text);
    return true;
}

} // namespace

Protocol_applyCircle::Protocol_applyCircle(QObject *parent)
    : QObject(parent)
{
}

// [98][ekid][sub-command][circleid i32] then: 0 [authinfo t8]; 2 [toekid i32][reply];
// 4 [info t8]; 6 [toekid i32][reply][info t8].
QByteArray Protocol_applyCircle::requestOf(SubCommand subCommand, const QVariant &map)
{
    const QVariantMap values = map.toMap();
    EkWireWriter writer = ServiceRequest::start(ApplyCircle, kClass, methodOf(subCommand));
    writer.u8(subCommand).i32(ServiceRequest::int32Of(values.value(QStringLiteral("circleid"))));
    // Only the fields after the circle number differ. Their order is the wire layout, so the
    // chained writes must not be rearranged.
    switch (subCommand) {
    case Apply:
        writer.text8(ServiceRequest::textOf(values.value(QStringLiteral("authinfo"))));
        break;
    case ApplyReply:
        writer.i32(ServiceRequest::int32Of(values.value(QStringLiteral("toekid"))))
            .u8(ServiceRequest::byteOf(values.value(QStringLiteral("reply"))));
        break;
    case Recommend:
        writer.text8(ServiceRequest::textOf(values.value(QStringLiteral("info"))));
        break;
    case RecommendReply:
        writer.i32(ServiceRequest::int32Of(values.value(QStringLiteral("toekid"))))
            .u8(ServiceRequest::byteOf(values.value(QStringLiteral("reply"))))
            .text8(ServiceRequest::textOf(values.value(QStringLiteral("info"))));
        break;
    }
    return writer.packet();
}

void Protocol_applyCircle::applyCircle(QVariant map)
{
    ServiceRequest::send(requestOf(Apply, map));
}

void Protocol_applyCircle::applyCircleReply(QVariant map)
{
    ServiceRequest::send(requestOf(ApplyReply, map));
}

void Protocol_applyCircle::recommendCircle(QVariant map)
{
    ServiceRequest::send(requestOf(Recommend, map));
}

void Protocol_applyCircle::recommendCircleReply(QVariant map)
{
    ServiceRequest::send(requestOf(RecommendReply, map));
}

// [98][recvekid i32][sub-command][circleid i32][fields of the sub-command]
bool Protocol_applyCircle::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, ApplyCircle);
    const qint32 recvEkid = reply.int32();
    int subCommand = 0;
    if (!reply.byte(subCommand))
        return false;
    // A sub-command above 9 counts as handled: parse() returns true with no signal. For 12, say,
    // nothing after the sub-command is read. False is kept for packets that can't be read.
    if (subCommand > kLastSubCommand)
        return true;
    const qint32 circleId = reply.int32();
    QVariantMap map;
    // Every row but 0 keeps the circle number as a number; 0 as its decimal text.
    map.insert(QStringLiteral("circleid"), subCommand == 0 ? QVariant(QString::number(circleId)) : QVariant(circleId));
    if (namesRecipient(subCommand))
        map.insert(QStringLiteral("recvekid"), recvEkid);
    // All fields are read before anything is emitted, so a packet that breaks off halfway produces
    // no signal.
    if (!readFields(subCommand, reply, map))
        return false;
    emitFor(subCommand, map);
    return true;
}

bool Protocol_applyCircle::readFields(int subCommand, ServiceReply &reply, QVariantMap &map)
{
    switch (subCommand) {
    case 0:
        return readByte(reply, map, QStringLiteral("result"));
    case 1:
        map.insert(QStringLiteral("sendekid"), reply.int32());
        // The && chain reads from left to right, which is the wire order, and stops at the first
        // text that is refused.
        return readText(reply, map, QStringLiteral("authinfo")) && readText(reply, map, QStringLiteral("sex"))
            && readText(reply, map, QStringLiteral("name")) && readText(reply, map, QStringLiteral("addr"));
    case 2:
        // Four bytes stand between the circle number and the answer. Without the skip, the first
        // of them would be taken as the reply byte.
        reply.skip(4);
        return readByte(reply, map, QStringLiteral("reply"));
    case 3:
    case 8:
        reply.skip(4);
        return readByte(reply, map, QStringLiteral("result"));
    case 4:
        return readText(reply, map, QStringLiteral("info"));
    case 5:
    case 9:
        return readByte(reply, map, QStringLiteral("result")) && readText(reply, map, QStringLiteral("info"));
    case 6:
        reply.skip(4);
        return readByte(reply, map, QStringLiteral("result")) && readText(reply, map, QStringLiteral("info"));
    case 7:
        // The number "tjekid" lies between the type byte and the last text, so the reads can't be
        // joined into one chain as in the other rows.
        if (!readText(reply, map, QStringLiteral("circlename")) || !readByte(reply, map, QStringLiteral("circletype")))
            return false;
        map.insert(QStringLiteral("tjekid"), reply.int32());
        return readText(reply, map, QStringLiteral("tjname"));
    default:
        return false;
    }
}

// Several rows share a signal, and the map does not hold the sub-command, so listeners have to go
// by the keys. For applyRequest, row 1 has "authinfo" and row 4 has "info"; for
// recommendSendResult, row 7 has "circlename", while rows 5 and 6 carry the same keys.
void Protocol_applyCircle::emitFor(int subCommand, const QVariantMap &map)
{
    switch (subCommand) {
    case 0:
        emit applySendResult(map);
        break;
    case 1:
    case 4:
        emit applyRequest(map);
        break;
    case 2:
        emit applyReply(map);
        break;
    case 3:
        emit applyReplyResult(map);
        break;
    case 5:
    case 6:
    case 7:
        emit recommendSendResult(map);
        break;
    case 8:
        emit adminReplyResult(map);
        break;
    case 9:
        emit adminReplytoRecommend(map);
        break;
    default:
        break;
    }
}

EKSDK_END_NAMESPACE

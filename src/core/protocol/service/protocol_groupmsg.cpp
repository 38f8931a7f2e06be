/*
 * Sends one message to many accounts and decodes the copies that are delivered. The two directions
 * share the command number but not the layout: the request holds a recipient list and its extras
 * in a nested block, the delivery names one sender and one receiver. parse cuts the extra block
 * out first and leaves its contents to extraOf, which depends on the message kind.
 */
#include "protocol_groupmsg.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QUuid>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_groupMsg");
const int kPicture = 2;

// A recipient's account text as a number; 0 when it is not one.
quint32 accountOf(const QString &text)
{
    // Surrounding blanks are allowed, so " 1001 " gives 1001, while "abc" or an empty text gives
    // 0. Such a recipient still fills its place in the request, which keeps the number of entries
    // equal to the count before them.
    bool isNumber = false;
    const uint ekid = text.trimmed().toUInt(&isNumber);
    return isNumber ? ekid : 0;
}

// How many extra texts a delivered message of that kind carries.
int extraCount(int kind)
{
    switch (kind) {
    case 0:
    case 2:
    case 3:
        return 4;
    case 1:
        return 5;
    case 5:
        return 2;
    default:
        return 0;
    }
}

// The file name with the suffix the fourth text names.
QString withSuffix(const QString &name, const QString &suffix)
{
    // Only the part after the last dot is replaced: "photo.tmp" with "jpg" becomes "photo.jpg",
    // "a.b.png" becomes "a.b.jpg", and "photo" without a dot gets ".jpg" added.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + QLatin1Char('.') + suffix;
}

} // namespace

Protocol_groupMsg::Protocol_groupMsg(QObject *parent)
    : QObject(parent)
{
}

// [85][ekid][0 u16][N u16][N x ekid u32][msgid i32][msg t32][msgtype][extra block32 of t32][guid 16]
QByteArray Protocol_groupMsg::groupRequest(const QVariant &variant)
{
    const QVariantMap values = variant.toMap();
    const QString method = QStringLiteral("sendMsg");
    const QStringList recipients = values.value(QStringLiteral("ekidlist")).toStringList();
    // Collected in a writer of its own because block32 puts the length of the whole block in front
    // of it, and that is known only when the last text has been added.
    EkWireWriter extra = ServiceRequest::fields(kClass, method);
    for (const QString &text : values.value(QStringLiteral("extra")).toStringList())
        extra.text32(text.toUtf8());
    QUuid guid = ServiceRequest::uuidOf(values.value(QStringLiteral("guid")));
    if (guid.isNull())
        guid = QUuid::createUuid();
    EkWireWriter writer = ServiceRequest::start(GroupMsg, kClass, method);
    writer.u16(0).u16(quint16(recipients.size()));
    for (const QString &recipient : recipients)
        writer.u32(accountOf(recipient));
    writer.i32(ServiceRequest::int32Of(values.value(QStringLiteral("msgid"))))
        .text32(ServiceRequest::textOf(values.value(QStringLiteral("msg"))))
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("msgtype"))))
        .block32(extra)
        .uuid(guid);
    return writer.packet();
}

void Protocol_groupMsg::sendMsg(QVariant variant)
{
    ServiceRequest::send(groupRequest(variant));
}

QStringList Protocol_groupMsg::extraOf(const QByteArray &block, int kind)
{
    // The block has no command byte of its own, while a ServiceReply is otherwise given a packet
    // that starts with one. The byte put in front makes the block look like such a packet.
    ServiceReply items(QByteArray(1, char(GroupMsg)) + block, GroupMsg);
    QStringList extra;
    const int count = extraCount(kind);
    for (int i = 0; i < count && items.pos() < items.size(); ++i) {
        QString item;
        if (!items.text32(item))
            break;
        extra.append(item);
    }
    // Fills up to the count of the kind, so receivers can use fixed positions: kind 1 with two
    // texts present yields five items, the last three empty. The picture step below relies on
    // this, as it reads items 0 and 3 unconditionally.
    while (extra.size() < count)
        extra.append(QString());
    if (kind == kPicture)
        extra[0] = withSuffix(extra.at(0), extra.at(3));
    return extra;
}

// [85][ekid u32][2 not read][toekid u32][msgid i32][msg t32][type][senddate double][B i32][B bytes]
// [msgguid 16]
bool Protocol_groupMsg::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, GroupMsg);
    QVariantMap map;
    map.insert(QStringLiteral("ekid"), uint(reply.int32()));
    reply.skip(2);
    map.insert(QStringLiteral("toekid"), uint(reply.int32()));
    map.insert(QStringLiteral("msgid"), reply.int32());
    QString text;
    int kind = 0;
    if (!reply.text32(text) || !reply.byte(kind))
        return false;
    map.insert(QStringLiteral("msg"), text);
    map.insert(QStringLiteral("type"), kind);
    map.insert(QStringLiteral("senddate"), reply.float64());
    QByteArray block;
    // An empty block fails the packet for every kind, even for those whose extraCount is 0.
    if (!reply.block32(block) || block.isEmpty())
        return false;
    // Must be taken directly after block32, when the position stands just behind the block, where
    // the identifier begins.
    const int guidAt = reply.pos();
    map.insert(QStringLiteral("msgguid"), packet.mid(guidAt, 16));
    map.insert(QStringLiteral("extra"), extraOf(block, kind));
    emit recvMsg(map);
    return true;
}

EKSDK_END_NAMESPACE

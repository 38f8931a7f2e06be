/*
 * Asks for a list of circles and turns the answer into one map for the receiver. getCircle builds
 * the packet with getCircleRequest and sends it; parse later reads the reply strictly from front
 * to back and hands readCircle over for the repeated part. A failed checked read makes parse
 * return false before the signal, so no half-filled list goes out. Nothing is remembered between
 * request and reply.
 */
#include "protocol_getcircle.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_getCircle");
const int kOrganisationList = 1;
// An entry with empty texts.
const int kEntryMinSize = 30;

// [1 not read][circleid i32][circleversion i32][name t8][circletype][property][createekid i32]
// [createtime f64][usertype][usercount i32][profile t8]
bool readCircle(ServiceReply &reply, QVariantMap &circle)
{
    // The fields of an entry add up to kEntryMinSize: 1+4+4+1+1+1+4+8+1+4+1 = 30, where each empty
    // text counts only its length byte. A change to the layout read here has to change that sum as
    // well.
    reply.skip(1);
    circle.insert(QStringLiteral("circleid"), reply.int32());
    circle.insert(QStringLiteral("circleversion"), reply.int32());
    QString name;
    int circleType = 0;
    int property = 0;
    if (!reply.text8(name) || !reply.byte(circleType) || !reply.byte(property))
        return false;
    circle.insert(QStringLiteral("circlename"), name);
    circle.insert(QStringLiteral("circletype"), circleType);
    circle.insert(QStringLiteral("circleproperty"), property);
    circle.insert(QStringLiteral("createekid"), reply.int32());
    circle.insert(QStringLiteral("createtime"), reply.float64());
    int userType = 0;
    if (!reply.byte(userType))
        return false;
    circle.insert(QStringLiteral("usertype"), userType);
    circle.insert(QStringLiteral("usercount"), reply.int32());
    QString profile;
    if (!reply.text8(profile))
        return false;
    circle.insert(QStringLiteral("circleprofile"), profile);
    return true;
}

} // namespace

Protocol_getCircle::Protocol_getCircle(QObject *parent)
    : QObject(parent)
{
}

// [93][ekid][type][version i32][orgid i32 when the type is 1]
QByteArray Protocol_getCircle::getCircleRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    // The byte that is written also decides whether orgid follows, so the type on the wire and the
    // length of the packet cannot disagree.
    const quint8 listType = ServiceRequest::byteOf(values.value(QStringLiteral("type")));
    EkWireWriter writer = ServiceRequest::start(GetCircle, kClass, QStringLiteral("getCircle"));
    writer.u8(listType).i32(ServiceRequest::int32Of(values.value(QStringLiteral("version"))));
    if (listType == kOrganisationList)
        writer.i32(ServiceRequest::int32Of(values.value(QStringLiteral("orgid"))));
    return writer.packet();
}

void Protocol_getCircle::getCircle(QVariant map)
{
    ServiceRequest::send(getCircleRequest(map));
}

// [93][4 not read][type][orgid i32 when the type is 1][result][4 not read][N i32][N circles]
bool Protocol_getCircle::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, GetCircle);
    reply.skip(4);
    int listType = 0;
    if (!reply.byte(listType))
        return false;
    // With type 1 four more bytes stand before the result and must be taken here, or the next read
    // would mistake the first byte of orgid for the result. Other types consume nothing and give
    // an empty text.
    const QString orgId = listType == kOrganisationList ? QString::number(reply.int32()) : QString();
    int result = 0;
    if (!reply.byte(result))
        return false;
    reply.skip(4);
    QVariantList circles;
    if (!reply.entries(circles, kEntryMinSize, readCircle))
        return false;
    QVariantMap map;
    map.insert(QStringLiteral("type"), listType);
    map.insert(QStringLiteral("orgid"), orgId);
    map.insert(QStringLiteral("result"), result);
    map.insert(QStringLiteral("circlelist"), circles);
    emit recvCircle(map);
    return true;
}

EKSDK_END_NAMESPACE

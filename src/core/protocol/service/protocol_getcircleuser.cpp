/*
 * Requests the members of a circle and reports them as a list of maps. The request is a fixed run
 * of three fields taken from the caller's map. parse walks the reply in wire order, uses
 * readMember for the repeated part and emits one signal after the last entry was read, so a broken
 * entry means no signal at all.
 */
#include "protocol_getcircleuser.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_getCircleUser");
// An entry with an empty name.
const int kEntryMinSize = 14;

// [5 not read][userekid i32][usertype][name t32]
bool readMember(ServiceReply &reply, QVariantMap &member)
{
    // Five skipped bytes, the i32, the type byte and the four-byte length of an empty name make
    // 14, the value of kEntryMinSize; the two must change together.
    reply.skip(5);
    const qint32 ekid = reply.int32();
    int userType = 0;
    QString name;
    if (!reply.byte(userType) || !reply.text32(name))
        return false;
    member.insert(QStringLiteral("userekid"), ekid == 0 ? QString() : QString::number(ekid));
    member.insert(QStringLiteral("usertype"), userType);
    member.insert(QStringLiteral("username"), name);
    return true;
}

} // namespace

Protocol_getCircleUser::Protocol_getCircleUser(QObject *parent)
    : QObject(parent)
{
}

// [94][ekid][type][circleid i32][version i32]
QByteArray Protocol_getCircleUser::getCircleUserRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    return ServiceRequest::start(GetCircleUser, kClass, QStringLiteral("getCircleUser"))
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("type"))))
        .i32(ServiceRequest::int32Of(values.value(QStringLiteral("circleid"))))
        .i32(ServiceRequest::int32Of(values.value(QStringLiteral("version"))))
        .packet();
}

void Protocol_getCircleUser::getCircleUser(QVariant map)
{
    ServiceRequest::send(getCircleUserRequest(map));
}

// [94][5 not read][circleid i32][result][version i32][N i32][N members]
bool Protocol_getCircleUser::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, GetCircleUser);
    reply.skip(5);
    // Goes into the map as a number, whereas the two manageResult signals for circles carry their
    // circleid as decimal text.
    const qint32 circleId = reply.int32();
    int result = 0;
    if (!reply.byte(result))
        return false;
    const qint32 version = reply.int32();
    QVariantList members;
    if (!reply.entries(members, kEntryMinSize, readMember))
        return false;
    QVariantMap map;
    map.insert(QStringLiteral("circleid"), circleId);
    map.insert(QStringLiteral("result"), result);
    map.insert(QStringLiteral("version"), version);
    map.insert(QStringLiteral("circleuserlist"), members);
    // Emitted whatever the result byte says, so a receiver has to look at "result" before it
    // relies on the list.
    emit recvCircleUser(map);
    return true;
}

EKSDK_END_NAMESPACE

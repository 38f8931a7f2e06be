/*
 * Sends a change to the member list of a circle and reports the outcome. The users are first
 * written into a separate block, which then goes into the packet behind the change type, the
 * circle and the number of users. The reply carries no user list, so the signal tells only the
 * kind of change, the circle and the result.
 */
#include "protocol_managecircleuser.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_manageCircleUser");
} // namespace

Protocol_manageCircleUser::Protocol_manageCircleUser(QObject *parent)
    : QObject(parent)
{
}

// [92][ekid][change][circleid i32][N i32][block32: N x (position u8, userekid i32, usertype u8,
// name t32)]
QByteArray Protocol_manageCircleUser::manageCircleUserRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    const QVariantList users = values.value(QStringLiteral("userlist")).toList();
    // block32 needs the finished entries to write their length, so they cannot go straight into
    // the main packet.
    EkWireWriter entries = ServiceRequest::fields(kClass, QStringLiteral("manageCircleUser"));
    for (int position = 0; position < users.size(); ++position) {
        const QVariantMap user = users.at(position).toMap();
        // An entry takes 1+4+1+4 = 10 bytes plus its name, so a name of three bytes makes 13. The
        // position starts at 0 and keeps its low eight bits; the full number of users travels in
        // the i32 before the block.
        entries.u8(quint8(position & 0xFF))
            .i32(ServiceRequest::int32Of(user.value(QStringLiteral("userekid"))))
            .u8(ServiceRequest::byteOf(user.value(QStringLiteral("usertype"))))
            .text32(ServiceRequest::textOf(user.value(QStringLiteral("name"))));
    }
    return ServiceRequest::start(ManageCircleUser, kClass, QStringLiteral("manageCircleUser"))
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("type"))))
        .i32(ServiceRequest::int32Of(values.value(QStringLiteral("circleid"))))
        .i32(qint32(users.size()))
        .block32(entries)
        .packet();
}

void Protocol_manageCircleUser::manageCircleUser(QVariant map)
{
    ServiceRequest::send(manageCircleUserRequest(map));
}

// [92][4 not read][change][circleid i32][result]
bool Protocol_manageCircleUser::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, ManageCircleUser);
    reply.skip(4);
    int change = 0;
    if (!reply.byte(change))
        return false;
    const qint32 circleId = reply.int32();
    int result = 0;
    if (!reply.byte(result))
        return false;
    QVariantMap map;
    map.insert(QStringLiteral("type"), change);
    // Decimal text, as in Protocol_manageCircle, while recvCircleUser carries the same key as a
    // number.
    map.insert(QStringLiteral("circleid"), QString::number(circleId));
    map.insert(QStringLiteral("result"), result);
    emit manageResult(map);
    return true;
}

EKSDK_END_NAMESPACE

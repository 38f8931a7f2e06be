/*
 * Sends the request to leave a circle and reports incoming packets of that command through
 * quitResult. parse() reads the head, then takes one of two layouts by the type byte, so receivers
 * must look at "type" before they expect edittype and phone, or result. A packet whose tested
 * reads fail emits nothing.
 */
#include "protocol_quitcircle.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_quitCircle");
const int kMembershipChanged = 2;
} // namespace

Protocol_quitCircle::Protocol_quitCircle(QObject *parent)
    : QObject(parent)
{
}

// [96][ekid][0][circleid i32]
QByteArray Protocol_quitCircle::quitCircleRequest(const QVariant &map)
{
    return ServiceRequest::start(QuitCircle, kClass, QStringLiteral("quitCircle"))
        .u8(0)
        .i32(ServiceRequest::int32Of(map.toMap().value(QStringLiteral("circleid"))))
        .packet();
}

void Protocol_quitCircle::quitCircle(QVariant map)
{
    ServiceRequest::send(quitCircleRequest(map));
}

// [96][member concerned i32][type] then, type 2: [edittype][circleid i32][phone t8]; other
// types: [circleid i32][result].
bool Protocol_quitCircle::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, QuitCircle);
    const qint32 ekid = reply.int32();
    int kind = 0;
    if (!reply.byte(kind))
        return false;
    QVariantMap map;
    // Decimal text here, while circleid below stays an int; receivers that handle both numbers
    // need to allow for that.
    map.insert(QStringLiteral("ekid"), QString::number(ekid));
    map.insert(QStringLiteral("type"), kind);
    // A type other than 2 takes the second branch. Type 2 with change 1 and circle 12 gives
    // edittype 1, circleid 12 and a phone, and no result key.
    if (kind == kMembershipChanged) {
        int change = 0;
        if (!reply.byte(change))
            return false;
        map.insert(QStringLiteral("edittype"), change);
        map.insert(QStringLiteral("circleid"), reply.int32());
        QString phone;
        if (!reply.text8(phone))
            return false;
        map.insert(QStringLiteral("phone"), phone);
    } else {
        map.insert(QStringLiteral("circleid"), reply.int32());
        int result = 0;
        if (!reply.byte(result))
            return false;
        map.insert(QStringLiteral("result"), result);
    }
    emit quitResult(map);
    return true;
}

EKSDK_END_NAMESPACE

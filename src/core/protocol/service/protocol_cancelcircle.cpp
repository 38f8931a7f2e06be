/*
 * Builds the request that dissolves a circle and turns packets of the same command into one map
 * for cancelResult. cancelCircle hands the bytes of the static builder to ServiceRequest::send.
 * parse lets the base class check the packet first, then reads the fields strictly in wire order,
 * because each read starts where the last one ended.
 */
#include "protocol_cancelcircle.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_cancelCircle");
const int kAnswer = 0;
const int kDissolved = 1;
} // namespace

Protocol_cancelCircle::Protocol_cancelCircle(QObject *parent)
    : QObject(parent)
{
}

// [112][ekid][0][circleid i32][0]
QByteArray Protocol_cancelCircle::cancelCircleRequest(const QVariant &map)
{
    return ServiceRequest::start(CancelCircle, kClass, QStringLiteral("cancelCircle"))
        .u8(0)
        .i32(ServiceRequest::int32Of(map.toMap().value(QStringLiteral("circleid"))))
        .u8(0)
        .packet();
}

void Protocol_cancelCircle::cancelCircle(QVariant map)
{
    ServiceRequest::send(cancelCircleRequest(map));
}

// [112][4 not read][type] then, type 0: [circleid i32][result]; type 1: [circleid i32]
// [createekid i32][text t8]; other types nothing.
bool Protocol_cancelCircle::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, CancelCircle);
    reply.skip(4);
    int kind = 0;
    if (!reply.byte(kind))
        return false;
    QVariantMap map;
    map.insert(QStringLiteral("type"), kind);
    // A kind other than 0 or 1 passes both branches and is still emitted, with "type" as the only
    // key, so a receiver must look at "type" before it uses another key.
    if (kind == kAnswer) {
        map.insert(QStringLiteral("circleid"), reply.int32());
        int result = 0;
        if (!reply.byte(result))
            return false;
        map.insert(QStringLiteral("result"), result);
    } else if (kind == kDissolved) {
        map.insert(QStringLiteral("circleid"), reply.int32());
        map.insert(QStringLiteral("createekid"), reply.int32());
        QString text;
        if (!reply.text8(text))
            return false;
        map.insert(QStringLiteral("text"), text);
    }
    emit cancelResult(map);
    return true;
}

EKSDK_END_NAMESPACE

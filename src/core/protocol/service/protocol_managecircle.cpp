/*
 * Sends a change to a circle and reports only the answer that belongs to the current request.
 * manageCircle draws a number, writes it into the packet and keeps it in m_requestNumber; parse
 * compares the echoed number with it. That atomic member is the only link between the two
 * directions.
 */
#include "protocol_managecircle.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QRandomGenerator>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_manageCircle");
} // namespace

Protocol_manageCircle::Protocol_manageCircle(QObject *parent)
    : QObject(parent)
{
}

qint32 Protocol_manageCircle::requestNumberAt(const QTime &time)
{
    // Seeded with the seconds since midnight: requests of one second share their number.
    QRandomGenerator generator(quint32(QTime(0, 0).secsTo(time)));
    // Clearing the top bit keeps the number between 0 and 2147483647, so it is never negative as
    // an i32.
    return qint32(generator.generate() & 0x7FFFFFFF);
}

// [99][ekid][circleid i32][request number i32][1][type][info t8]
QByteArray Protocol_manageCircle::manageCircleRequest(const QVariant &map, qint32 requestNumber)
{
    const QVariantMap values = map.toMap();
    return ServiceRequest::start(ManageCircle, kClass, QStringLiteral("manageCircle"))
        .i32(ServiceRequest::int32Of(values.value(QStringLiteral("circleid"))))
        .i32(requestNumber)
        .u8(1)
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("type"))))
        .text8(ServiceRequest::textOf(values.value(QStringLiteral("info"))))
        .packet();
}

void Protocol_manageCircle::manageCircle(QVariant map)
{
    const qint32 number = requestNumberAt(QTime::currentTime());
    const QByteArray packet = manageCircleRequest(map, number);
    // A request that could not be built leaves the stored number alone, so the answer to an
    // earlier request is still accepted.
    if (packet.isEmpty())
        return;
    // Stored before sending, because parse runs on another thread and could otherwise see the
    // answer while the old number is still in place.
    m_requestNumber = number;
    ServiceRequest::send(packet);
}

// [99][4 not read][circleid i32][request number i32][result]; only the answer to the latest
// request goes on.
bool Protocol_manageCircle::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, ManageCircle);
    reply.skip(4);
    const qint32 circleId = reply.int32();
    const qint32 number = reply.int32();
    int result = 0;
    if (!reply.byte(result))
        return false;
    // An answer to an older request is well formed, so it counts as handled and is dropped without
    // a signal.
    if (number != m_requestNumber)
        return true;
    QVariantMap map;
    map.insert(QStringLiteral("circleid"), QString::number(circleId));
    map.insert(QStringLiteral("result"), result);
    emit manageResult(map);
    return true;
}

EKSDK_END_NAMESPACE

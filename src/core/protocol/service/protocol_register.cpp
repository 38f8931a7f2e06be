/*
 * Builds the registration request from a map, sends it, and turns the answer into registerResult.
 * The signal carries result, ekid and type but not the phone number, so a receiver that needs the
 * number must keep it itself.
 */
#include "protocol_register.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_register");
} // namespace

Protocol_Register::Protocol_Register(QObject *parent)
    : QObject(parent)
{
}

// [53][type][phone t8][authcode i32][password t8]
QByteArray Protocol_Register::registerRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    // The writer is used directly, because ServiceRequest::start would put the own account number
    // after the command byte, and this layout has the type there.
    EkWireWriter writer(kClass, QStringLiteral("registerUser"));
    writer.u8(Register)
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("type"))))
        .text8(ServiceRequest::textOf(values.value(QStringLiteral("phone"))))
        .i32(ServiceRequest::int32Of(values.value(QStringLiteral("authcode"))))
        .text8(ServiceRequest::textOf(values.value(QStringLiteral("password"))));
    return writer.packet();
}

void Protocol_Register::registerUser(QVariant map)
{
    ServiceRequest::send(registerRequest(map));
}

// [53][result][ekid i32][type]
bool Protocol_Register::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, Register);
    int result = 0;
    int kind = 0;
    if (!reply.byte(result))
        return false;
    // Read between the two bytes because that is its place on the wire.
    const qint32 ekid = reply.int32();
    if (!reply.byte(kind))
        return false;
    emit registerResult(QVariantMap {
        { QStringLiteral("result"), result }, { QStringLiteral("ekid"), ekid }, { QStringLiteral("type"), kind } });
    return true;
}

EKSDK_END_NAMESPACE

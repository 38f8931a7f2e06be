/*
 * Asks for a verification code and reports the service's answer. The request is put together from
 * the caller's map, the application version held in DataManager and the system's version number.
 * parse passes on the result and type without judging them, so a refusal also arrives through
 * recvAuthCode.
 */
#include "protocol_getauthcode.h"

#include "sdkdatamanager.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QSysInfo>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_getAuthCode");
const quint8 kPlatform = 54;

// The platform's version number in decimal digits (0 away from macOS).
QByteArray systemVersion()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QByteArray::number(int(QSysInfo::MacintoshVersion));
    QT_WARNING_POP
}

} // namespace

Protocol_getAuthCode::Protocol_getAuthCode(QObject *parent)
    : QObject(parent)
{
}

// [52][type][phone t8][54][version t8][system version, latin t8]
QByteArray Protocol_getAuthCode::authCodeRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    EkWireWriter writer(kClass, QStringLiteral("getAuthCode"));
    writer.u8(GetAuthCode)
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("type"))))
        .text8(ServiceRequest::textOf(values.value(QStringLiteral("phone"))))
        .u8(kPlatform)
        .text8(DataManager::getInstance()->appVersion.get().toUtf8())
        .text8(systemVersion());
    return writer.packet();
}

void Protocol_getAuthCode::getAuthCode(QVariant map)
{
    ServiceRequest::send(authCodeRequest(map));
}

// [52][result][type]
bool Protocol_getAuthCode::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, GetAuthCode);
    int result = 0;
    int kind = 0;
    // Both bytes must be present; a packet with only the result gives no signal.
    if (!reply.byte(result) || !reply.byte(kind))
        return false;
    emit recvAuthCode(QVariantMap { { QStringLiteral("result"), result }, { QStringLiteral("type"), kind } });
    return true;
}

EKSDK_END_NAMESPACE

/*
 * Gives the service commands a common request head, the conversion of map values to field types
 * and the way to the socket. A caller starts a writer, adds its fields and passes the finished
 * packet to send().
 */
#include "servicerequest.h"

#include "sdkcore.h"
#include "sdkdatamanager.h"

EKSDK_BEGIN_NAMESPACE

EkWireWriter ServiceRequest::start(Protocol::ProtocolDefine command, const QString &className, const QString &method)
{
    EkWireWriter writer(className, method);
    writer.u8(command).u32(ownEkid());
    return writer;
}

EkWireWriter ServiceRequest::fields(const QString &className, const QString &method)
{
    return EkWireWriter(className, method);
}

quint32 ServiceRequest::ownEkid()
{
    return DataManager::getInstance()->user.get().getEkid();
}

quint8 ServiceRequest::byteOf(const QVariant &value)
{
    // The mask wraps values outside a byte: 256 gives 0 and -1 gives 255.
    return quint8(int32Of(value) & 0xFF);
}

qint32 ServiceRequest::int32Of(const QVariant &value)
{
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    if (isNumber)
        return number;
    const uint unsignedNumber = value.toUInt(&isNumber);
    // The bits survive the cast, so 4294967295 becomes -1.
    return isNumber ? qint32(unsignedNumber) : 0;
}

QByteArray ServiceRequest::textOf(const QVariant &value)
{
    return value.toString().toUtf8();
}

QUuid ServiceRequest::uuidOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QUuid>())
        return value.value<QUuid>();
    return QUuid(value.toString());
}

bool ServiceRequest::send(const QByteArray &packet)
{
    if (packet.isEmpty())
        return false;
    Core::getInstance()->sendTcp(packet);
    // True means the packet was handed to sendTcp(), not that it was delivered.
    return true;
}

EKSDK_END_NAMESPACE

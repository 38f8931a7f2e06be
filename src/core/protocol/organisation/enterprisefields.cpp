/*
 * Turns values of a caller's map into request integers and UTF-8 bytes, and hands built packets to
 * Core.
 */
#include "enterprisefields.h"

#include "enterprisepacket.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

qint32 EnterpriseFields::number(const QVariantMap &map, const QString &key)
{
    // Going through text lets a number and its decimal text read alike; text that is no number
    // gives 0.
    return EnterprisePacket::orgIdOf(map.value(key).toString().trimmed());
}

quint8 EnterpriseFields::byte(const QVariantMap &map, const QString &key)
{
    // Wraps instead of clamping: 300 gives 44.
    return quint8(number(map, key) & 0xFF);
}

QByteArray EnterpriseFields::text(const QVariantMap &map, const QString &key)
{
    return map.value(key).toString().toUtf8();
}

bool EnterpriseFields::send(const QByteArray &packet)
{
    if (packet.isEmpty())
        return false;
    Core::getInstance()->sendTcp(packet);
    return true;
}

bool EnterpriseFields::sendAwaited(const QByteArray &packet)
{
    if (packet.isEmpty())
        return false;
    Core::getInstance()->sendTcpAwaited(packet);
    return true;
}

EKSDK_END_NAMESPACE

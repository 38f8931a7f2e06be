/*
 * Supplies the command handlers' shared first-byte check and their text and byte conversions.
 */
#include "protocol.h"

EKSDK_BEGIN_NAMESPACE

Protocol::~Protocol() = default;

bool Protocol::parse(QByteArray packet)
{
    // Both sides are quint8 because char may be signed: byte 143 would read as -113.
    return !packet.isEmpty() && quint8(packet.at(0)) == quint8(type());
}

QByteArray Protocol::encrypt(const QString &text) const
{
    return text.toUtf8();
}

QByteArray Protocol::encryptArray(const QByteArray &bytes) const
{
    return bytes;
}

QByteArray Protocol::decrypt(const QByteArray &bytes) const
{
    return bytes;
}

EKSDK_END_NAMESPACE

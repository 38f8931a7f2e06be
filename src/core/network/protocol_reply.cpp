/*
 * Turns a received receipt into a map and emits it with recvReply; nothing is sent or stored here.
 */
#include "protocol_reply.h"

#include "ekwirereader.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

Protocol_reply::Protocol_reply(QObject *parent)
    : QObject(parent)
{
}

// [15][toekid u32][type u8][subtype u8][msgid i32]
bool Protocol_reply::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    QVariantMap map;
    map.insert(QStringLiteral("toekid"), uint(reader.u32Padded()));
    uchar type = 0;
    uchar subtype = 0;
    // A missing byte drops the receipt without a signal.
    if (!reader.byte(type, Reply) || !reader.byte(subtype, Reply))
        return false;
    map.insert(QStringLiteral("type"), int(type));
    map.insert(QStringLiteral("subtype"), int(subtype));
    // Unlike the two bytes before it, a msgid cut short is padded and still reported.
    map.insert(QStringLiteral("msgid"), int(reader.i32Padded()));
    emit recvReply(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

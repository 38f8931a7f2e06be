/*
 * Builds a command 16 receipt carrying the user's own number and sends it over UDP, and turns a
 * received one into a map passed on by signal.
 */
#include "protocol_ccreply.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

Protocol_ccReply::Protocol_ccReply(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_ccReply::ccReplyRequest(quint32 peer, quint8 type, int msgid)
{
    return EkWireWriter()
        .u8(CcReply)
        .u32(DataManager::getInstance()->user.get().getEkid())
        .u32(peer)
        .u8(type)
        .i32(msgid)
        .packet();
}

void Protocol_ccReply::sendCCReply(quint32 peer, quint8 type, int msgid)
{
    Core::getInstance()->sendUdp(ccReplyRequest(peer, type, msgid));
}

// [16][toekid u32][ekid u32][type u8][msgid i32]
bool Protocol_ccReply::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    QVariantMap map;
    map.insert(QStringLiteral("toekid"), uint(reader.u32Padded()));
    map.insert(QStringLiteral("ekid"), uint(reader.u32Padded()));
    uchar type = 0;
    // The type is the one field after the command byte that must be present. A packet of 9 bytes
    // ends before it and is dropped without a signal; one of 10 bytes is reported with msgid 0.
    if (!reader.byte(type, CcReply))
        return false;
    map.insert(QStringLiteral("type"), int(type));
    map.insert(QStringLiteral("msgid"), int(reader.i32Padded()));
    emit recvCCReply(QVariant(map));
    return true;
}

EKSDK_END_NAMESPACE

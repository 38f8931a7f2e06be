/*
 * Sends push notices as UDP datagrams and turns received ones into the recvPush signal. The two
 * directions have different layouts under the same command byte, so parse() cannot read what
 * pushRequest() builds.
 */
#include "protocol_push.h"

#include "ekwirereader.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

EKSDK_BEGIN_NAMESPACE

Protocol_push::Protocol_push(QObject *parent)
    : QObject(parent)
{
}

// [19][own ekid u32][peer u32][type u8][organisation id text to the end, no length]
QByteArray Protocol_push::pushRequest(quint32 peer, quint8 type)
{
    DataManager *data = DataManager::getInstance();
    // The organisation id must stay last, as no length marks its end: the fixed fields take 10
    // bytes, and an id of "123" makes 13.
    return EkWireWriter()
        .u8(Push)
        .u32(data->user.get().getEkid())
        .u32(peer)
        .u8(type)
        .bytes(data->orgIdText.get().toUtf8())
        .packet();
}

void Protocol_push::sendPush(quint32 peer, quint8 type)
{
    Core::getInstance()->sendUdp(pushRequest(peer, type));
}

// [19][ekid u32][type u8][push type u8]
bool Protocol_push::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    EkWireReader reader(packet, 1);
    const quint32 ekid = reader.u32Padded();
    uchar type = 0;
    uchar pushType = 0;
    // Both bytes must be present, so the shortest packet that raises the signal has 7 bytes.
    if (!reader.byte(type, Push) || !reader.byte(pushType, Push))
        return false;
    emit recvPush(ekid, type, pushType);
    return true;
}

EKSDK_END_NAMESPACE

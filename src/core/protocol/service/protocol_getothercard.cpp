/*
 * Requests the card of another account and delivers it either as text with a decoded map or as
 * plain bytes. parse picks the form by the type byte in the reply, not by what was asked, as no
 * request is remembered.
 */
#include "protocol_getothercard.h"

#include "protocol_getcard.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_getOtherCard");
const int kCardFields = 6;
} // namespace

Protocol_getOtherCard::Protocol_getOtherCard(QObject *parent)
    : QObject(parent)
{
}

// [100][own account u32][owner u32][type]
QByteArray Protocol_getOtherCard::otherCardRequest(uint ekid, int type)
{
    return ServiceRequest::start(GetOtherCard, kClass, QStringLiteral("getOtherCard"))
        .u32(ekid)
        .u8(quint8(type & 0xFF))
        .packet();
}

void Protocol_getOtherCard::getOtherCard(uint ekid, int type)
{
    ServiceRequest::send(otherCardRequest(ekid, type));
}

// [100][4 not read][owner u32][type][result][N i32][N bytes]
bool Protocol_getOtherCard::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, GetOtherCard);
    reply.skip(4);
    // The cast restores large account numbers: 3000000000 is read as -1294967296 and becomes
    // 3000000000 again.
    const uint owner = uint(reply.int32());
    int kind = 0;
    int result = 0;
    if (!reply.byte(kind) || !reply.byte(result))
        return false;
    // A refusal counts as a handled packet, but no signal tells the requester about it.
    if (result != 0)
        return true;
    QByteArray content;
    if (!reply.block32(content))
        return false;
    // For a type other than 0 or 1 nothing is emitted, though parse still returns true.
    if (kind == 1) {
        emit recvOtherCard(owner, 0, 1, QString(), content);
    } else if (kind == 0) {
        const QString text = ServiceReply::textOf(content);
        emit recvOtherCard(owner, 0, 0, text, Protocol_getCard::cardMap(text, kCardFields));
    }
    return true;
}

EKSDK_END_NAMESPACE

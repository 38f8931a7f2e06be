/*
 * Leaves packing and unpacking to Protocol_E_roamMessage and adds the sub-command, the "roomid"
 * key and a signal of its own.
 */
#include "protocol_e_circleroammsg.h"

#include "protocol_e_roammessage.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const quint8 kSubCommand = 30;
} // namespace

Protocol_E_circleRoamMsg::Protocol_E_circleRoamMsg(QObject *parent)
    : QObject(parent)
{
}

void Protocol_E_circleRoamMsg::getCircleRoamMsg(QVariantMap map)
{
    const QByteArray packet = Protocol_E_roamMessage::historyRequest(
        kSubCommand, map, QStringLiteral("roomid"), QStringLiteral("getCircelRoamMessage"));
    // When no packet could be built, nothing is sent and no signal tells the caller.
    if (!packet.isEmpty())
        Core::getInstance()->sendTcp(packet);
}

bool Protocol_E_circleRoamMsg::parse(QByteArray packet)
{
    emit recvCircleRoamMsg(Protocol_E_roamMessage::historyAnswer(packet));
    return true;
}

EKSDK_END_NAMESPACE

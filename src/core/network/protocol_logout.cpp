/*
 * Sends a five-byte log-out packet, command byte and own number, and changes the log-in state
 * without waiting for a reply.
 */
#include "protocol_logout.h"

#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

EKSDK_BEGIN_NAMESPACE

Protocol_logout::Protocol_logout(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_logout::logoutRequest()
{
    return EkWireWriter().u8(Logout).u32(DataManager::getInstance()->user.get().getEkid()).packet();
}

void Protocol_logout::logout()
{
    Core::getInstance()->sendTcp(logoutRequest());
    DataManager::getInstance()->loginState = 2;
}

// A reply is accepted on its command byte alone and changes no state.
bool Protocol_logout::parse(QByteArray packet)
{
    return Protocol::parse(packet);
}

EKSDK_END_NAMESPACE

/*
 * Relays code and registration requests to their two handlers in the core and hands the answers to
 * the facade's signals. Answers pass through slots of the private half, which then emits the
 * facade's signals, so the private half has to live as long as answers are to be delivered.
 */
#include "ekregister.h"

#include "ekregister_p.h"
#include "protocol_getauthcode.h"
#include "protocol_register.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

Protocol_getAuthCode *authCodeHandler()
{
    return Core::getInstance()->protocol<Protocol_getAuthCode>(Protocol::GetAuthCode);
}

Protocol_Register *registerHandler()
{
    return Core::getInstance()->protocol<Protocol_Register>(Protocol::Register);
}

} // namespace

EkRegisterPrivate::EkRegisterPrivate(EkRegister *q)
    : q(q)
{
    if (auto *authCode = authCodeHandler())
        m_connections << connect(authCode, &Protocol_getAuthCode::recvAuthCode, this,
                                 &EkRegisterPrivate::slot_onRecvAuthCode);
    // Each handler is connected on its own, so a missing one leaves the other's answers working.
    if (auto *registration = registerHandler())
        m_connections << connect(registration, &Protocol_Register::registerResult, this,
                                 &EkRegisterPrivate::slot_onReisterResult);
}

EkRegisterPrivate::~EkRegisterPrivate()
{
    // Ends the relay while q is still usable, since the slots emit through it; qAsConst keeps the
    // loop from detaching the list.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
}

void EkRegisterPrivate::getAuthCode(QVariant map)
{
    if (auto *handler = authCodeHandler())
        handler->getAuthCode(map);
}

void EkRegisterPrivate::registerUser(QVariant map)
{
    if (auto *handler = registerHandler())
        handler->registerUser(map);
}

void EkRegisterPrivate::slot_onRecvAuthCode(QVariant variant)
{
    emit q->recvAuthCode(variant);
}

void EkRegisterPrivate::slot_onReisterResult(QVariant variant)
{
    emit q->registerResult(variant);
}

EkRegister::EkRegister()
    : d(new EkRegisterPrivate(this))
{
}

EkRegister::~EkRegister()
{
    delete d;
}

void EkRegister::getAuthCode(QVariant map)
{
    d->getAuthCode(map);
}

void EkRegister::registerUser(QVariant map)
{
    d->registerUser(map);
}

EKSDK_END_NAMESPACE

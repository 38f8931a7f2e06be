#include "registercontroller.h"

#include "ekregister.h"

using EKSDK_NAMESPACE::EkRegister;

RegisterController::RegisterController(QObject *parent)
    : QObject(parent)
    , m_register(EkRegister::getInstance())
{
    connect(m_register, &EkRegister::recvAuthCode, this, &RegisterController::recvAuthCode);
    connect(m_register, &EkRegister::registerResult, this, &RegisterController::registerResult);
}

RegisterController::~RegisterController() = default;

void RegisterController::getAuthCode(QVariant variant)
{
    m_register->getAuthCode(variant);
}

void RegisterController::registerUser(QVariant variant)
{
    m_register->registerUser(variant);
}

#include "registercontroller.h"

#include "ekregister.h"

using EKSDK_NAMESPACE::EkRegister;

namespace {
const QString kAuthCode = QStringLiteral("authcode");
const QString kRegistration = QStringLiteral("register");
} // namespace

RegisterController::RegisterController(QObject *parent)
    : QObject(parent)
    , m_register(EkRegister::getInstance())
{
    connect(m_register, &EkRegister::recvAuthCode, this,
        [this](const QVariant &answer) { tell(kAuthCode, answer, &RegisterController::recvAuthCode); });
    connect(m_register, &EkRegister::registerResult, this,
        [this](const QVariant &answer) { tell(kRegistration, answer, &RegisterController::registerResult); });
    m_requests.clearOnLinkLoss(this);
}

RegisterController::~RegisterController() = default;

int RegisterController::getAuthCode(QVariant variant)
{
    const int request = ask(kAuthCode, variant);
    m_register->getAuthCode(variant);
    return request;
}

int RegisterController::registerUser(QVariant variant)
{
    const int request = ask(kRegistration, variant);
    m_register->registerUser(variant);
    return request;
}

int RegisterController::ask(const QString &kind, const QVariant &variant)
{
    return m_requests.ask(kind, variant.toMap().value(QStringLiteral("phone")).toString());
}

void RegisterController::tell(
    const QString &kind, const QVariant &answer, void (RegisterController::*signal)(QVariant))
{
    QVariantMap map = answer.toMap();
    const PendingAnswers::Asked asked = m_requests.takeFor(map, kind);
    if (asked)
        map.insert(QStringLiteral("phone"), asked.kept);
    emit(this->*signal)(map);
}

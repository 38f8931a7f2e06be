/*
 * Hands registration requests to the library and its answers back to QML, pairing the two through
 * one queue for each kind of request. A request's phone enters its queue before the library is
 * called. Answers come in through tell, which takes the request they belong to, adds its phone and
 * emits the matching signal.
 */
#include "registercontroller.h"

#include "ekregister.h"

using EKSDK_NAMESPACE::EkRegister;

namespace {
QString phoneOf(const QVariant &request)
{
    return request.toMap().value(QStringLiteral("phone")).toString();
}
} // namespace

RegisterController::RegisterController(QObject *parent)
    : QObject(parent)
    , m_register(EkRegister::getInstance())
{
    connect(m_register, &EkRegister::recvAuthCode, this,
        [this](const QVariant &answer) { tell(m_codes, answer, &RegisterController::recvAuthCode); });
    connect(m_register, &EkRegister::registerResult, this,
        [this](const QVariant &answer) { tell(m_proofs, answer, &RegisterController::registerResult); });
    m_codes.clearOnLinkLoss(this);
    m_proofs.clearOnLinkLoss(this);
}

RegisterController::~RegisterController() = default;

int RegisterController::getAuthCode(QVariant variant)
{
    // Queued first, so that an answer arriving during the library call already finds its request.
    const int request = m_codes.ask(phoneOf(variant));
    m_register->getAuthCode(variant);
    return request;
}

int RegisterController::registerUser(QVariant variant)
{
    const int request = m_proofs.ask(phoneOf(variant));
    m_register->registerUser(variant);
    return request;
}

void RegisterController::tell(
    OrderedRequests &requests, const QVariant &answer, void (RegisterController::*signal)(QVariant))
{
    QVariantMap map = answer.toMap();
    const PendingAnswers::Asked asked = requests.takeFor(map);
    // An answer that matches no request is still passed on, only without the phone.
    if (asked)
        map.insert(QStringLiteral("phone"), asked.kept);
    emit(this->*signal)(map);
}

#pragma once

#include "eksingleton.h"
#include "orderedrequests.h"

#include <QObject>
#include <QVariant>

namespace EKSDK_NAMESPACE {
class EkRegister;
}

// The two proving steps of an organisation registration (text-message code, code check) between
// the QML registration window and the library; the organisation itself is created through
// OrgArchController::regEnterprise.
class RegisterController : public QObject, public EkSingleton<RegisterController>
{
    Q_OBJECT
    friend class EkSingleton<RegisterController>;

public:
    ~RegisterController() override;

    // {"type": 1, "phone"}; the request's number, which its answer carries as "requestid".
    Q_INVOKABLE int getAuthCode(QVariant variant);
    // {"type": 1, "phone", "authcode", "password"}; the request's number, as getAuthCode's.
    Q_INVOKABLE int registerUser(QVariant variant);

signals:
    // The service's answers name neither the phone nor the request: each is the oldest one asked
    // of its kind, and carries its number ("requestid") and the phone it asked for ("phone").
    void recvAuthCode(QVariant variant);
    void registerResult(QVariant variant);

private:
    explicit RegisterController(QObject *parent = nullptr);

    void tell(OrderedRequests &requests, const QVariant &answer, void (RegisterController::*signal)(QVariant));

    EKSDK_NAMESPACE::EkRegister *m_register;
    // The codes and the proofs asked, each keeping the phone it asks for.
    OrderedRequests m_codes { 20000 };
    OrderedRequests m_proofs { 20000 };
};

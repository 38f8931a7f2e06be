#pragma once

#include "eksingleton.h"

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

    // {"type": 1, "phone"}
    Q_INVOKABLE void getAuthCode(QVariant variant);
    // {"type": 1, "phone", "authcode", "password"}
    Q_INVOKABLE void registerUser(QVariant variant);

signals:
    void recvAuthCode(QVariant variant);
    void registerResult(QVariant variant);

private:
    explicit RegisterController(QObject *parent = nullptr);

    EKSDK_NAMESPACE::EkRegister *m_register;
};

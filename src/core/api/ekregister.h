#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkRegisterPrivate;

// Registration of a new account by phone number and verification code (commands 52 and 53);
// works before any log-in. Answers arrive as signals on the main thread, each with the service's
// reply map.
class EKSDK_EXPORT EkRegister : public QObject, public EkObject, public EkSingleton<EkRegister>
{
    Q_OBJECT
    friend class EkSingleton<EkRegister>;

public:
    ~EkRegister() override;

    // "type" (1 registration, 2 password reset) and "phone"; answer recvAuthCode.
    Q_INVOKABLE void getAuthCode(QVariant map);
    // "type", "phone", "authcode" (the code as a number) and "password"; answer registerResult.
    Q_INVOKABLE void registerUser(QVariant map);

signals:
    void recvAuthCode(QVariant variant);
    void registerResult(QVariant variant);

private:
    EkRegister();

    EkRegisterPrivate *d;
};

EKSDK_END_NAMESPACE

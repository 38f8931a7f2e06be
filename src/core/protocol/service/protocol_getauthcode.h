#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 52: asks the service to send a verification code to a phone number; works before any
// log-in (the request carries no account number).
class EKSDK_PRIVATE_EXPORT Protocol_getAuthCode : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getAuthCode(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetAuthCode; }
    bool parse(QByteArray packet) override;

    // "type" (1 registration, 2 password reset) and "phone".
    void getAuthCode(QVariant map);
    static QByteArray authCodeRequest(const QVariant &map);

signals:
    // "result" (0 the code was sent) and "type".
    void recvAuthCode(QVariant map);
};

EKSDK_END_NAMESPACE

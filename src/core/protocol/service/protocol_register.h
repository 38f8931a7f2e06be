#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 53: hands the service a phone number, the verification code it sent and a password;
// works before any log-in (the request carries no account number).
class EKSDK_PRIVATE_EXPORT Protocol_Register : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_Register(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Register; }
    bool parse(QByteArray packet) override;

    // "type", "phone", "authcode" (the code as a number) and "password".
    void registerUser(QVariant map);
    static QByteArray registerRequest(const QVariant &map);

signals:
    // "result" (0 the code is right), "ekid" and "type".
    void registerResult(QVariant map);
};

EKSDK_END_NAMESPACE

#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 9: sets an employee's password.
class EKSDK_PRIVATE_EXPORT Protocol_E_changePassword : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_changePassword(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when a one-byte field is missing.
    bool parse(QByteArray packet) override;

    // "orgid", "userid", "edittype", "oldpassword", "password". False (nothing sent, one log line
    // without the texts) when a text does not fit its length byte.
    bool changePassword(QVariant variant);

    // [87][ekid][9][L][orgid][userid t8][edittype][oldpassword t8][password t8]
    static QByteArray changePasswordRequest(const QVariantMap &map);

signals:
    // "orgid", "userid", "edittype", "result".
    void changePasswordResult(QVariant variant);
};

EKSDK_END_NAMESPACE

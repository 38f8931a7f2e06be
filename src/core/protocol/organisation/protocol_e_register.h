#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 1: registers an organisation ("edittype" 0) or changes the details of
// one ("edittype" 1).
class EKSDK_PRIVATE_EXPORT Protocol_E_register : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_E_register(QObject *parent = nullptr);

    Protocol::ProtocolDefine type() const { return Protocol::Enterprise; }
    // False when the result byte is missing.
    bool parse(QByteArray packet);

    // False (nothing sent, one log line) when a text does not fit its length byte.
    bool registerEnterprise(QVariant variant);

    // [87][0][1][L][edittype][orgid][name t8][shortname t8][servertype][ip t8][port]
    // [adminpassword t8][defaultpassword t8][createname t8][createtel t8][createphone t8]
    // [json t32 of "extra"]; null when refused.
    static QByteArray registerRequest(const QVariantMap &map);

signals:
    // "result" and, on 0, "orgid" and "version".
    void regResult(QVariant map);
};

EKSDK_END_NAMESPACE

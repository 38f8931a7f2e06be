#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 8: the organisations a phone number belongs to.
class EKSDK_PRIVATE_EXPORT Protocol_E_getEnterprise : public QObject
{
    Q_OBJECT
public:
    explicit Protocol_E_getEnterprise(QObject *parent = nullptr);

    Protocol::ProtocolDefine type() const { return Protocol::Enterprise; }
    // False (nothing emitted) when a one-byte field is missing or a length is negative.
    bool parse(QByteArray packet);

    // "content" (the phone number) and, optionally, "ekid": when that is not empty the own
    // account number goes in the header, else 0; its value is never sent.
    bool getEnterprise(QVariant variant);

    // [87][own ekid or 0][8][L][json t32 {"tel"}]
    static QByteArray enterpriseRequest(const QVariantMap &map);

signals:
    // "result" and "orginfo": entries "orgid", "version" (decimal texts), "shortname", "extra".
    void recvEnList(QVariant map);
};

EKSDK_END_NAMESPACE

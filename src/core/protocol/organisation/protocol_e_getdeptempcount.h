#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 40: how the directory is to be downloaded ("gettype" 0 over the
// organisation command, else over the organisation HTTP service).
class EKSDK_PRIVATE_EXPORT Protocol_E_getDeptEmpCount : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_getDeptEmpCount(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when the result byte is missing.
    bool parse(QByteArray packet) override;

    // "orgid", "extra".
    bool getDeptEmpCount(QVariant variant);

    // [87][ekid][40][L][orgid][extra t32]
    static QByteArray deptEmpCountRequest(const QVariantMap &map);

signals:
    // "result" and, on 0, "orgid" and (with a JSON text) "getguid" and "gettype".
    void recvDeptEmpCount(QVariant variant);
};

EKSDK_END_NAMESPACE

#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 14: the departments and employees changed since a date. The answer
// comes in complete batches: sub-command 14 of departments, 15 of employees.
class EKSDK_PRIVATE_EXPORT Protocol_E_getDeptEmp : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_getDeptEmp(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when a one-byte field is missing or a length is negative.
    bool parse(QByteArray packet) override;

    // "usernotype", "userid", "deptno", "lastdate", "extra"; the session's password and
    // organisation go with them.
    bool getDeptEmp(QVariant variant);

    // [87][ekid][14][L][usernotype][userid t8][password t8][orgid][deptno t8][lastdate f64]
    // [extra t32]
    static QByteArray deptEmpRequest(const QVariantMap &map);

signals:
    // "result" and, on 0, "orgid", "version", "lastdate", "extra", "count" and "deptlist" /
    // "emplist" (change form).
    void recvDept(QVariant variant);
    void recvEmp(QVariant variant);
};

EKSDK_END_NAMESPACE

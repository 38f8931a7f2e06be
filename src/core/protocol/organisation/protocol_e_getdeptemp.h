#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 14: the departments and employees changed since a date. The answer
// comes in complete batches: sub-command 14 of departments, 15 of employees. A batch is read on
// this object's thread, where its records go: read on the socket's thread, which is new with each
// connection, the thousands of records of a download grew that thread's memory afresh while the
// merges gave them back elsewhere.
class EKSDK_PRIVATE_EXPORT Protocol_E_getDeptEmp : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_getDeptEmp(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when a one-byte field is missing or a length is negative; a packet that came on
    // another thread is read later on this one (true).
    bool parse(QByteArray packet) override;

    // "usernotype", "userid", "deptno", "lastdate", "extra"; the session's password and
    // organisation go with them.
    bool getDeptEmp(QVariant variant);

    // [87][ekid][14][L][usernotype][userid t8][password t8][orgid][deptno t8][lastdate f64]
    // [extra t32]
    static QByteArray deptEmpRequest(const QVariantMap &map);

private:
    bool readBatch(const QByteArray &packet);

signals:
    // "result" and, on 0, "orgid", "version", "lastdate", "extra", "count" and "deptlist" /
    // "emplist" (change form; the employees as EkEmployeeRecords, which read as the list of maps).
    void recvDept(QVariant variant);
    void recvEmp(QVariant variant);
};

EKSDK_END_NAMESPACE

#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 5: adds ("edittype" 0), changes (1) or deletes (2) an employee. A new
// employee (an add without an account number) needs a password: one without is refused before
// anything is sent.
class EKSDK_PRIVATE_EXPORT Protocol_E_editEmp : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_editEmp(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when the result byte is missing.
    bool parse(QByteArray packet) override;

    // The employee's fields ("ekid", "edittype", "orgid", "deptno", "userid", "name", "phone",
    // "tel", "password", "post", "usertype", "address", "company", "email", "extra"). False when
    // nothing was sent: a text too long for its length byte (one log line), or a new employee
    // without a password (one log line, and editEmpResult {"result": 1} follows as an answer
    // would).
    bool editEmp(QVariant variant);

    // [87][map's ekid][5][L][edittype][orgid][deptno t8][userid t8][name t8][phone t8][tel t8]
    // [password t8][post t8][usertype][json t32 {"address", "company", "email", "order"}];
    // null when refused.
    static QByteArray editEmpRequest(const QVariantMap &map);

signals:
    // "result" and, on 0, "orgid" and "version".
    void editEmpResult(QVariant variant);
};

EKSDK_END_NAMESPACE

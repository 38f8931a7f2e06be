#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 4: adds ("edittype" 0), changes (1) or deletes (2) a department.
class EKSDK_PRIVATE_EXPORT Protocol_E_editDept : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_editDept(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when the result byte is missing.
    bool parse(QByteArray packet) override;

    // "edittype", "orgid", "parentno", "deptno", "name", "extra". False (nothing sent, one log
    // line) when a text does not fit its length byte.
    bool editDept(QVariant variant);

    // [87][ekid][4][L][edittype][orgid][parentno t8][deptno t8][name t8][extra t32]
    static QByteArray editDeptRequest(const QVariantMap &map);

    // The answer of sub-commands 4 and 5: "result" and, on 0, "orgid" and "version"; false when
    // the result byte is missing.
    static bool editAnswer(const QByteArray &packet, QVariantMap &map);

signals:
    void editDeptResult(QVariant variant);
};

EKSDK_END_NAMESPACE

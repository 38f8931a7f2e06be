#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 22: stores an employee's picture (type 0, the picture's bytes) or the
// name of a system picture (type 2).
class EKSDK_PRIVATE_EXPORT Protocol_E_editEmpPic : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_editEmpPic(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when the type or result byte is missing.
    bool parse(QByteArray packet) override;

    // "getekid", "type", "packid", "name".
    bool editEmpPic(QVariant variant);

    // [87][ekid][22][L][orgid][getekid][type][packid][data t32: bytes for 0, UTF-8 name for 2]
    static QByteArray editEmpPicRequest(const QVariantMap &map);

signals:
    // "ekid", "orgid", "getekid", "type", "packid", "result" and, on 0, "version".
    void editEmpPicResult(QVariant variant);
};

EKSDK_END_NAMESPACE

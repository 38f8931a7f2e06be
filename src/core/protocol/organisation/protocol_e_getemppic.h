#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 23: the picture record of one employee.
class EKSDK_PRIVATE_EXPORT Protocol_E_getEmpPic : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_getEmpPic(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when the type byte is missing.
    bool parse(QByteArray packet) override;

    // "getekid", "type", "packid", "ex".
    bool getEmpPic(QVariant variant);

    // [87][ekid][23][L][orgid][getekid][type][packid][ex t32]
    static QByteArray empPicRequest(const QVariantMap &map);

signals:
    // "ekid", "orgid", "getekid", "type", "packid", "version", "name" (the picture's bytes or the
    // system picture's name, as bytes).
    void recvEmpPic(QVariant variant);
};

EKSDK_END_NAMESPACE

#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 24: the employees whose pictures changed since a date.
class EKSDK_PRIVATE_EXPORT Protocol_E_getEmpPicList : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_getEmpPicList(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // False when the list type is missing or the count is negative or promises more account
    // numbers than the packet holds.
    bool parse(QByteArray packet) override;

    // "type", "lastdate" (sent only with type 1).
    bool getEmpPicList(QVariant variant);

    // [87][ekid][24][L][orgid][type][json t16 {"lastdate"} only for type 1]
    static QByteArray empPicListRequest(const QVariantMap &map);

signals:
    // "ekid", "orgid", "ekidlist" and, for list type 1, "lastdate" (the text the service sent).
    void recvEmpPicList(QVariant variant);
};

EKSDK_END_NAMESPACE

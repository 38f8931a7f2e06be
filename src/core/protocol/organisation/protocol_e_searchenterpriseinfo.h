#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 27: the organisation's employees that match a search text.
class EKSDK_PRIVATE_EXPORT Protocol_E_searchEnterpriseInfo : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_searchEnterpriseInfo(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    // Emits for every packet.
    bool parse(QByteArray packet) override;

    // "search". False (nothing sent, one log line without the text) when its JSON form does not
    // fit the 16-bit length.
    bool searchEnterpriseInfo(QVariant variant);

    // [87][ekid][27][L][orgid][json t16 {"search"}, the member left out when empty]
    static QByteArray searchRequest(const QVariantMap &map);

signals:
    // "ekid", "orgid", "type" "search" and, with a JSON text, "count", "emplist" and "result" 100.
    void recvEnterpriseInfo(QVariant variant);
};

EKSDK_END_NAMESPACE

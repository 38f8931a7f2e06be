#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 17: the service's receipt for a message this client sent; received
// only.
class EKSDK_PRIVATE_EXPORT Protocol_E_reply : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_reply(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    bool parse(QByteArray packet) override;

signals:
    // "ekid", "toekid", "type", "subtype", "senddate", "msgid" (QUuid).
    void recvReply(QVariant map);
};

EKSDK_END_NAMESPACE

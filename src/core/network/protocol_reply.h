#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 15: the server's receipt for a message; received only.
class EKSDK_PRIVATE_EXPORT Protocol_reply : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_reply(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Reply; }
    bool parse(QByteArray packet) override;

signals:
    // "toekid", "type", "subtype", "msgid".
    void recvReply(QVariant variant);
};

EKSDK_END_NAMESPACE

#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 16: a receipt sent to the peer over UDP, and the parsing of one received.
class EKSDK_PRIVATE_EXPORT Protocol_ccReply : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_ccReply(QObject *parent = nullptr);

    ProtocolDefine type() const override { return CcReply; }
    bool parse(QByteArray packet) override;

    Q_INVOKABLE void sendCCReply(quint32 peer, quint8 type, int msgid);
    static QByteArray ccReplyRequest(quint32 peer, quint8 type, int msgid);

signals:
    // "toekid", "ekid", "type", "msgid".
    void recvCCReply(QVariant variant);
};

EKSDK_END_NAMESPACE

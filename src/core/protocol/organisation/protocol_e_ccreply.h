#pragma once

#include "protocol.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 18: a receipt from the recipient of a message to its sender (arrived,
// read), sent and received.
class EKSDK_PRIVATE_EXPORT Protocol_E_ccReply : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_ccReply(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    bool parse(QByteArray packet) override;

    // Queues the receipt; false (nothing sent, one log line) when text does not fit its length
    // byte in Latin-1.
    bool sendCCReply(quint32 toEkid, quint8 type, QUuid uuid, QString text);

    // [87][ekid][18][L][orgid][toekid][type][uuid][text t8 Latin-1]
    static QByteArray ccReplyRequest(quint32 toEkid, quint8 type, const QUuid &uuid, const QString &text);

signals:
    // "toekid", "orgid", "ekid", "type", "msgid" (QUuid), "uuid" (QUuid).
    void recvCCReply(QVariant map);
};

EKSDK_END_NAMESPACE

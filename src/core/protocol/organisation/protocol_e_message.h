#pragma once

#include "protocol.h"

#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Organisation sub-command 20: a one-to-one chat message, sent and received.
class EKSDK_PRIVATE_EXPORT Protocol_E_message : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_E_message(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Enterprise; }
    bool parse(QByteArray packet) override;

    // Queues the message; false (nothing sent, one log line) when the request cannot be built.
    bool sendMsg(
        quint32 toEkid, QUuid uuid, QString msg, quint8 type, QStringList extra, QStringList uuidList, int sign);

    // [87][ekid][20][L][orgid][toekid][uuid][msg t32][type][extra block t32][json t16]
    static QByteArray messageRequest(quint32 toEkid, const QUuid &uuid, const QString &msg, quint8 type,
        const QStringList &extra, const QStringList &uuidList, int sign);
    // The items of a received extra block.
    static QStringList splitExtraBlock(const QByteArray &block, qint32 declaredLength);

signals:
    // "ekid", "toekid", "msgid" (QUuid), "msg", "type", "senddate", "extra", "uuid", "sign".
    void recvMsg(QVariant map);
};

EKSDK_END_NAMESPACE

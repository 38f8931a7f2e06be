#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 83: card messages between two users. Kinds: 0 a card as a chat message, 1 exchange
// request, 2 exchange answer, 3 a card on its own.
class EKSDK_PRIVATE_EXPORT Protocol_cardMsg : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_cardMsg(QObject *parent = nullptr);

    ProtocolDefine type() const override { return CardMsg; }
    bool parse(QByteArray packet) override;

    // Kinds 0 and 3: caption and content as texts; kind 1: caption a text list joined by ":";
    // kind 2: caption the answer code (its low eight bits). A caption or exchange text longer than
    // its one-byte length refuses the request: nothing is sent, one log line.
    Q_INVOKABLE void sendCardMsg(int type, int msgId, quint32 toEkid, QVariant caption, QVariant content);
    // Null when refused.
    static QByteArray cardMsgRequest(int type, int msgId, quint32 toEkid, const QVariant &caption,
                                     const QVariant &content);

signals:
    // Kinds 0 and 3: caption and content texts; kind 1: a map "name", "sex", "address", "company";
    // kind 2: the answer code as an int.
    void result(int iType, int iMsgId, quint32 iEkid, QVariant varCaption, QVariant varContent = QVariant());
};

EKSDK_END_NAMESPACE

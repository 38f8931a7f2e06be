#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 85: one chat message addressed to a list of users in one request; the service delivers
// it to each of them as a packet of its own. A request without a valid "guid" gets a new one, so
// that every message carries a real identity for receipts and de-duplication.
class EKSDK_PRIVATE_EXPORT Protocol_groupMsg : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_groupMsg(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GroupMsg; }
    bool parse(QByteArray packet) override;

    // "ekidlist" (account numbers as texts), "msgid", "msg", "msgtype", "extra" (a text list) and
    // "guid" (a UUID or its text).
    void sendMsg(QVariant variant);
    static QByteArray groupRequest(const QVariant &variant);

    // The extra texts of a delivered message of that kind, read from its block.
    static QStringList extraOf(const QByteArray &block, int kind);

signals:
    // "ekid", "toekid", "msgid", "msg", "type", "senddate", "extra" and "msgguid" (16 bytes).
    void recvMsg(QVariant variant);
};

EKSDK_END_NAMESPACE

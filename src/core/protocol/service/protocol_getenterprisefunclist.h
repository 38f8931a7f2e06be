#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class ServiceReply;

// Command 133: the organisation's application catalogue, whole or changed since a time.
class EKSDK_PRIVATE_EXPORT Protocol_getEnterpriseFuncList : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_getEnterpriseFuncList(QObject *parent = nullptr);

    ProtocolDefine type() const override { return GetEnterpriseFuncList; }
    bool parse(QByteArray packet) override;

    // "type", "id", "usernotype", "userno" and "datetime" (0 for the whole catalogue).
    void getEnterpriseFuncList(QVariant map);
    static QByteArray funcListRequest(const QVariant &map);

signals:
    // The head ("orgid", "ekid", "type", "result") and, on success, "funclist".
    void recvEnterpriseFuncList(QVariant map);

private:
    static bool readRecord(ServiceReply &reply, QVariantMap &record);
};

EKSDK_END_NAMESPACE

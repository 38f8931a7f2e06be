#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class ServiceReply;

// Command 89, organisation notifications: sending one to a list of colleagues, the service's
// push of one to each of them, signing a received one, asking who has signed, and fetching the
// ones newer than a time. Every packet has the sub-command at offset 5.
class EKSDK_PRIVATE_EXPORT Protocol_notification : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_notification(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Notification; }
    bool parse(QByteArray packet) override;

    // "orgid", "userlist" (phones joined by ","), "msgtype", "msgid", "msg", "extra".
    void sendMsg(QVariant variant);
    // "orgid", "msgtype", "msgid", "extra".
    void signNotification(QVariant variant);
    // "orgid", "msgtype", "msgid", "userlist".
    void signDetails(QVariant variant);
    // "orgid", "lasttime".
    void getNotifications(QVariant variant);

    static QByteArray sendRequest(const QVariant &variant);
    static QByteArray signRequest(const QVariant &variant);
    static QByteArray detailsRequest(const QVariant &variant);
    static QByteArray listRequest(const QVariant &variant);

signals:
    void sendMsgResult(QVariant variant);
    void recvMsg(QVariant variant);
    void signResult(QVariant variant);
    void recvDetails(QVariant variant);
    void recvNotifications(QVariant variant);

private:
    // Each reads on from the sub-command byte.
    bool parsePushed(ServiceReply &reply);
    bool parseOutcome(ServiceReply &reply, int subCommand);
    bool parseDetails(ServiceReply &reply);
    bool parseList(ServiceReply &reply);
};

EKSDK_END_NAMESPACE

#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkNotificationPrivate;

// Organisation notifications, their signing and who has signed them (command 89). Answers arrive
// as signals on the main thread, each with the service's reply map.
class EKSDK_EXPORT EkNotification : public QObject, public EkObject, public EkSingleton<EkNotification>
{
    Q_OBJECT
    friend class EkSingleton<EkNotification>;

public:
    ~EkNotification() override;

    // "orgid", "userlist" (the recipients' phones joined by ","), "msgtype", "msgid", "msg",
    // "extra"; answer sendMsgResult. The recipients get it as recvMsg.
    Q_INVOKABLE void sendMsg(QVariant variant);
    // "orgid", "msgtype", "msgid", "extra"; answer signResult.
    Q_INVOKABLE void signNotification(QVariant variant);
    // "orgid", "msgtype", "msgid", "userlist"; answer recvDetails.
    Q_INVOKABLE void signDetails(QVariant variant);
    // "orgid", "lasttime"; answer recvNotifications.
    Q_INVOKABLE void getNotifications(QVariant variant);

signals:
    void recvMsg(QVariant variant);
    void sendMsgResult(QVariant variant);
    void signResult(QVariant variant);
    void recvDetails(QVariant variant);
    void recvNotifications(QVariant variant);

private:
    EkNotification();

    EkNotificationPrivate *d;
};

EKSDK_END_NAMESPACE

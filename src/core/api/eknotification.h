#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkNotificationPrivate;

// Organisation notifications, their signing and who has signed them (command 89). Answers arrive
// as signals on the main thread, each with the service's reply map; the requests come with their
// handlers.
class EKSDK_EXPORT EkNotification : public QObject, public EkObject, public EkSingleton<EkNotification>
{
    Q_OBJECT
    friend class EkSingleton<EkNotification>;

public:
    ~EkNotification() override;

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

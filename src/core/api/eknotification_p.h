#pragma once

#include "eksdk_global.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkNotification;

// The private half of EkNotification: looks the handler up at the moment of a request; its
// answers go straight to the facade's signals.
class EkNotificationPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkNotificationPrivate(EkNotification *q);

    void sendMsg(QVariant variant);
    void signNotification(QVariant variant);
    void signDetails(QVariant variant);
    void getNotifications(QVariant variant);

private:
    EkNotification *q;
};

EKSDK_END_NAMESPACE

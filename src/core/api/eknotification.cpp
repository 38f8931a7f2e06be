#include "eknotification.h"

#include "eknotification_p.h"

EKSDK_BEGIN_NAMESPACE

EkNotificationPrivate::EkNotificationPrivate(EkNotification *q)
    : q(q)
{
}

EkNotification::EkNotification()
    : d(new EkNotificationPrivate(this))
{
}

EkNotification::~EkNotification()
{
    delete d;
}

EKSDK_END_NAMESPACE

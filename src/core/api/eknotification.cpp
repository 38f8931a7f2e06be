/*
 * Passes notification requests from the public facade through its private half to the handler
 * registered in the core, and relays the handler's signals back as the facade's own. The handler
 * is fetched anew for a request, while the signal connections are made once, when the facade is
 * constructed, so the handler has to be registered before that.
 */
#include "eknotification.h"

#include "eknotification_p.h"
#include "protocol_notification.h"
#include "sdkcore.h"

EKSDK_BEGIN_NAMESPACE

namespace {

Protocol_notification *notificationHandler()
{
    return Core::getInstance()->protocol<Protocol_notification>(Protocol::Notification);
}

} // namespace

EkNotificationPrivate::EkNotificationPrivate(EkNotification *q)
    : q(q)
{
    // q is still being constructed here, but its QObject base is complete, which is what connect
    // needs from the receiver.
    auto *handler = notificationHandler();
    if (!handler)
        return;
    connect(handler, &Protocol_notification::recvMsg, q, &EkNotification::recvMsg);
    connect(handler, &Protocol_notification::sendMsgResult, q, &EkNotification::sendMsgResult);
    connect(handler, &Protocol_notification::signResult, q, &EkNotification::signResult);
    connect(handler, &Protocol_notification::recvDetails, q, &EkNotification::recvDetails);
    connect(handler, &Protocol_notification::recvNotifications, q, &EkNotification::recvNotifications);
}

void EkNotificationPrivate::sendMsg(QVariant variant)
{
    // Without a registered handler the request is dropped and no answer signal follows from it.
    if (auto *handler = notificationHandler())
        handler->sendMsg(variant);
}

void EkNotificationPrivate::signNotification(QVariant variant)
{
    if (auto *handler = notificationHandler())
        handler->signNotification(variant);
}

void EkNotificationPrivate::signDetails(QVariant variant)
{
    if (auto *handler = notificationHandler())
        handler->signDetails(variant);
}

void EkNotificationPrivate::getNotifications(QVariant variant)
{
    if (auto *handler = notificationHandler())
        handler->getNotifications(variant);
}

EkNotification::EkNotification()
    : d(new EkNotificationPrivate(this))
{
}

EkNotification::~EkNotification()
{
    // The private half has no QObject parent, so it must be deleted by hand; the connections end
    // with the facade itself.
    delete d;
}

void EkNotification::sendMsg(QVariant variant)
{
    d->sendMsg(variant);
}

void EkNotification::signNotification(QVariant variant)
{
    d->signNotification(variant);
}

void EkNotification::signDetails(QVariant variant)
{
    d->signDetails(variant);
}

void EkNotification::getNotifications(QVariant variant)
{
    d->getNotifications(variant);
}

EKSDK_END_NAMESPACE

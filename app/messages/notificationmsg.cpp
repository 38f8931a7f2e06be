/*
 * Forwards all four constructor values to Message and adds no state itself.
 */
#include "notificationmsg.h"

NotificationMsg::NotificationMsg(
    const QString &caption, const QString &content, const QDateTime &datetime, const int &unread)
    : Message(caption, content, datetime, unread)
{
}

NotificationMsg::~NotificationMsg() = default;

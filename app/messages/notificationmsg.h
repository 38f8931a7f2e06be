/*
 * A Message without fields of its own, told apart by type() returning 3.
 */
#pragma once

#include "message.h"

// The organisation notifications.
class NotificationMsg : public Message
{
public:
    NotificationMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread);
    ~NotificationMsg() override;
    int type() override { return 3; }
};

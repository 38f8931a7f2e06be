/*
 * Adds only a type number to Message: type() returns 5 for these reminders.
 */
#pragma once

#include "message.h"

// The customer-register reminders.
class OrgCrmUserAlertMsg : public Message
{
public:
    OrgCrmUserAlertMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread);
    ~OrgCrmUserAlertMsg() override;
    int type() override { return 5; }
};

/*
 * A Message kind that adds no data and answers type() with 4.
 */
#pragma once

#include "message.h"

// The work reminders.
class WorkAlertMsg : public Message
{
public:
    WorkAlertMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread);
    ~WorkAlertMsg() override;
    int type() override { return 4; }
};

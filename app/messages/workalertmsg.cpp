/*
 * Hands caption, content, time and unread count to Message unchanged.
 */
#include "workalertmsg.h"

WorkAlertMsg::WorkAlertMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread)
    : Message(caption, content, datetime, unread)
{
}

WorkAlertMsg::~WorkAlertMsg() = default;

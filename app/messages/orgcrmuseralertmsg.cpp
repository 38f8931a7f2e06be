/*
 * Hands its constructor arguments unchanged to Message; nothing else is stored or computed.
 */
#include "orgcrmuseralertmsg.h"

OrgCrmUserAlertMsg::OrgCrmUserAlertMsg(
    const QString &caption, const QString &content, const QDateTime &datetime, const int &unread)
    : Message(caption, content, datetime, unread)
{
}

OrgCrmUserAlertMsg::~OrgCrmUserAlertMsg() = default;

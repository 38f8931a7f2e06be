/*
 * Passes the four common values to Message and keeps ekid and msgType beside them.
 */
#include "normalmsg.h"

NormalMsg::NormalMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread,
    const QString &ekid, const int &msgType)
    : Message(caption, content, datetime, unread)
    , m_ekid(ekid)
    , m_msgType(msgType)
{
}

NormalMsg::~NormalMsg() = default;

/*
 * Passes the shared message fields to Message and keeps only the circle id itself.
 */
#include "circleauthmsg.h"

CircleAuthMsg::CircleAuthMsg(const QString &caption, const QString &content, const QDateTime &datetime,
    const int &unread, const QString &circleid)
    : Message(caption, content, datetime, unread)
    , m_circleid(circleid)
{
}

CircleAuthMsg::~CircleAuthMsg() = default;

/*
 * Hands the common fields to Message and keeps the circle's id, admin flag and type beside them.
 */
#include "circlemsg.h"

CircleMsg::CircleMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread,
    const QString &circleid, const bool &admin, const int &circleType)
    : Message(caption, content, datetime, unread)
    , m_circleid(circleid)
    , m_admin(admin)
    , m_circleType(circleType)
{
}

CircleMsg::~CircleMsg() = default;

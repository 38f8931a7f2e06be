/*
 * Gives Message the caption, content, time and unread count, and stores the recommendation id in
 * the object itself.
 */
#include "colleaguerecommendmsg.h"

ColleagueRecommendMsg::ColleagueRecommendMsg(const QString &caption, const QString &content, const QDateTime &datetime,
    const int &unread, const QString &colleagueRecommendId)
    : Message(caption, content, datetime, unread)
    , m_colleagueRecommendId(colleagueRecommendId)
{
}

ColleagueRecommendMsg::~ColleagueRecommendMsg() = default;

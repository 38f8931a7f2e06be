/*
 * Adds a recommendation id to the common Message fields.
 */
#pragma once

#include "message.h"

// The new-colleague recommendations.
class ColleagueRecommendMsg : public Message
{
public:
    ColleagueRecommendMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread,
        const QString &colleagueRecommendId);
    ~ColleagueRecommendMsg() override;
    // Callers holding a Message pointer get 6 here, against 1 for CircleMsg and 2 for
    // CircleAuthMsg.
    int type() override { return 6; }

    QString ColleagueRecommendId() const { return m_colleagueRecommendId; }
    void setColleagueRecommendId(const QString &colleagueRecommendId) { m_colleagueRecommendId = colleagueRecommendId; }

private:
    QString m_colleagueRecommendId;
};

/*
 * Extends the common Message with a circle's id, an admin flag and a circle type, each readable
 * and changeable after construction.
 */
#pragma once

#include "message.h"

// A circle conversation.
class CircleMsg : public Message
{
public:
    CircleMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread,
        const QString &circleid, const bool &admin, const int &circleType);
    ~CircleMsg() override;
    // Tells this kind apart through a Message pointer; CircleAuthMsg answers 2 and
    // ColleagueRecommendMsg 6.
    int type() override { return 1; }

    QString Circleid() const { return m_circleid; }
    void setCircleid(const QString &circleid) { m_circleid = circleid; }
    bool Admin() const { return m_admin; }
    void setAdmin(const bool &admin) { m_admin = admin; }
    int CircleType() const { return m_circleType; }
    void setCircleType(const int &circleType) { m_circleType = circleType; }

private:
    QString m_circleid;
    bool m_admin = false;
    int m_circleType = 0;
};

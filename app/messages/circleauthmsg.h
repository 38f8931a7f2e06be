#pragma once

#include "message.h"

// The pending circle join requests; circleid is the circle of the newest one.
class CircleAuthMsg : public Message
{
public:
    CircleAuthMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread,
        const QString &circleid);
    ~CircleAuthMsg() override;
    int type() override { return 2; }

    QString Circleid() const { return m_circleid; }
    void setCircleid(const QString &circleid) { m_circleid = circleid; }

private:
    QString m_circleid;
};

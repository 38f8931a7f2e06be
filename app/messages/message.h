#pragma once

#include <QDateTime>
#include <QString>

// One row of the recent-conversation list: what every row shows. Subclasses add the identifiers
// their views need; type() tells them apart (0 one-to-one, 1 circle, 2 circle join requests,
// 3 notifications, 4 work reminders, 5 customer reminders, 6 colleague recommendations).
class Message
{
public:
    Message(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread);
    virtual ~Message();
    virtual int type() = 0;

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    QString Content() const { return m_content; }
    void setContent(const QString &content) { m_content = content; }
    QDateTime Datetime() const { return m_datetime; }
    void setDatetime(const QDateTime &datetime) { m_datetime = datetime; }
    int UnRead() const { return m_unread; }
    void setUnRead(const int &unread) { m_unread = unread; }

private:
    QString m_caption;
    QString m_content;
    QDateTime m_datetime;
    int m_unread;
};

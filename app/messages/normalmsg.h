/*
 * Extends Message with the ekid, message type and uuid of a one-to-one conversation. type()
 * returns 0, the number ReceiveBurst also uses for such conversations, and uuid stays empty until
 * setUuid() is called.
 */
#pragma once

#include "message.h"

// A one-to-one conversation with one colleague; uuid is the newest record's device uuid.
class NormalMsg : public Message
{
public:
    NormalMsg(const QString &caption, const QString &content, const QDateTime &datetime, const int &unread,
        const QString &ekid, const int &msgType);
    ~NormalMsg() override;
    int type() override { return 0; }

    QString Ekid() const { return m_ekid; }
    void setEkid(const QString &ekid) { m_ekid = ekid; }
    int MsgType() const { return m_msgType; }
    void setMsgType(const int &msgType) { m_msgType = msgType; }
    QString Uuid() const { return m_uuid; }
    void setUuid(const QString &uuid) { m_uuid = uuid; }

private:
    QString m_ekid;
    int m_msgType = 0;
    QString m_uuid;
};

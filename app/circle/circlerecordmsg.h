/*
 * Carries one message's columns as plain values, with no checks and no locking of its own;
 * CircleMsgTableModel reads and writes them by role through fieldOf() and setFieldOf().
 */
#pragma once

#include <QString>

// One row of table circlemsg as the chat window keeps it.
class CircleRecordMsg
{
public:
    CircleRecordMsg() = default;
    virtual ~CircleRecordMsg();

    int Id() const { return m_id; }
    void setId(const int &id) { m_id = id; }
    QString LoginEkid() const { return m_loginEkid; }
    void setLoginEkid(const QString &loginEkid) { m_loginEkid = loginEkid; }
    QString MsgId() const { return m_msgId; }
    void setMsgId(const QString &msgId) { m_msgId = msgId; }
    // True for a sent message, false for a received one, as 1 and 0 in the send column.
    bool Send() const { return m_send; }
    void setSend(const bool &send) { m_send = send; }
    bool Read() const { return m_read; }
    void setRead(const bool &read) { m_read = read; }
    QString CircleId() const { return m_circleId; }
    void setCircleId(const QString &circleId) { m_circleId = circleId; }
    QString Ekid() const { return m_ekid; }
    void setEkid(const QString &ekid) { m_ekid = ekid; }
    QString Msg() const { return m_msg; }
    void setMsg(const QString &msg) { m_msg = msg; }
    // Kept as text, although CircleSync::sentRow() hands the table a QDateTime for this column.
    QString Datetime() const { return m_datetime; }
    void setDatetime(const QString &datetime) { m_datetime = datetime; }
    // A message at -1 is not visible in the chat; the default 0 is the state of a text still being
    // sent.
    int MsgState() const { return m_msgState; }
    void setMsgState(const int &msgState) { m_msgState = msgState; }
    int MsgType() const { return m_msgType; }
    void setMsgType(const int &msgType) { m_msgType = msgType; }
    QString OrgId() const { return m_orgId; }
    void setOrgId(const QString &orgId) { m_orgId = orgId; }
    // As a bool this tells only zero from nonzero; the table's value 2, which the mention query
    // tests for, looks the same as 1 here.
    bool NoDisplay() const { return m_noDisplay; }
    void setNoDisplay(const bool &noDisplay) { m_noDisplay = noDisplay; }
    QString AtUserList() const { return m_atUserList; }
    void setAtUserList(const QString &atUserList) { m_atUserList = atUserList; }
    bool AtRead() const { return m_atRead; }
    void setAtRead(const bool &atRead) { m_atRead = atRead; }
    int Sign() const { return m_sign; }
    // The argument is a bool though Sign() returns an int, so passing 5 stores 1.
    void setSign(const bool &sign) { m_sign = sign ? 1 : 0; }

private:
    int m_id = 0;
    QString m_loginEkid;
    QString m_msgId;
    bool m_send = false;
    bool m_read = false;
    QString m_circleId;
    QString m_ekid;
    QString m_msg;
    QString m_datetime;
    int m_msgState = 0;
    int m_msgType = 0;
    QString m_orgId;
    bool m_noDisplay = false;
    QString m_atUserList;
    // Starts as true, so a record whose flag is not set has no mention waiting.
    bool m_atRead = true;
    int m_sign = 0;
};

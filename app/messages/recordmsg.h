/*
 * Carries a record's columns between code that loads rows and code that shows or orders them. The
 * setters neither check nor convert, and changing a value here does not touch the database.
 * RecordOrder can sort these objects through Datetime() and Id().
 */
#pragma once

#include <QString>

// One msgrecord row as a value: a one-to-one (or group-sending) chat record.
class RecordMsg
{
public:
    RecordMsg();
    // Virtual, so that a derived record can be deleted through a RecordMsg pointer.
    virtual ~RecordMsg();

    int Id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString LoginEkid() const { return m_loginEkid; }
    void setLoginEkid(const QString &loginEkid) { m_loginEkid = loginEkid; }
    int MsgType() const { return m_msgType; }
    void setMsgType(int msgType) { m_msgType = msgType; }
    QString MsgId() const { return m_msgId; }
    void setMsgId(const QString &msgId) { m_msgId = msgId; }
    bool Send() const { return m_send; }
    void setSend(bool send) { m_send = send; }
    bool Read() const { return m_read; }
    void setRead(bool read) { m_read = read; }
    QString Ekid() const { return m_ekid; }
    void setEkid(const QString &ekid) { m_ekid = ekid; }
    QString Name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString Content() const { return m_content; }
    void setContent(const QString &content) { m_content = content; }
    QString Datetime() const { return m_datetime; }
    void setDatetime(const QString &datetime) { m_datetime = datetime; }
    int MsgState() const { return m_msgState; }
    void setMsgState(int msgState) { m_msgState = msgState; }
    QString OrgId() const { return m_orgId; }
    void setOrgId(const QString &orgId) { m_orgId = orgId; }
    bool NoDisplay() const { return m_noDisplay; }
    void setNoDisplay(bool noDisplay) { m_noDisplay = noDisplay; }
    int Category() const { return m_category; }
    void setCategory(int category) { m_category = category; }
    QString GTEkidList() const { return m_gtEkidList; }
    void setGTEkidList(const QString &gtEkidList) { m_gtEkidList = gtEkidList; }
    QString Uuid() const { return m_uuid; }
    void setUuid(const QString &uuid) { m_uuid = uuid; }
    int Sign() const { return m_sign; }
    void setSign(int sign) { m_sign = sign; }

private:
    // Breaks ties in RecordOrder: of two records with the same time, the lower id comes first.
    int m_id = 0;
    QString m_loginEkid;
    int m_msgType = 0;
    QString m_msgId;
    bool m_send = false;
    bool m_read = false;
    QString m_ekid;
    QString m_name;
    QString m_content;
    // Kept as text and compared as text by RecordOrder, so its format must sort by time:
    // "2024-01-02 09:00:00" comes before "2024-01-02 10:00:00", but "9:00:00" would not.
    QString m_datetime;
    // Imported history sets -1 for files and 1 for other types.
    int m_msgState = 0;
    QString m_orgId;
    bool m_noDisplay = false;
    int m_category = 0;
    QString m_gtEkidList;
    QString m_uuid;
    // For stored history items a larger value is the further receipt, and updateRecvedRoamMsg()
    // never lowers it.
    int m_sign = 0;
};

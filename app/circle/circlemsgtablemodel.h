#pragma once

#include "circlerecordmsg.h"
#include "recordwindowtablemodel.h"

#include <QList>
#include <QUuid>
#include <QVariantMap>

// Circle messages of every account on the machine (table circlemsg). The registry's instance
// runs the statements for everyone; each circle list model keeps a private instance whose window
// (the rows of one circle loaded page by page) its rows then show instead of the table's
// selected rows.
//
// A message is visible in a chat when msgstate is not -1 and nodisplay is 0 or null. Every
// value is bound; the window and its mark are guarded by m_mutex, statements by the database's
// writer lock (taken first).
class CircleMsgTableModel : public RecordWindowTableModel<CircleRecordMsg>
{
    Q_OBJECT

public:
    enum CircleMsgTableRoles {
        IdRole = Qt::UserRole + 1,
        LoginEkidRole,
        MsgIdRole,
        SendRole,
        ReadRole,
        CircleIdRole,
        EkidRole,
        MsgRole,
        DatetimeRole,
        MsgStateRole,
        MsgTypeRole,
        OrgIdRole,
        NoDisplayRole,
        AtUserListRole,
        AtReadRole,
        SignRole,
    };

    CircleMsgTableModel(QSqlDatabase db, QObject *parent);
    ~CircleMsgTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // ---- rows ----
    Q_INVOKABLE int getMsgId();
    // A row of this GUID in the circle (send 1 sent, 0 received, anything else both).
    bool containsMsgId(QUuid guid, QString circleid, int send);
    // The duplicate test and the insert as one step under the writer lock: the new row's id, 0
    // when a row of that GUID, circle and direction is stored already, -1 when the insert failed.
    int insertUnlessStored(QMap<int, QVariant> row, QUuid guid, QString circleid, int send);
    // One server-history text entry with its "read" flag, stored unless a row of its GUID is in
    // the circle already: the new row's id, 0 when held, -1 when the insert failed.
    int addRecvedCircleRoamMsg(const QVariantMap &entry, const QString &ownEkid, const QString &orgId);
    // Unread rows; an empty id means every circle of the account.
    int getUnReadCount(QString circleid);
    Q_INVOKABLE void readCircleMsg(QString circleid);
    void delCircleMsg(QString circleid);
    void delCircleMsgById(int id, bool remove);
    // The circle's rows of the current organisation leave the chat screen; empties the window.
    void cleanCircleMsg(QString circleid);
    void updateStateById(int id, int state, bool nodisplay);
    void updateCircleMsgStateById(int id, int state);
    void deleteCircleMsg(QString circleid);
    QVariantMap getMsgInfoById(int id);
    Q_INVOKABLE void changeSendingToFailed(QString circleid);
    QString getMsgIdById(int id);
    QVariant dataById(int id, CircleMsgTableRoles role);

    // ---- chat window ----
    // Refills the window: a first page (every unread row, at least 3), or, once it holds two
    // rows or more, a reload back to the earliest row loaded.
    void getMsgRecords(QString circleid, QString orgid);
    // Loads count more rows; the number the window grew by.
    int getMoreRecords(QString circleid, int count);
    bool hasMoreRecords(QString circleid);
    // Row ids (as text) of the circle's pictures at hand before / after a row id, each list
    // ending with the nearest one.
    QVariantList getPreImageFileList(QString circleid, QString msgID);
    QVariantList getNextImageFileList(QString circleid, QString msgID);
    // "MM-dd hh:mm"; empty when there is no row.
    QString getDateTimeByMsgid(int id);
    Q_INVOKABLE QString getSenderNameById(int id);

    // ---- attachments and mentions (circlemsgtablemodel_files.cpp) ----
    // The record with its newest circle attachment: "msgid", "ekid", "send", "circleid",
    // "remotename", "filepath", "filetrantype", "localname", "createdate", "suffix", "totalsize",
    // "second", "msgtype"; empty when either is missing.
    QVariantMap getFileInfoById(int id);
    // The circle's received, read file records whose attachment was never received.
    QVariantList getRecvFailedFile(QString circleid);
    // The circle's received rows of the account and organisation whose mention is not dealt with,
    // oldest first: "id", "msgid", "sendekid", "circleid", "msg", "msgtype", "atuserlist",
    // "atread", "sign".
    QVariantList getAtMsgAlert(QString circleid);
    void setAllMsgAtRead(QString circleid);
    // The accounts that wrote in the circle and are still members, most recent first.
    QStringList getCircleChatUserLately(QString circleid);

protected:
    QVariant fieldOf(const CircleRecordMsg &record, int role) const override;
    bool setFieldOf(CircleRecordMsg &record, int role, const QVariant &value) const override;

private:
    QVariantList imageList(const QString &circleid, const QString &msgID, bool before);
};

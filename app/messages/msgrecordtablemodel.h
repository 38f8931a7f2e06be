#pragma once

#include "recordwindowtablemodel.h"
#include "recordmsg.h"

#include <QDateTime>
#include <QUuid>
#include <QVariantMap>
#include <QVector>

// One-to-one chat records of every account on the machine (table msgrecord), and the group-sending
// records (category 2). The registry's instance runs the statements for everyone; each chat list
// model keeps a private instance whose loaded-record list (a window of records of one peer, loaded
// page by page) the model's rows then show instead of the table's selected rows.
//
// A record is visible when msgstate is not -1 and nodesplay is 0 or null. Statements keep to the
// logged-in account and the current organisation, except those by row id that say otherwise.
class MsgRecordTableModel : public RecordWindowTableModel<RecordMsg>
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        LoginEkidRole,
        MsgTypeRole,
        MsgIdRole,
        SendRole,
        ReadRole,
        EkidRole,
        NameRole,
        ContentRole,
        DatetimeRole,
        MsgStateRole,
        OrgIdRole,
        NoDisplayRole,
        CategoryRole,
        GTEkidListRole,
        UuidRole,
        SignRole,
    };

    MsgRecordTableModel(QSqlDatabase db, QObject *parent);
    ~MsgRecordTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // The loaded-record list: a first page (every unread record of the peer, at least 3), or a
    // reload back to the oldest record loaded so far.
    void getMsgRecords(QString ekid, QString orgid, int category);
    bool hasMoreRecords(QString ekid, int category);
    // Loads count more; the number of records added.
    int getMoreRecords(QString ekid, int category, int count);
    // Takes the peer's visible records of those row ids into the loaded list where their times
    // put them, as rows inserted (records just stored: a reload would read the whole list); the
    // number taken in.
    int takeInRecords(const QString &ekid, int category, const QVector<int> &ids);
    // A sent record's time (DatetimeRole), state (MsgStateRole) or read sign (SignRole), in the
    // loaded list only; the row changed, -1 when none is loaded.
    int changeMsgStatus(int role, QVariant value, QString msgid);
    // Where a loaded record whose time changed goes in the list's order (see moveLoadedRow).
    int placeOfRetimed(int row) const;

    // Duplicate test (send 1 sent, 0 received, anything else both) and message ids.
    bool containsMsgId(QUuid msgid, QString ekid, int send);
    // The same for that account and organisation.
    bool containsMsgId(const QUuid &msgid, const QString &ekid, int send, const QString &own, const QString &org);
    Q_INVOKABLE int getMsgId();
    bool findMessageSendRoleByMsgId(QString msgid, int category, int send);

    // Unread records; an empty ekid means every peer.
    int getUnReadCount(QString ekid, int category);
    void readMsgRecord(QString ekid, int category);
    QVariantMap getLastUnreadMsgByEkid(QString ekid);

    // Clearing (nodesplay 1) and deleting (nodesplay 2).
    void cleanMsgRecord(QString ekid, int category);
    void delAllMsgRecord(QString ekid, int category);
    void delMsgRecord(QString ekid, int category);
    void delMsgRecordById(int id, bool remove);

    // Updates of one record.
    void updateStateById(int id, int msgstate, bool hidden);
    void updateMsgContentById(int id, QString content);
    void updateMsgIdById(int id, QString msgid);
    void updateSignById(int id, int sign);
    // The time of the account's record of the current organisation; false when the statement fails.
    bool updateTimeById(int id, const QDateTime &datetime);
    void updateMsgNameByEkid(QString ekid, QString name, int read);
    void changeSendingToFailed(QString ekid);

    // Look-ups by row id.
    QVariantMap getMsgRecordById(int id);
    QString getDateTimeById(int id);
    int getSignById(int id);
    QString getMsgIdById(int id);
    QString getSenderNameById(int id);
    // The newest name the one-to-one records with that colleague were stored under.
    QString storedNameOf(const QString &ekid);

    // ---- attachments and history import ----
    // Records joined with their attachment rows (filemsg).
    QVariantList getRecvFailedFile(const QString &ekid, int category);
    QVariantMap getFileInfoById(int id);
    bool changeMsgStatusByMsgId(QString msgid);
    QVariantList getPreImageFileList(QString ekid, QString id, int category);
    QVariantList getNextImageFileList(QString ekid, QString id, int category);
    // One sent offline file record per recipient, each with its attachment row.
    Q_INVOKABLE void insertMultiMsgRecord(QVariant msgvariant, QStringList ekidlist);
    // Server-side history: a new record (its id, -1 on failure) or a refresh of the stored one (0, -1).
    int addRecvedRoamMsg(QMap<QString, QVariant> item);
    int updateRecvedRoamMsg(QMap<QString, QVariant> item);

    // ---- history pages ----
    // A record's place in the history's order. As a bound: the newest record a history counted,
    // later records stay out of its pages until it counts again.
    struct HistoryKey
    {
        QString datetime;
        int id = 0;
        bool isSet() const { return !datetime.isNull(); }
    };
    // The place of a loaded record.
    HistoryKey historyKeyAt(int row) const;
    // The records of a peer that the history shows (visible or cleared, category 0, of one day
    // "yyyy-MM-dd" when day is not empty), counted with one query.
    int countHistory(const QString &ekid, const QString &day);
    // Loads rows first .. first + count - 1 of the total counted, oldest first, from whichever end
    // of the history is nearer; rows after the bound are left out when it is set. The loaded
    // records leave the account and the uuid empty (the history shows neither).
    void loadHistory(const QString &ekid, const QString &day, int first, int count, int total, const HistoryKey &bound);
    // Loads up to count records just older (or newer, up to the bound) than key, oldest first;
    // the number loaded.
    int loadHistoryBeside(const QString &ekid, const QString &day, const HistoryKey &key, bool older, int count,
        const HistoryKey &bound);
    // ---- end history pages ----

private:
    QVariantList imageFileList(const QString &ekid, const QString &id, int category, bool before);
    // ---- end attachments and history import ----

protected:
    QVariant fieldOf(const RecordMsg &record, int role) const override;
    bool setFieldOf(RecordMsg &record, int role, const QVariant &value) const override;

private:
    static QString historyWhere(const QString &ekid, const QString &day, QVariantList *values);
    int loadedSentRow(const QString &msgid);

    // Row of the first loaded sent record of each uuid, counted from the oldest end of the
    // window, as it stood at m_sentRowsOf.
    QHash<QString, int> m_sentRows;
    quint64 m_sentRowsOf = 0;
    bool m_sentRowsKept = false;
};

#pragma once

#include "msgabstractlistmodel.h"
#include "recordmsg.h"

#include <QDateTime>
#include <QVector>

class MsgRecordTableModel;
class TimeRows;

// One peer's one-to-one records for the chat views: seventeen roles per record, attachments looked
// up in the file, location and card tables. Owns a private record table model whose rows it maps.
class MsgBaseListModel : public MsgAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        MsgIdRole,
        MsgTypeRole,
        MsgEkidRole,
        SendRole,
        MsgNameRole,
        ContentRole,
        DatetimeRole,
        MsgStateRole,
        DateRole,
        OrgIdRole,
        NoDisplayRole,
        CategoryRole,
        GTEkidListRole,
        RealDatetimeRole,
        ReadRole,
        SignRole,
        // Whether a time row stands above the record (TimeRows).
        ShowTimeRole,
    };

    MsgBaseListModel(QString peerEkid, QObject *parent = nullptr);
    ~MsgBaseListModel() override;

    QString peerEkid() const { return m_peer; }
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    // Loaded records still being sent (not group transmissions) turn failed, in memory only.
    void changeSendingToFailed();
    // A sent record's new time or state in the loaded records (a table role), so that a reload
    // keeps a record whose time moved back.
    virtual void changeMsgStatus(int tableRole, const QVariant &value, const QString &msgid);
    // A record of the conversation, loaded or not yet, was given that time: the next reload
    // reaches back to it.
    void reachBackTo(const QDateTime &datetime);
    QString getDisplayTime(QDateTime datetime) const;

    virtual int getMoreRecords(int category, int count) = 0;
    // The records its table holds loaded, shown or not yet.
    int loadedRecords() const;

signals:
    void sigAddItemToList(QString strMsgId, int pos = -1);
    // Records stored in one pass and already among the rows, in the order they were stored.
    void sigAddItemsToList(QStringList strMsgIds);
    void sigUpdateItem(QString strMsgID);
    void sigUpdateList();
    void sigClearList();
    // A record deleted elsewhere (消息记录): the views drop its row.
    void sigRemoveItem(QString strMsgId);

protected:
    MsgRecordTableModel *table() const { return m_table; }
    // The roles of this model that show a field of the record table.
    static QVector<int> rolesShowing(int tableRole);
    // A time or state as the record table keeps it.
    static QVariant storedStatus(const QVariant &value);
    int m_revealed = 0;

private:
    // A row as shown, decoded from its record at its first read and kept until the row or its
    // record changes: the record itself and the stored time as the list shows it.
    struct ShownRow
    {
        RecordMsg record;
        // For a time stored as ISO text: its day, "hh:mm:ss" and "yyyy/MM/dd hh:mm:ss".
        QDate day;
        QString clock;
        QString dated;
        // "yyyy-MM-dd"
        QString date;
    };

    const ShownRow *shownRow(int row) const;
    static void decodeTime(ShownRow &shown);
    QString displayTimeOf(const ShownRow &shown) const;
    static QString dateOf(const QVariant &stored);
    QString senderName(const RecordMsg &record) const;
    QVariant content(const RecordMsg &record) const;
    QString markupOf(const QString &text) const;
    QDate today() const;
    void forgetShownRows();
    void forgetRecords(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void forgetSenderNames();

    QString m_peer;
    MsgRecordTableModel *m_table;
    TimeRows *m_timeRows;
    // By record id; a record's entry goes when it changes, all when the rows are read anew or
    // some leave.
    mutable QHash<int, ShownRow> m_shown;
    // Sender names by account number, for the logged-in account and organisation they were
    // read for; emptied when the directory changes.
    mutable QHash<QString, QString> m_senderNames;
    mutable uint m_senderNamesOwn = 0;
    mutable QString m_senderNamesOrg;
    mutable QString m_ownEkid;
    // The day, taken once per reset or pass of the event loop rather than per row and role.
    mutable QDate m_today;
    mutable bool m_todayExpiryPosted = false;
    // Text -> its mark-up (links, emoticons); a record's text never changes.
    mutable QHash<QString, QString> m_markup;
};

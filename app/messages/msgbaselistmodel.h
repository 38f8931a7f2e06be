#pragma once

#include "msgabstractlistmodel.h"

#include <QDateTime>
#include <QVector>

class MsgRecordTableModel;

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
    void changeMsgStatus(int tableRole, const QVariant &value, const QString &msgid);
    QString getDisplayTime(QDateTime datetime) const;

    virtual int getMoreRecords(int category, int count) = 0;

signals:
    void sigAddItemToList(QString strMsgId, int pos = -1);
    void sigUpdateItem(QString strMsgID);
    void sigUpdateList();
    void sigClearList();

protected:
    MsgRecordTableModel *table() const { return m_table; }
    int m_revealed = 0;

private:
    static QVector<int> rolesShowing(int tableRole);
    QString displayTimeOf(const QVariant &stored) const;
    static QString dateOf(const QVariant &stored);
    QVariant senderName(const QModelIndex &source) const;
    QVariant content(const QModelIndex &source) const;
    QString markupOf(const QString &text) const;
    QDate today() const;

    QString m_peer;
    MsgRecordTableModel *m_table;
    // Sender names looked up since the last reset or pass of the event loop.
    mutable QHash<QString, QString> m_senderNames;
    // The day, taken once per reset or pass of the event loop rather than per row and role.
    mutable QDate m_today;
    mutable bool m_todayExpiryPosted = false;
    // Text -> its mark-up (links, emoticons); a record's text never changes.
    mutable QHash<QString, QString> m_markup;
};

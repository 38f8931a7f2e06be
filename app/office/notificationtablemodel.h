#pragma once

#include "csqltablemodel.h"

#include <QVariant>
#include <QVariantMap>

// The organisation notifications the account sent (send 1) or received (send 0), per
// organisation. Texts carry labelled parts: "标题:" caption, "内容:" content, "发送者:" sender.
class NotificationTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        MsgIdRole,
        MsgTypeRole,
        EkidRole,
        MsgRole,
        UserListRole,
        SendRole,
        MsgStateRole,
        DateTimeRole,
        ReadRole,
        LastTimeRole,
    };
    enum State { Unsigned = 0, Sent = 1, Signed = 2 };

    NotificationTableModel(QSqlDatabase db, QObject *parent);
    ~NotificationTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // The largest msgid the account sent, in any organisation; 0 when none.
    Q_INVOKABLE int getMsgId();
    int getUnReadCount();
    void readNotificationMsg();
    // The whole part of the newest synchronisation time of the organisation; 0 when none.
    double getLastTime();
    // Merges a synchronised list ({"orgid", "lasttime", "jsondata": {"notify": [...]}}); an entry
    // whose "txtid" is stored as a received row of the organisation is skipped. pWindow non-zero
    // stores the new rows read.
    Q_INVOKABLE void updateNotifications(QVariant variant);
    Q_INVOKABLE void updateNotifications(QVariant variant, int pWindow);

    // A sent notification the service accepted; false when nothing was stored.
    bool insertSent(const QVariantMap &pending);
    // A pushed notification ("sendekid", "orgid", "msgtype", "msgid", "msg", "senddate"); a push
    // already stored as a received row is not stored again. True when a row was written.
    bool insertPushed(const QVariantMap &push, bool read);
    // Row-id reads and marks, kept to the account's and the organisation's rows.
    bool setSigned(int id);
    bool isSigned(int id);

    // A notification's time as the column holds it, "yyyy-MM-dd hh:mm:ss": the service's day number
    // (a number, or its text as older versions stored it) is turned into it; other text is kept.
    static QString dateText(const QVariant &senddate);

protected:
    // The sort asked for, then the later row first: times have a resolution of one second.
    QString orderByClause() const override;

private:
    QMap<int, QVariant> ownRow(const QString &orgId) const;
    bool receivedExists(const QString &orgId, int msgid);
};

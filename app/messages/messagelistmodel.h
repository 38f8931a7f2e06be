#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class Message;
class NormalMsg;
class CircleMsg;
class QSqlQuery;

// The recent-conversation list, newest first: one row per conversation or kind of notice. The
// model owns its entries. Roles 257 caption, 258 content, 259 datetime (display text), 260 unread,
// 261 type (0 one-to-one, 1 circle, 2 circle requests, 3 notifications, 4 work reminders,
// 5 customer reminders, 6 colleague recommendation), 262 extra (the entry's identifiers), 263 key
// (what the row is found again by whatever it shows: the colleague's account number, "circle"
// and the circle's id, or the kind of notice: "circleRequests", "notifications", "workReminders",
// "customerReminders", "colleagueRecommendations").
//
// Filled from the local tables (messagelistmodel_sources.cpp). Every change is announced to the
// views: rows added, changed, moved or removed, besides the reset around a rebuild.
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        CaptionRole = Qt::UserRole + 1,
        ContentRole,
        DatetimeRole,
        UnreadRole,
        TypeRole,
        ExtraRole,
        KeyRole,
    };

    explicit MessageListModel(QObject *parent = nullptr);
    ~MessageListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QHash<int, QByteArray> roleNames() const override;

    // "hh:mm" today, "昨天" yesterday, else "MM-dd".
    QString getDisplayTime(QDateTime datetime) const;
    // The row of type 0 (by "ekid") or type 1 (by "circleid") with that id; invalid for others.
    QModelIndex indexById(const QString &id, int type);
    bool removeRow(int row, const QModelIndex &parent = QModelIndex());
    // Newest first; entries of equal time keep their order.
    void sortByLastDate();
    // Views re-read every row.
    void refresh();
    bool hasUnreadMessage();
    // Adds a ready-made entry in date order (after entries of the same time); the model owns it.
    // Entries of an unknown type are refused.
    bool insertEntry(const QString &caption, const QString &content, const QDateTime &datetime, int unread, int type,
        const QVariantMap &extra);

    // Rebuilds the list from the tables; with bUnread the counts of types 2 to 5.
    QVariantList refreshMessage(bool bUnread);
    void getNormalMsg(bool bUnread);
    void getCircleMsg(bool bUnread);
    int getCircleAuthMsg(bool bUnread);
    int getNotificationMsg(bool bUnread);
    int getWorkAlertMsg(bool bUnread);
    int getOrgCrmUserAlertMsg(bool bUnread);
    int getColleagueRecommendMsg(bool bUnread);
    // A fresh entry from the conversation's newest (unread) row, null when none; the caller owns it.
    NormalMsg *getLastMsgByEkid(QString ekid, bool bUnread);
    CircleMsg *getLastCircleMsgByCircleId(QString circleid, bool bUnread);
    // Refreshes one conversation's row in place, or adds it.
    void updateOneIndexOfModel(const QString &id, int type, bool bUnread);
    // Stores the names of entries shown without one (0 peers, 1 circles).
    void getNoMessageName(int type);
    // Received offline files never fetched count as unread again.
    void getUnRecvOfflineFileMsg();

signals:
    void sigUnreadMessage(bool bUnread);

private:
    static QVariantMap extraOf(Message *entry);
    static QString keyOf(Message *entry);
    // Appends at the end, announced to the views.
    void appendEntry(Message *entry);
    // Newest first, stable, without telling the views.
    void sortEntries();
    // Sorts (stable) as a layout change the views follow.
    void reorder(const std::function<bool(Message *, Message *)> &before);
    void clearEntries();

    NormalMsg *normalMsgFromRow(const QSqlQuery &query, bool teamCaption);
    CircleMsg *circleMsgFromRow(const QSqlQuery &query);
    int appendNotice(const QString &categories, int type, bool unreadOnly);

    QList<Message *> m_entries;
};

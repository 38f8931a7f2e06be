#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// The recent-conversation list, newest first: one row per conversation or kind of notice.
// Roles 257 caption, 258 content, 259 datetime (display text), 260 unread, 261 type (0 one-to-one,
// 1 circle, 2 circle requests, 3 notifications, 4 work reminders, 5 customer reminders,
// 6 colleague recommendation), 262 extra (the entry's identifiers).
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
    };

    explicit MessageListModel(QObject *parent = nullptr);
    ~MessageListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Adds an entry in date order (newest first; after entries of the same time).
    void insertEntry(const QString &caption, const QString &content, const QDateTime &datetime, int unread, int type,
        const QVariantMap &extra);
    // The row of type 0 (by "ekid") or type 1 (by "circleid") with that id; invalid for others.
    QModelIndex indexById(const QString &id, int type);
    bool removeRow(int row, const QModelIndex &parent = QModelIndex());
    // Clears the unread count of a row.
    void clearUnread(int row);
    // Views re-read every row.
    void refresh();
    bool hasUnreadMessage();
    // "hh:mm" today, "昨天" yesterday, else "MM-dd".
    QString getDisplayTime(QDateTime datetime) const;

private:
    struct Entry
    {
        QString caption;
        QString content;
        QDateTime datetime;
        int unread;
        int type;
        QVariantMap extra;
    };
    QList<Entry> m_entries;
};

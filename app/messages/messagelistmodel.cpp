#include "messagelistmodel.h"

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

MessageListModel::~MessageListModel() = default;

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_entries.size();
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return QVariant();
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case CaptionRole:
        return entry.caption;
    case ContentRole:
        return entry.content;
    case DatetimeRole:
        return getDisplayTime(entry.datetime);
    case UnreadRole:
        return entry.unread;
    case TypeRole:
        return entry.type;
    case ExtraRole:
        return entry.extra;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return { { CaptionRole, "caption" }, { ContentRole, "content" }, { DatetimeRole, "datetime" },
        { UnreadRole, "unread" }, { TypeRole, "type" }, { ExtraRole, "extra" } };
}

void MessageListModel::insertEntry(const QString &caption, const QString &content, const QDateTime &datetime,
    int unread, int type, const QVariantMap &extra)
{
    int row = 0;
    while (row < m_entries.size() && !(m_entries.at(row).datetime < datetime))
        ++row;
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(row, Entry { caption, content, datetime, unread, type, extra });
    endInsertRows();
}

QModelIndex MessageListModel::indexById(const QString &id, int type)
{
    const QString key = type == 0 ? QStringLiteral("ekid") : type == 1 ? QStringLiteral("circleid") : QString();
    if (key.isEmpty())
        return QModelIndex();
    for (int row = 0; row < m_entries.size(); ++row) {
        const Entry &entry = m_entries.at(row);
        if (entry.type == type && entry.extra.value(key).toString() == id)
            return index(row, 0);
    }
    return QModelIndex();
}

bool MessageListModel::removeRow(int row, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || row >= m_entries.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.removeAt(row);
    endRemoveRows();
    return true;
}

void MessageListModel::clearUnread(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].unread = 0;
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed, { UnreadRole });
}

void MessageListModel::refresh()
{
    beginResetModel();
    endResetModel();
}

bool MessageListModel::hasUnreadMessage()
{
    for (const Entry &entry : m_entries) {
        if (entry.unread > 0)
            return true;
    }
    return false;
}

QString MessageListModel::getDisplayTime(QDateTime datetime) const
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 days = datetime.isValid() ? datetime.daysTo(now) : 0;
    if (days == 0)
        return datetime.time().toString(QStringLiteral("hh:mm"));
    if (days == 1)
        return QStringLiteral("昨天");
    return datetime.date().toString(QStringLiteral("MM-dd"));
}

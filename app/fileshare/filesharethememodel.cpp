/*
 * Presents a list of heap-allocated space entries to views as a flat list. Rows are added and
 * removed between the begin and end calls that keep views in step, and setData announces changed
 * fields. The two lookups scan from the top and return a row number, which can go stale once a row
 * is removed.
 */
#include "filesharethememodel.h"

FileShareThemeModel::FileShareThemeModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

FileShareThemeModel::~FileShareThemeModel()
{
    qDeleteAll(m_items);
}

int FileShareThemeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

QVariant FileShareThemeModel::data(const QModelIndex &index, int role) const
{
    // The roles are consecutive, so this range test turns away Qt's built-in roles such as
    // Qt::DisplayRole (0). That leaves RowRole as the one role to reach the default branch, which
    // answers with the row number.
    if (index.row() < 0 || index.row() >= m_items.size() || role < RowRole || role > ShareCountRole)
        return QVariant();
    const FileShareThemeItem *item = m_items.at(index.row());
    switch (role) {
    case PeerIdRole: return item->peerId();
    case ShareNameRole: return item->shareName();
    case ShareTypeRole: return item->shareType();
    case AllSizeRole: return item->allSize();
    case UsedSizeRole: return item->usedSize();
    case ShareCountRole: return item->shareCount();
    default: return index.row();
    }
}

bool FileShareThemeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_items.size())
        return false;
    FileShareThemeItem *item = m_items.at(index.row());
    switch (role) {
    case PeerIdRole: item->setPeerId(value.toString()); break;
    case ShareNameRole: item->setShareName(value.toString()); break;
    case ShareTypeRole: item->setShareType(value.toInt()); break;
    case AllSizeRole: item->setAllSize(value.toString()); break;
    case UsedSizeRole: item->setUsedSize(value.toString()); break;
    case ShareCountRole: item->setShareCount(value.toInt()); break;
    // A role without a field, RowRole included, reports success but changes nothing and emits no
    // signal.
    default: return true;
    }
    emit dataChanged(index, index, { role });
    return true;
}

QHash<int, QByteArray> FileShareThemeModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { PeerIdRole, "peerid" },
        { ShareNameRole, "sharename" },
        { ShareTypeRole, "sharetype" },
        { AllSizeRole, "allsize" },
        { UsedSizeRole, "usedsize" },
        { ShareCountRole, "sharecount" },
    };
    return names;
}

void FileShareThemeModel::addFileShareTheme(FileShareThemeItem *item)
{
    // With 3 items the new one becomes row 3, so first and last are both the size before the
    // append.
    beginInsertRows(QModelIndex(), m_items.size(), m_items.size());
    m_items.append(item);
    endInsertRows();
}

void FileShareThemeModel::removeFileShareTheme(const QModelIndex &index)
{
    const int row = index.row();
    if (row < 0 || row >= m_items.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // takeAt unlinks the item before it is destroyed, so the destructor cannot delete it a second
    // time.
    delete m_items.takeAt(row);
    endRemoveRows();
}

int FileShareThemeModel::rowOfSpace(const QString &peerId, int shareType) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row)->peerId() == peerId && m_items.at(row)->shareType() == shareType)
            return row;
    }
    return -1;
}

int FileShareThemeModel::rowOfType(int shareType) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row)->shareType() == shareType)
            return row;
    }
    return -1;
}

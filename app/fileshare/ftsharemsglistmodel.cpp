/*
 * Shows the stored share messages as a read-only list by passing rows and roles on to a private
 * table model. It holds no rows of its own: the constructor runs no query, and refresh() loads or
 * reloads them. Row numbers are the same in both models, while role numbers are shifted and the
 * edit date is turned into a short day text.
 */
#include "ftsharemsglistmodel.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "filesharemsgtablemodel.h"

#include <QDateTime>

FTShareMsgListModel::FTShareMsgListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(new FileShareMsgTableModel(QSqlDatabase::database(CDatabase::getInstance()->databaseFile(), true), nullptr))
{
}

FTShareMsgListModel::~FTShareMsgListModel()
{
    delete m_table;
}

int FTShareMsgListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QHash<int, QByteArray> FTShareMsgListModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { FileNameRole, "filename" },
        { SuffixRole, "suffix" },
        { RemoteNameRole, "remotename" },
        { FilePathRole, "filepath" },
        { EditDateRole, "editdate" },
        { TotalSizeRole, "totalsize" },
        { FileStateRole, "filestate" },
        { ShareUserRole, "shareuser" },
        { FileShareTypeRole, "filesharetype" },
        { CategoryRole, "category" },
    };
    return names;
}

QVariant FTShareMsgListModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= rowCount() || role < IdRole || role > CategoryRole)
        return QVariant();
    // The table's roles: id, then (after the account and organisation) the rest in order.
    const int tableRole = role == IdRole ? int(FileShareMsgTableModel::IdRole)
                                         : role - FileNameRole + int(FileShareMsgTableModel::FileNameRole);
    // A role n places after FileNameRole maps to the table role n places after its own
    // FileNameRole, so both enums must keep the same order.
    const QVariant value = m_table->data(mapToSource(index), tableRole);
    if (role == EditDateRole)
        return dayText(value.toString(), QDateTime::currentDateTime());
    return value;
}

QString FTShareMsgListModel::dayText(const QString &stored, const QDateTime &now)
{
    if (stored.isEmpty())
        return QString();
    const QDateTime time = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!time.isValid())
        return QString();
    // Counts calendar days, not 24-hour spans: 23:50 read at 00:10 the next day is already 1. A
    // time in the future gives a negative count and falls through to the clock time.
    const qint64 days = time.date().daysTo(now.date());
    if (days >= 3)
        return time.toString(QStringLiteral("yyyy-MM-dd"));
    if (days == 2)
        return QStringLiteral("前天");
    if (days == 1)
        return QStringLiteral("昨天");
    return time.toString(QStringLiteral("hh:mm:ss"));
}

void FTShareMsgListModel::refresh()
{
    // The table's own signals are not forwarded, so the whole reload has to sit inside one reset.
    beginResetModel();
    m_table->setFilter(QStringLiteral("orgid = ? and filestate >= 0"), { DataManager::getInstance()->orgId() });
    m_table->setSort(0, Qt::DescendingOrder);
    m_table->select();
    // rowCount() covers only rows already fetched, and this model offers views no fetchMore, so
    // everything is loaded here.
    while (m_table->canFetchMore())
        m_table->fetchMore();
    endResetModel();
}

QModelIndex FTShareMsgListModel::mapToSource(const QModelIndex &index) const
{
    return m_table->index(index.row(), 0);
}

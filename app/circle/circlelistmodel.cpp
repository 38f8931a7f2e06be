/*
 * Presents one filtered, read-only view of the circle table by forwarding rows, roles and data to
 * a table model it owns. A changed organisation shows only after refresh, which selects again
 * inside a model reset.
 */
#include "circlelistmodel.h"

#include "cdatabase.h"
#include "circletablemodel.h"

CircleListModel::CircleListModel(int type, QObject *parent)
    : QAbstractListModel(parent)
    , m_table(new CircleTableModel(QSqlDatabase::database(CDatabase::getInstance()->databaseFile(), true), nullptr))
    , m_type(type)
    , m_orgid(QStringLiteral(""))
{
}

CircleListModel::~CircleListModel()
{
    delete m_table;
}

int CircleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant CircleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    return m_table->data(m_table->index(index.row(), 0), role);
}

QHash<int, QByteArray> CircleListModel::roleNames() const
{
    return m_table->roleNames();
}

void CircleListModel::refresh()
{
    beginResetModel();
    // The user's own: the circles kept as his own, and those of the organisation he administers
    // or belongs to (a circle he made lands there too).
    if (m_type == 1)
        m_table->setFilter(QStringLiteral("orgid = ?"), { m_orgid });
    else
        m_table->setFilter(QStringLiteral("(orgid = '' or (orgid = ? and usertype in (0, 1)))"), { m_orgid });
    m_table->select();
    // Drains the paging here, because rowCount reports only the rows fetched so far.
    while (m_table->canFetchMore())
        m_table->fetchMore();
    endResetModel();
}

void CircleListModel::setOrgId(QString orgid)
{
    // A null QString would bind as SQL NULL, and "orgid = NULL" matches no row, not even one with
    // an empty orgid.
    m_orgid = orgid.isNull() ? QStringLiteral("") : orgid;
}

#include "circleuserlistmodel.h"

#include "cdatabase.h"
#include "circleusertablemodel.h"
#include "utils.h"

namespace {
// Column of userstat in table circleuser.
const int UserStatColumn = 6;
} // namespace

CircleUserListModel::CircleUserListModel(QString circleid, QObject *parent)
    : QAbstractListModel(parent)
    , m_circleid(circleid)
    , m_table(new CircleUserTableModel(QSqlDatabase::database(CDatabase::getInstance()->databaseFile(), true), nullptr))
{
}

CircleUserListModel::~CircleUserListModel()
{
    delete m_table;
}

int CircleUserListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant CircleUserListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || role < IdRole || role > UserNameRole)
        return QVariant();
    const QModelIndex source = m_table->index(index.row(), 0);
    if (role == UserNameRole)
        return Utils::getInstance()->parseCard(m_table->data(source, CircleUserTableModel::UserNameRole).toString());
    return m_table->data(source, role);
}

QHash<int, QByteArray> CircleUserListModel::roleNames() const
{
    return { { IdRole, "id" }, { LoginEkidRole, "loginekid" }, { CircleIdRole, "circleid" },
        { UserEkidRole, "userekid" }, { UserCardRole, "usercard" }, { UserTypeRole, "usertype" },
        { UserNameRole, "username" } };
}

void CircleUserListModel::refresh()
{
    beginResetModel();
    m_table->setFilter(QStringLiteral("circleid = ?"), { m_circleid });
    m_table->setSort(UserStatColumn, Qt::AscendingOrder);
    m_table->select();
    while (m_table->canFetchMore())
        m_table->fetchMore();
    endResetModel();
}

QVariant CircleUserListModel::toList()
{
    refresh();
    QVariantList members;
    for (int row = 0; row < rowCount(); ++row) {
        const QVariantMap card = data(index(row, 0), UserNameRole).toMap();
        members.append(QVariantMap { { QStringLiteral("contactid"), data(index(row, 0), IdRole) },
            { QStringLiteral("contactname"), card.value(QStringLiteral("name")).toString() },
            { QStringLiteral("contactekid"), data(index(row, 0), UserEkidRole) },
            { QStringLiteral("contactphone"), card.value(QStringLiteral("phone")).toString() },
            { QStringLiteral("contactuserpic"), QString() },
            { QStringLiteral("contactcompany"), card.value(QStringLiteral("company")).toString() } });
    }
    return members;
}

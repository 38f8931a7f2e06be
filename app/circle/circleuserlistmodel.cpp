/*
 * Presents the members of one circle to a view by wrapping a CircleUserTableModel of its own. The
 * constructor loads nothing, so refresh has to run before there are rows to show. data hands most
 * roles straight to the table, while UserNameRole goes through memberCard, which fills gaps in the
 * card from the emp model. toList refreshes first and then reads the same roles.
 */
#include "circleuserlistmodel.h"

#include "cdatabase.h"
#include "circleusertablemodel.h"
#include "datamanager.h"
#include "emptablemodel.h"
#include "utils.h"

namespace {
// Column of userstat in table circleuser.
const int UserStatColumn = 6;
} // namespace

// The table model is separate from the one CDatabase hands out, so the filter and sort set in
// refresh do not disturb other users of that one. It has no parent, hence the delete in the
// destructor.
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
    // The first six roles have the same numbers in both enums, UserCardRole falling on the table's
    // username, so they pass unchanged. UserNameRole has the number of the table's UserStatRole
    // and must be caught here, or the presence state would be returned.
    if (role == UserNameRole)
        return memberCard(source);
    return m_table->data(source, role);
}

// The member's card; a card without a post or a phone takes what the directory has for him (the
// creator's own card carries no post, one admitted on his join request is kept by his name alone).
QVariantMap CircleUserListModel::memberCard(const QModelIndex &source) const
{
    QVariantMap card
        = Utils::getInstance()->parseCard(m_table->data(source, CircleUserTableModel::UserNameRole).toString());
    const QString post = QStringLiteral("post");
    const QString phone = QStringLiteral("phone");
    // A card with both fields needs no look-up in the directory.
    if (!card.value(post).toString().isEmpty() && !card.value(phone).toString().isEmpty())
        return card;
    auto *employees = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    if (!employees)
        return card;
    const QString ekid = m_table->data(source, CircleUserTableModel::UserEkidRole).toString();
    const EmpRecord stored = employees->getEmpByEkid(DataManager::getInstance()->orgId().toInt(), ekid);
    if (card.value(post).toString().isEmpty() && !stored.post.isEmpty())
        card.insert(post, stored.post);
    if (card.value(phone).toString().isEmpty() && !stored.phone.isEmpty())
        card.insert(phone, stored.phone);
    return card;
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
    // rowCount reports only the rows the table has loaded, so every batch is fetched inside the
    // reset; rows fetched later would change the count without the views being told.
    while (m_table->canFetchMore())
        m_table->fetchMore();
    endResetModel();
}

QVariant CircleUserListModel::toList()
{
    // This resets the model, so attached views lose their current indexes.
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

/*
 * Shows the customer table to views through a table model of its own. Views ask by this model's
 * role numbers, and data() translates them to the table's numbers by way of the column name. Rows
 * are loaded by refresh().
 */
#include "orgcrmuserlistmodel.h"

#include "datamanager.h"
#include "orgcrmusertablemodel.h"

#include <QSqlDatabase>

// The table model gets no parent, so the destructor has to delete it.
OrgCrmUserListModel::OrgCrmUserListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(new OrgCrmUserTableModel(
          QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
{
}

OrgCrmUserListModel::~OrgCrmUserListModel()
{
    delete m_table;
}

int OrgCrmUserListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant OrgCrmUserListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const QByteArray name = roleNames().value(role);
    if (name.isEmpty())
        return QVariant();
    // The table's roles include picture columns that this list leaves out, so the numbers cannot
    // be passed on as they are.
    return m_table->data(m_table->index(index.row(), 0), m_table->roleNames().key(name));
}

QHash<int, QByteArray> OrgCrmUserListModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { 257, "id" }, { 258, "orgid" }, { 259, "loginekid" },
        { 260, "createekid" }, { 261, "crmuserekid" }, { 262, "crmuserid" }, { 263, "crmusername" }, { 264, "job" },
        { 265, "company" }, { 266, "phone" }, { 267, "tel" }, { 268, "email" }, { 269, "address" },
        { 270, "remark" }, { 271, "gender" }, { 272, "qq" }, { 273, "notes" }, { 274, "orderid" },
        { 275, "usertype" }, { 276, "createdate" }, { 277, "editdate" } };
    return names;
}

void OrgCrmUserListModel::refresh()
{
    beginResetModel();
    // The null test is needed because in SQL a comparison of null with 3 is not true, and such
    // rows would drop out. The reload sits between the reset calls so that views discard their old
    // rows.
    m_table->setFilter(QStringLiteral("orgid = ? and (createtype is null or createtype != 3)"),
        { OrgCrmUserTableModel::organisation() });
    m_table->selectAll();
    endResetModel();
}

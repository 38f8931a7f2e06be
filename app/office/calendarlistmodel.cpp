/*
 * Presents one part of the calendar table, chosen by refresh(), as a flat list for views. Each
 * list owns a CalendarTableModel, so the filter of one does not disturb the other. Most roles pass
 * through as stored; data() turns creator and share ids into employee records and splits the
 * reminders. The list has no entries of its own choosing until refresh() has run, and it must be
 * called again after each merge.
 */
#include "calendarlistmodel.h"

#include "calendartablemodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "emptablemodel.h"

#include <QSqlDatabase>

namespace {

EmpTableModel *employees()
{
    return qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
}

} // namespace

CalendarListModel::CalendarListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(
          new CalendarTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
{
}

CalendarListModel::~CalendarListModel()
{
    // The table model was created without a parent, so it is deleted here.
    delete m_table;
}

void CalendarListModel::refresh(int kind)
{
    // Filter, sort order and rows all change between the two reset calls, so views never see a
    // half-changed list.
    beginResetModel();
    m_table->setFilter(
        kind == 0 ? QStringLiteral("orgid = ? and editstatus != 1") : QStringLiteral("orgid = ? and editstatus = 1"),
        { DataManager::getInstance()->orgId() });
    // A merge replaces a changed entry by deleting and inserting it, so it gets a new id and moves
    // towards the end.
    m_table->setSort(m_table->fieldIndex(QStringLiteral("id")), Qt::AscendingOrder);
    m_table->selectAll();
    endResetModel();
}

int CalendarListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant CalendarListModel::stored(int row, int role) const
{
    return m_table->data(m_table->index(row, 0), role);
}

QVariantList CalendarListModel::sharedWith(int row) const
{
    EmpTableModel *emp = employees();
    if (!emp)
        return {};
    const int orgid = stored(row, CalendarTableModel::OrgIdRole).toInt();
    const QStringList parts = stored(row, CalendarTableModel::ShareListRole).toString().split(QLatin1Char(';'));
    QVariantList list;
    // Share type 0 means everybody and ignores the parts, 1 reads them as departments, 2 as single
    // employees: type 2 with "12;15" gives two records. Another type gives an empty list.
    switch (stored(row, CalendarTableModel::ShareTypeRole).toInt()) {
    case 0:
        return emp->getAllEmpList();
    case 1:
        for (const QString &dept : parts)
            list += emp->getEmp(orgid, dept);
        return list;
    case 2:
        for (const QString &ekid : parts)
            list.append(emp->getEmpByEkidOld(orgid, ekid));
        return list;
    default:
        return list;
    }
}

QVariant CalendarListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    // Views also ask for standard roles such as decoration or font, which are no columns of the
    // table.
    if (!roleNames().contains(role))
        return QVariant();
    const int row = index.row();
    switch (role) {
    case CalendarTableModel::CreateEkidRole: {
        EmpTableModel *emp = employees();
        // Looked up at each call, so the view gets the employee data as it is now; an empty map
        // when the employee table is not available.
        return emp ? emp->getEmpByEkidOld(stored(row, CalendarTableModel::OrgIdRole).toInt(),
                   stored(row, CalendarTableModel::CreateEkidRole).toString())
                   : QVariantMap();
    }
    case CalendarTableModel::ShareListRole:
        return sharedWith(row);
    case CalendarTableModel::WarnRole:
        // The stored text "5;30" becomes the list "5", "30".
        return stored(row, role).toString().split(QLatin1Char(';'));
    default:
        return stored(row, role);
    }
}

QHash<int, QByteArray> CalendarListModel::roleNames() const
{
    return m_table->roleNames();
}

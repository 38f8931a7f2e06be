#include "schedulelistmodel.h"

#include "datamanager.h"
#include "scheduletablemodel.h"

#include <QSqlDatabase>

ScheduleListModel::ScheduleListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(
          new ScheduleTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
    , m_decoder(nullptr, true)
{
}

ScheduleListModel::~ScheduleListModel()
{
    delete m_table;
}

int ScheduleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant ScheduleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    if (!roleNames().contains(role))
        return QVariant();
    const QModelIndex cell = m_table->index(index.row(), 0);
    return m_decoder.shown(roleNames().value(role), m_table->data(cell, role),
        m_table->data(cell, ScheduleTableModel::OrgIdRole).toInt(), m_table->data(cell, ScheduleTableModel::EndDateRole));
}

QHash<int, QByteArray> ScheduleListModel::roleNames() const
{
    return m_table->roleNames();
}

void ScheduleListModel::setOrgId(const QString &orgId)
{
    m_orgId = orgId;
}

void ScheduleListModel::refresh(int kind)
{
    beginResetModel();
    m_decoder.clear();
    const QString condition = kind == 0 ? QStringLiteral("orgid = ? and editstatus != 1")
                                        : QStringLiteral("orgid = ? and editstatus = 1");
    m_table->setFilter(condition, { DataManager::getInstance()->orgId() });
    m_table->setSort(m_table->fieldIndex(QStringLiteral("lastdate")), Qt::DescendingOrder);
    m_table->selectAll();
    endResetModel();
}

#include "planlistmodel.h"

#include "datamanager.h"
#include "plantablemodel.h"

#include <QSqlDatabase>

PlanListModel::PlanListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_table(new PlanTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr))
    , m_decoder(m_table)
{
}

PlanListModel::~PlanListModel()
{
    delete m_table;
}

int PlanListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->rowCount();
}

QVariant PlanListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    if (!roleNames().contains(role))
        return QVariant();
    const QModelIndex cell = m_table->index(index.row(), 0);
    return m_decoder.shown(roleNames().value(role), m_table->data(cell, role),
        m_table->data(cell, PlanTableModel::OrgIdRole).toInt(), m_table->data(cell, PlanTableModel::EndDateRole));
}

QHash<int, QByteArray> PlanListModel::roleNames() const
{
    return m_table->roleNames();
}

void PlanListModel::setOrgId(const QString &orgId)
{
    m_orgId = orgId;
}

void PlanListModel::setDataSrc(const int &datasrc)
{
    m_dataSrc = datasrc;
}

void PlanListModel::setEditStatus(const int &editStatus)
{
    m_editStatus = editStatus;
}

void PlanListModel::refresh(int kind)
{
    beginResetModel();
    m_decoder.clear();
    const QString orgId = DataManager::getInstance()->orgId();
    switch (kind) {
    case 0:
        m_table->setFilter(QStringLiteral("orgid = ? and datasrc = 1 and editstatus != 1"), { orgId });
        break;
    case 1:
        m_table->setFilter(QStringLiteral("orgid = ? and datasrc = 1 and editstatus = 1"), { orgId });
        break;
    case 2:
        m_table->setFilter(QStringLiteral("orgid = ? and datasrc = ?"), { orgId, m_dataSrc });
        break;
    default:
        break;
    }
    m_table->setSort(m_table->fieldIndex(QStringLiteral("lastdate")), Qt::DescendingOrder);
    m_table->selectAll();
    endResetModel();
}

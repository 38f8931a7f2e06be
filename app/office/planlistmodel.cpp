/*
 * Supplies the SQL filters for the plan lists; the base class runs them, and the chosen kind alone
 * decides which rows appear.
 */
#include "planlistmodel.h"

#include "datamanager.h"
#include "plantablemodel.h"

#include <QSqlDatabase>

PlanListModel::PlanListModel(QObject *parent)
    : OfficeListModel(
          new PlanTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr),
          PlanTableModel::OrgIdRole, PlanTableModel::EndDateRole, false, parent)
{
}

PlanListModel::~PlanListModel() = default;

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
    // Read at each refresh, so after a change of organisation the next refresh follows it; the
    // recorded m_orgId takes no part.
    const QString orgId = DataManager::getInstance()->orgId();
    switch (kind) {
    case 0:
        reload(QStringLiteral("orgid = ? and datasrc = 1 and editstatus != 1"), { orgId });
        break;
    case 1:
        reload(QStringLiteral("orgid = ? and datasrc = 1 and editstatus = 1"), { orgId });
        break;
    // Until setDataSrc() is called the source is -1, which matches neither 1 nor 2.
    case 2:
        reload(QStringLiteral("orgid = ? and datasrc = ?"), { orgId, m_dataSrc });
        break;
    default:
        reload(QString(), {});
        break;
    }
}

/*
 * Selects the open or the finished schedules of the current organisation and leaves reading them
 * to the base class.
 */
#include "schedulelistmodel.h"

#include "datamanager.h"
#include "scheduletablemodel.h"

#include <QSqlDatabase>

ScheduleListModel::ScheduleListModel(QObject *parent)
    : OfficeListModel(
          new ScheduleTableModel(QSqlDatabase::database(DataManager::getInstance()->getDatabaseFile(), true), nullptr),
          ScheduleTableModel::OrgIdRole, ScheduleTableModel::EndDateRole, true, parent)
{
}

ScheduleListModel::~ScheduleListModel() = default;

void ScheduleListModel::setOrgId(const QString &orgId)
{
    m_orgId = orgId;
}

void ScheduleListModel::refresh(int kind)
{
    // In SQL neither condition holds for a null "editstatus", so such a row would appear in
    // neither list.
    reload(kind == 0 ? QStringLiteral("orgid = ? and editstatus != 1") : QStringLiteral("orgid = ? and editstatus = 1"),
        { DataManager::getInstance()->orgId() });
}

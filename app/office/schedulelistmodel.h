#pragma once

#include "officelistmodel.h"

// A list of schedules of the current organisation for the views (roles are the schedule table's
// columns): kind 0 the open ones, any other kind the finished ones; newest change first. Values
// are decoded as in the plan lists; colleague sources also carry "phone".
class ScheduleListModel : public OfficeListModel
{
    Q_OBJECT

public:
    explicit ScheduleListModel(QObject *parent = nullptr);
    ~ScheduleListModel() override;

    // Recorded only: the rows are always those of the current organisation.
    void setOrgId(const QString &orgId);
    QString orgId() const { return m_orgId; }
    void refresh(int kind);

private:
    QString m_orgId;
};

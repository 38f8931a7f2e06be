#pragma once

#include "officelistmodel.h"

// A list of plans for the views (roles are the plan table's columns): kind 0 the own open plans,
// 1 the own finished ones, 2 the plans of the recorded source, all of the current organisation;
// newest change first. Dates come as texts, creator, executors and readers as colleague records,
// "srclist" as source maps, a caption on one line and "editstatus" 5 for an open plan whose end
// has passed.
class PlanListModel : public OfficeListModel
{
    Q_OBJECT

public:
    explicit PlanListModel(QObject *parent = nullptr);
    ~PlanListModel() override;

    void setOrgId(const QString &orgId);
    void setDataSrc(const int &datasrc);
    void setEditStatus(const int &editStatus);
    // Reads the rows again (a model reset); a kind other than 0, 1 and 2 keeps the last filter.
    void refresh(int kind);

private:
    QString m_orgId;
    int m_dataSrc = -1;
    int m_editStatus = -1;
};

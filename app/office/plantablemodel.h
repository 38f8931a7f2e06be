#pragma once

#include "officetablemodel.h"

#include <QVariantMap>

// The project plans the service reported to each account (table plan): one row per account,
// organisation, plan and source (datasrc 1 own plans, 2 colleagues' plans). Only a merge of a
// server list writes it.
class PlanTableModel : public OfficeTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        PlanIdRole,
        PlanTypeRole,
        CreateEkidRole,
        CreateDateRole,
        LastDateRole,
        StartDateRole,
        EndDateRole,
        CaptionRole,
        ContentRole,
        SrcListRole,
        UserListRole,
        ReferListRole,
        ExtraRole,
        DataSrcRole,
        CompletionRateRole,
        EditStatusRole,
        ReferStatusRole,
    };
    enum DataSrc { OwnPlans = 1, OtherPlans = 2 };

    PlanTableModel(QSqlDatabase db, QObject *parent);
    ~PlanTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // The newest change of the account's rows of that organisation and source; 0 when none.
    double getLastDate(QString orgid, int datasrc);
    // Merges a reply's "planlist" into the account's rows of that organisation and source, in one
    // transaction: edittype 2 removes the plan, anything else replaces its whole row.
    Q_INVOKABLE void updatePlan(int orgid, int datasrc, QVariant variant);
    // One stored plan of the account and organisation, from either source; only "planid" and
    // "caption" (both the given id) when none is stored.
    QVariantMap getPlanByPlanId(int orgid, QString planid);
};

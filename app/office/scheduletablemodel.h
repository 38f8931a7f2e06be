#pragma once

#include "officetablemodel.h"

#include <QVariantMap>

// The schedules the service reported to each account (table schedule): one row per account,
// organisation and schedule. Only a merge of a server list writes it.
class ScheduleTableModel : public OfficeTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        MsgIdRole,
        CreateEkidRole,
        CreateDateRole,
        LastDateRole,
        StartDateRole,
        EndDateRole,
        CaptionRole,
        ContentRole,
        SrcListRole,
        UserListRole,
        ExtraRole,
        EditStatusRole,
        ImportantRole,
        Warn1Role,
        Warn2Role,
        Warn3Role,
    };

    ScheduleTableModel(QSqlDatabase db, QObject *parent);
    ~ScheduleTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // The newest change of the account's rows of that organisation; 0 when none.
    double getLastDate(QString orgid);
    // Merges a reply's "schelist" into the account's rows of that organisation, in one
    // transaction: edittype 2 removes the schedule, anything else replaces its whole row.
    Q_INVOKABLE void updateSchedule(int orgid, QVariant variant);
};

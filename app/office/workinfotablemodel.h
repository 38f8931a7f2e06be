#pragma once

#include "csqltablemodel.h"

#include <QVariantList>

// The handling entries (comments and progress reports) of plans and schedules whose details the
// client fetched (table workinformation); type 0 entries of a plan, 1 of a schedule. An answer
// replaces the stored entries of its record whole.
class WorkInfoTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        TypeRole,
        MsgIdRole,
        UserIdRole,
        ReferRole,
        CompletionRateRole,
        ReferDateRole,
        IsDiaryRole,
        ExtraRole,
    };
    enum Type { PlanEntries = 0, ScheduleEntries = 1 };

    WorkInfoTableModel(QSqlDatabase db, QObject *parent);
    ~WorkInfoTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // {"orgid", "type", "msgid", "referlist": [{"userid", "refer", "completionrate", "referdate",
    // "isdiary"}]}: replaces the record's stored entries, in one transaction.
    Q_INVOKABLE void updateWorkInfo(QVariant variant);
    void delWorkInfo(int orgid, int type, const QString &msgid);
    // The work-board items of one author's entries of a day "yyyyMMdd", or of the 24 hours from a
    // moment "yyyyMMdd hh:mm:ss"; entries of records not stored are left out.
    QVariantList getDayWorkInfos(QString userid, QString date);
    QVariantList getDayWorkInfosAfter(QString userid, QString date);

private:
    QVariantList itemsBetween(const QString &userid, double start, double end);
    QVariantMap item(int type, const QString &msgid, double referdate, const QString &refer);
};

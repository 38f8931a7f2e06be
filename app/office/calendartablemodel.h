#pragma once

#include "csqltablemodel.h"

#include <QVariantMap>

// The shared calendar entries the service reported to each account (table calendar): at most one
// row per account, organisation and entry id; dates are kept as the service's texts.
class CalendarTableModel : public CSqlTableModel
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
        ContentRole,
        ShareTypeRole,
        ShareListRole,
        ExtraRole,
        EditStatusRole,
        ImportantRole,
        WarnRole,
    };

    CalendarTableModel(QSqlDatabase db, QObject *parent);
    ~CalendarTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges one reply ({"data": [entries], "getdate"}) into the account's rows of an organisation,
    // in one transaction: a stored entry changes only with edittype 1 (replaced) or 2 (deleted);
    // a new one is inserted unless its edittype is 2. Runs by name on a task thread.
    Q_INVOKABLE void updateCalendar(QString orgid, QVariant variant);
    // The fetch cursor: the newest "lastdate" text of the account's rows of the organisation.
    QString getLastDate(QString orgid);
    // Every column of one stored entry by name; empty when none.
    QVariantMap getCalendarbyMsgid(QString orgid, QString msgid);
    // The share list of the user's newest own entry in the current organisation.
    QString getLastCalShareList();

    // The row values of one reply entry (without account, organisation and lastdate).
    static QMap<int, QVariant> entryRow(const QJsonObject &entry);
};

#pragma once

#include "csqltablemodel.h"

#include <QList>
#include <QPair>

// Base of the plan and schedule tables: the merge of a server list, in one transaction.
class OfficeTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    using Columns = QList<QPair<int, const char *>>;

    OfficeTableModel(const QString &table, QSqlDatabase db, QObject *parent);
    ~OfficeTableModel() override;

protected:
    // Merges the entries of list into the rows of scope (role -> value): an entry with edittype 2
    // removes the row of its id (idRole, read from the entry's idKey) when there is one; any
    // other entry replaces that row whole with scope, its id and the columns read from it (a
    // missing value is written as NULL).
    void mergeEntries(const QVariant &list, const QMap<int, QVariant> &scope, int idRole, const QString &idKey,
        const Columns &columns);
};

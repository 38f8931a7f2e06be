/*
 * Applies a server list to a table entry by entry, as deletions or whole-row replacements, and
 * commits once after the last entry.
 */
#include "officetablemodel.h"

#include "sqltransaction.h"

OfficeTableModel::OfficeTableModel(const QString &table, QSqlDatabase db, QObject *parent)
    : CSqlTableModel(table, db, parent)
{
}

OfficeTableModel::~OfficeTableModel() = default;

void OfficeTableModel::mergeEntries(const QVariant &list, const QMap<int, QVariant> &scope, int idRole,
    const QString &idKey, const Columns &columns)
{
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : list.toList()) {
        const QVariantMap entry = item.toMap();
        QMap<int, QVariant> key = scope;
        // Deletion is keyed by scope and id together, so the same id under another scope is left
        // alone.
        key.insert(idRole, entry.value(idKey));
        if (entry.value(QStringLiteral("edittype")).toInt() == 2) {
            if (!selectOneRow({ idRole }, key).isEmpty())
                deleteOneRow(key);
            continue;
        }
        QMap<int, QVariant> row = key;
        // Columns are inserted after the key, so one that repeats a role of the scope or the id
        // would overwrite it.
        for (const auto &column : columns)
            row.insert(column.first, entry.value(QLatin1String(column.second)));
        replaceOneRow(row);
    }
    transaction.commit();
}

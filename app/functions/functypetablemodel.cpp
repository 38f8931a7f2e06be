/*
 * Keeps the function categories of the current organisation and account, and lists them in their
 * stored order. Categories arrive attached to functions: updateFuncType picks them out of each
 * element's parameter object and writes one row per code, and getFuncTypes reads those rows back.
 */
#include "functypetablemodel.h"

#include "datamanager.h"
#include "ekloggermanager.h"
#include "funclisttablemodel.h"
#include "sqltransaction.h"

#include <QJsonDocument>
#include <QJsonObject>

FuncTypeTableModel::FuncTypeTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("functype"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FuncTypeTableModel") }, EKSDK_NAMESPACE::Trace);
}

FuncTypeTableModel::~FuncTypeTableModel() = default;

QHash<int, QByteArray> FuncTypeTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { FunTypeCodeRole, "funtypecode" }, { FunTypeNameRole, "funtypename" },
        { FunTypeOrderRole, "funtypeorder" } };
    return names;
}

QVariantList FuncTypeTableModel::getFuncTypes()
{
    QVariantList list;
    QSqlQuery query = newQuery();
    // A failed query gives an empty list, which a caller cannot tell from having no categories.
    if (!execQuery(query,
            QStringLiteral("select funtypecode, funtypename from functype where orgid = ? and loginekid = ? "
                           "order by funtypeorder"),
            { DataManager::getInstance()->orgId(), DataManager::getInstance()->myselfText() }))
        return list;
    while (query.next()) {
        list.append(QVariantMap { { QStringLiteral("funtypecode"), query.value(0).toInt() },
            { QStringLiteral("funtypename"), query.value(1).toString() } });
    }
    return list;
}

// Categories that the list does not mention keep their rows, so a partial list can be passed.
void FuncTypeTableModel::updateFuncType(const QList<QVariant> &list)
{
    const QString orgId = DataManager::getInstance()->orgId();
    const QString ekid = DataManager::getInstance()->myselfText();
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : list) {
        const QJsonObject parameter = FuncListTableModel::jsonObjectOf(item.toMap().value(QStringLiteral("parameter")));
        // Going through QVariant accepts a code sent as a number or as text, so 3 and "3" both
        // give 3; a missing code becomes 0.
        const QMap<int, QVariant> key { { LoginEkidRole, ekid }, { OrgIdRole, orgId },
            { FunTypeCodeRole, parameter.value(QStringLiteral("funtypecode")).toVariant().toInt() } };
        // Drops the row left by an earlier call or element. If two functions carry category 3 with
        // orders 1 and 2, the second replaces the first and order 2 stays.
        if (!selectOneRow({ IdRole }, key).isEmpty())
            deleteOneRow(key);
        QMap<int, QVariant> row = key;
        row.insert(FunTypeNameRole, parameter.value(QStringLiteral("funtypename")).toVariant().toString());
        row.insert(FunTypeOrderRole, parameter.value(QStringLiteral("funtypeorder")).toVariant().toInt());
        replaceOneRow(row);
    }
    transaction.commit();
}

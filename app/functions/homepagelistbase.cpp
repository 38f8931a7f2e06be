/*
 * Supplies the row condition of the home-page lists and cuts a home-page array down to the entries
 * the catalogue knows.
 */
#include "homepagelistbase.h"

#include "funclistmodel.h"
#include "funclisttablemodel.h"

#include <QJsonObject>
#include <QSet>

HomePageListBase::HomePageListBase(QObject *parent)
    : FuncCatalogueListModel(parent)
{
}

QString HomePageListBase::rowFilter() const
{
    // Rows whose caption is NULL are left out too, since comparing NULL with '' is not true in
    // SQL.
    return QStringLiteral("orgid = ? and ishomepage = 1 and caption != '' ");
}

QJsonArray HomePageListBase::checkListData(FuncListModel *catalogue, const QJsonArray &array)
{
    // With a null catalogue the set stays empty and the result is an empty array.
    QSet<QString> known;
    for (int row = 0; catalogue && row < catalogue->rowCount(); ++row)
        known.insert(catalogue->data(catalogue->index(row), FuncListTableModel::FuncIdRole).toString());
    QJsonArray result;
    QSet<QString> seen;
    for (const QJsonValue &value : array) {
        const QJsonValue id = value.toObject().value(QStringLiteral("funid"));
        // A numeric funid is not converted: 12 becomes an empty id and its element is skipped.
        const QString funid = id.isString() ? id.toString() : QString();
        if (funid.isEmpty() || !known.contains(funid) || seen.contains(funid))
            continue;
        seen.insert(funid);
        result.append(value);
    }
    return result;
}

QStringList HomePageListBase::getFuncList()
{
    return m_table->getHomePageFuncIdList();
}

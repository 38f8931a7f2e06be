/*
 * Narrows the catalogue list to the functions not withdrawn and adds the two home-page roles to
 * the base's names.
 */
#include "funclistmodel.h"

#include "funclisttablemodel.h"

FuncListModel::FuncListModel(QObject *parent)
    : FuncCatalogueListModel(parent)
{
}

QHash<int, QByteArray> FuncListModel::roleNames() const
{
    QHash<int, QByteArray> names = FuncCatalogueListModel::roleNames();
    names.insert(FuncListTableModel::IsHomePageRole, "ishomepage");
    names.insert(FuncListTableModel::HomePageOrderRole, "homepageorder");
    return names;
}

QString FuncListModel::rowFilter() const
{
    // The single "?" receives the organisation that the base's refresh() binds.
    return QStringLiteral("orgid = ? and istatus != 2 ");
}

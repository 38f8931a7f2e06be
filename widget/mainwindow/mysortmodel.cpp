/*
 * Proxy model that forwards hasChildren and data to the source through mapToSource, answering
 * false or an empty QVariant while no source is set.
 */
#include "mysortmodel.h"

MySortModel::MySortModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

MySortModel::~MySortModel() = default;

bool MySortModel::hasChildren(const QModelIndex &parent) const
{
    return sourceModel() && sourceModel()->hasChildren(mapToSource(parent));
}

QVariant MySortModel::data(const QModelIndex &index, int role) const
{
    return sourceModel() ? sourceModel()->data(mapToSource(index), role) : QVariant();
}

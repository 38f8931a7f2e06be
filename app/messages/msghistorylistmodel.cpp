#include "msghistorylistmodel.h"

#include "datamanager.h"
#include "msgrecordtablemodel.h"

MsgHistoryListModel::MsgHistoryListModel(QString peerEkid, QObject *parent)
    : MsgBaseListModel(peerEkid, parent)
{
    refresh();
}

void MsgHistoryListModel::refresh()
{
    beginResetModel();
    // A record whose nodesplay was never written (NULL) is shown.
    QString filter = QStringLiteral(
        "msgstate != -1 and ekid = ? and orgid = ? and category = 0 and (nodesplay is null or nodesplay != 2)");
    QVariantList values { peerEkid(), DataManager::getInstance()->orgId() };
    if (!date().isEmpty()) {
        filter += QStringLiteral(" and datetime like ? escape '\\'");
        values << CSqlTableModel::likeEscaped(date()) + QLatin1Char('%');
    }
    table()->setFilter(filter, values);
    table()->setSort(9, Qt::AscendingOrder);
    table()->select();
    while (table()->canFetchMore())
        table()->fetchMore();
    init(table()->rowCount());
    endResetModel();
}

int MsgHistoryListModel::shortPage() const
{
    const int rest = totalCount() % pageSize();
    return rest == 0 ? pageSize() : rest;
}

int MsgHistoryListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || totalCount() == 0)
        return 0;
    return currentPage() == 1 ? shortPage() : pageSize();
}

QModelIndex MsgHistoryListModel::mapToSource(const QModelIndex &index) const
{
    if (currentPage() < 2)
        return table()->index(index.row(), 0);
    return table()->index(shortPage() + (currentPage() - 2) * pageSize() + index.row(), 0);
}

int MsgHistoryListModel::getMoreRecords(int, int)
{
    return 0;
}

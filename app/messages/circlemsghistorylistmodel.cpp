/*
 * Loads a circle's whole history into the table, then exposes one page of it at a time. refresh()
 * must run first, since the page arithmetic of rowCount() and mapToSource() rests on the total it
 * passes to init(). The remainder sits on page 1, so later pages are full.
 */
#include "circlemsghistorylistmodel.h"

#include "circlemsgtablemodel.h"
#include "messagestore.h"

namespace {
// Column of datetime in table circlemsg.
const int DatetimeColumn = 8;
} // namespace

CircleMsgHistoryListModel::CircleMsgHistoryListModel(const QString &circleid, QObject *parent)
    : CircleMsgBaseListModel(circleid, parent)
{
}

void CircleMsgHistoryListModel::refresh()
{
    beginResetModel();
    // In SQL a comparison with null is not true, so rows without a nodisplay value need their own
    // test to be kept.
    QString filter = QStringLiteral("msgstate != -1 and circleid = ? and orgid = ? and (nodisplay is null or "
                                    "nodisplay != 2)");
    QVariantList values { circleid(), MessageStore::orgId() };
    if (!date().isEmpty()) {
        filter += QStringLiteral(" and datetime like ?");
        values << date() + QLatin1Char('%');
    }
    table()->setFilter(filter, values);
    table()->setSort(DatetimeColumn, Qt::AscendingOrder);
    table()->select();
    // rowCount() counts fetched rows only, so everything is loaded before the total is taken.
    while (table()->canFetchMore())
        table()->fetchMore();
    init(table()->rowCount());
    endResetModel();
}

int CircleMsgHistoryListModel::shortPage() const
{
    // With pages of ten, 23 messages leave 3 for page 1, while 20 leave no remainder and page 1
    // holds a full 10.
    const int rest = totalCount() % pageSize();
    return rest == 0 ? pageSize() : rest;
}

int CircleMsgHistoryListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || totalCount() == 0 || currentPage() < 1)
        return 0;
    return currentPage() == 1 ? shortPage() : pageSize();
}

QModelIndex CircleMsgHistoryListModel::mapToSource(const QModelIndex &index) const
{
    if (currentPage() < 2)
        return table()->index(index.row(), 0);
    // With 23 messages, page 2 starts at table row 3 and page 3 at 3 + 10 = 13.
    return table()->index(shortPage() + (currentPage() - 2) * pageSize() + index.row(), 0);
}

#include "msghistorylistmodel.h"

namespace {

// Pages read on each side of the one shown.
const int WindowPagesAround = 2;

} // namespace

MsgHistoryListModel::MsgHistoryListModel(QString peerEkid, QObject *parent)
    : MsgBaseListModel(peerEkid, parent)
{
    refresh();
}

void MsgHistoryListModel::refresh()
{
    beginResetModel();
    m_bound = {};
    m_windowSize = 0;
    init(table()->countHistory(peerEkid(), date()));
    loadWindowFor(currentPage());
    // The newest record read bounds the pages until the next count.
    if (m_windowFirst + m_windowSize == totalCount() && m_windowSize > 0) {
        const QModelIndex newest = table()->index(m_windowSize - 1, 0);
        m_bound.datetime = table()->data(newest, MsgRecordTableModel::DatetimeRole).toString();
        m_bound.id = table()->data(newest, MsgRecordTableModel::IdRole).toInt();
    }
    endResetModel();
}

void MsgHistoryListModel::pageTurned()
{
    const int first = firstRowOf(currentPage());
    if (first < m_windowFirst || first + rowCount() > m_windowFirst + m_windowSize)
        loadWindowFor(currentPage());
}

void MsgHistoryListModel::loadWindowFor(int page)
{
    const int first = qMax(firstRowOf(page - WindowPagesAround), 0);
    const int end = qMin(firstRowOf(page + WindowPagesAround + 1), totalCount());
    m_windowFirst = first;
    m_windowSize = qMax(end - first, 0);
    table()->loadHistory(peerEkid(), date(), first, m_windowSize, totalCount(), m_bound);
}

int MsgHistoryListModel::shortPage() const
{
    const int rest = totalCount() % pageSize();
    return rest == 0 ? pageSize() : rest;
}

int MsgHistoryListModel::firstRowOf(int page) const
{
    return page < 2 ? 0 : shortPage() + (page - 2) * pageSize();
}

int MsgHistoryListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || totalCount() == 0)
        return 0;
    return currentPage() == 1 ? shortPage() : pageSize();
}

QModelIndex MsgHistoryListModel::mapToSource(const QModelIndex &index) const
{
    const int row = firstRowOf(currentPage()) + index.row() - m_windowFirst;
    if (row < 0 || row >= m_windowSize)
        return QModelIndex();
    return table()->index(row, 0);
}

bool MsgHistoryListModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}

int MsgHistoryListModel::getMoreRecords(int, int)
{
    return 0;
}

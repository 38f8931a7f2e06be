/*
 * Pages through a history of which just a slice of rows is in memory. refresh() counts the records
 * and reads the pages around the current one; pageTurned() replaces that slice when the page
 * leaves it, first by reading on from its edge and otherwise by position. m_windowFirst and
 * m_windowSize say which history rows the table holds, so they have to change together with each
 * load: mapToSource() subtracts one and checks against the other.
 */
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
    if (m_windowFirst + m_windowSize == totalCount())
        m_bound = table()->historyKeyAt(m_windowSize - 1);
    endResetModel();
}

void MsgHistoryListModel::pageTurned()
{
    const int first = firstRowOf(currentPage());
    if (first < m_windowFirst || first + rowCount() > m_windowFirst + m_windowSize) {
        if (!loadWindowBeside(currentPage()))
            loadWindowFor(currentPage());
    }
}

// With 203 records in pages of ten and rows 173 to 202 loaded, turning to page 18 (rows 163 to
// 172) reads the 50 rows from 123 to 172, so four more turns back need no read.
bool MsgHistoryListModel::loadWindowBeside(int page)
{
    const int windowPages = 2 * WindowPagesAround + 1;
    const bool older = firstRowOf(page) < m_windowFirst;
    // The new window ends (or starts) at the loaded one and reaches as far past the page as the
    // window is wide.
    const int from = older ? qMax(firstRowOf(page - windowPages + 1), 0) : m_windowFirst + m_windowSize;
    const int to = older ? m_windowFirst : qMin(firstRowOf(page + windowPages), totalCount());
    const int count = to - from;
    if (m_windowSize == 0 || count <= 0 || count > 2 * windowPages * pageSize())
        return false;
    const MsgRecordTableModel::HistoryKey edge = table()->historyKeyAt(older ? 0 : m_windowSize - 1);
    // A read that brings another number of rows than expected is refused; pageTurned() then loads
    // the window by position instead.
    if (!edge.isSet() || table()->loadHistoryBeside(peerEkid(), date(), edge, older, count, m_bound) != count)
        return false;
    m_windowFirst = from;
    m_windowSize = count;
    return true;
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

// The short page comes first: 23 records in pages of ten start their pages at rows 0, 3 and 13.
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

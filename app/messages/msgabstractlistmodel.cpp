/*
 * Keeps the paging state of a chat list and turns pages within a model reset, leaving refresh() to
 * the concrete model. A new result reaches that state through init(), which sets the page count
 * and opens the last page, or the page refreshKeepingPage() put aside for it. Two further helpers
 * work on a count owned by the caller and reveal more rows as insertions, so that a view keeps its
 * place.
 */
#include "msgabstractlistmodel.h"

MsgAbstractListModel::MsgAbstractListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MsgAbstractListModel::revealMore(int available, int &revealed)
{
    const int step = 7;
    // With 10 rows available and 7 revealed, n is 3; with all revealed it is 0 and no signal is
    // sent.
    const int n = qMin(available - revealed, step);
    if (n <= 0)
        return;
    beginInsertRows(QModelIndex(), revealed, revealed + n - 1);
    revealed += n;
    endInsertRows();
}

int MsgAbstractListModel::growShown(QAbstractItemModel *source, int &revealed, const std::function<int()> &grow)
{
    bool inserted = false;
    const auto about = connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
        [this, &revealed, &inserted](const QModelIndex &, int first, int last) {
            // Rows among the shown ones go where they are; rows after them come next.
            const int at = qMin(first, revealed);
            beginInsertRows(QModelIndex(), at, at + last - first);
            inserted = true;
        });
    const auto done = connect(source, &QAbstractItemModel::rowsInserted, this,
        [this, &revealed](const QModelIndex &, int first, int last) {
            revealed += last - first + 1;
            endInsertRows();
        });
    const int added = grow();
    // The handlers hold references to revealed and to the local inserted, so they must be gone
    // before the method returns.
    disconnect(about);
    disconnect(done);
    if (!inserted && added > 0) {
        beginResetModel();
        revealed = qMin(revealed + added, source->rowCount());
        endResetModel();
    }
    return added;
}

QString MsgAbstractListModel::displayTime(const QDateTime &datetime)
{
    // daysTo counts calendar days, not spans of 24 hours, so at 00:01 a message from 23:59 already
    // gets the long form.
    if (datetime.daysTo(QDateTime::currentDateTime()) == 0)
        return datetime.toString(QStringLiteral("hh:mm:ss"));
    return datetime.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

void MsgAbstractListModel::showPage(int page)
{
    beginResetModel();
    m_currentPage = page;
    pageTurned();
    endResetModel();
}

void MsgAbstractListModel::firstPage()
{
    if (m_currentPage > 1)
        showPage(1);
}

void MsgAbstractListModel::prePage()
{
    if (m_currentPage > 1)
        showPage(m_currentPage - 1);
}

void MsgAbstractListModel::nextPage()
{
    if (m_currentPage < m_totalPage)
        showPage(m_currentPage + 1);
}

void MsgAbstractListModel::lastPage()
{
    if (m_currentPage < m_totalPage)
        showPage(m_totalPage);
}

void MsgAbstractListModel::changeDate(QDate date)
{
    m_date = date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    refresh();
}

int MsgAbstractListModel::init(const int &count)
{
    m_totalCount = count;
    // 21 rows make (21 - 1) / 10 + 1 = 3 pages, 20 rows make 2; a kept page 3 then falls back to
    // 2.
    m_totalPage = count < 1 ? 0 : (count - 1) / m_pageSize + 1;
    m_currentPage = m_keptPage > 0 ? qMin(m_keptPage, m_totalPage) : m_totalPage;
    m_keptPage = 0;
    return m_totalPage;
}

QString MsgAbstractListModel::msgIdOfRecord(int id) const
{
    const QHash<int, QByteArray> names = roleNames();
    const int idRole = names.key("id", -1);
    const int msgIdRole = names.key("msgid", -1);
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex shown = index(row, 0);
        if (shown.data(idRole).toInt() == id)
            return shown.data(msgIdRole).toString();
    }
    return QString();
}

void MsgAbstractListModel::refreshKeepingPage()
{
    m_keptPage = m_currentPage;
    refresh();
    // Cleared again in case refresh() did not reach init(); otherwise a later result would open on
    // this page.
    m_keptPage = 0;
}

#include "msgabstractlistmodel.h"

MsgAbstractListModel::MsgAbstractListModel(QObject *parent)
    : QAbstractListModel(parent)
{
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
    m_totalPage = count < 1 ? 0 : (count - 1) / m_pageSize + 1;
    m_currentPage = m_totalPage;
    return m_totalPage;
}

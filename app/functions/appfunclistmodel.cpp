/*
 * Guards reading and refilling of the home-page rows with one mutex.
 */
#include "appfunclistmodel.h"

#include <QMutexLocker>

AppFuncListModel::AppFuncListModel(QObject *parent)
    : HomePageListBase(parent)
{
}

QVariant AppFuncListModel::data(const QModelIndex &index, int role) const
{
    QMutexLocker lock(&m_mutex);
    return HomePageListBase::data(index, role);
}

void AppFuncListModel::refresh()
{
    QMutexLocker lock(&m_mutex);
    HomePageListBase::refresh();
}

void AppFuncListModel::refresh(FuncListModel *catalogue, const QJsonArray &array)
{
    // The views may call data() on this same thread while the reset is announced, so the mutex has
    // to be recursive.
    QMutexLocker lock(&m_mutex);
    beginResetModel();
    m_catalogue = catalogue;
    m_filtered = checkListData(catalogue, array);
    endResetModel();
}

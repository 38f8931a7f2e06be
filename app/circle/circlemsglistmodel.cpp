#include "circlemsglistmodel.h"

#include "circlemsgtablemodel.h"
#include "messagestore.h"

CircleMsgListModel::CircleMsgListModel(const QString &circleid, QObject *parent)
    : CircleMsgBaseListModel(circleid, parent)
{
    refresh();
}

int CircleMsgListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_revealed;
}

bool CircleMsgListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_revealed < table()->rowCount();
}

void CircleMsgListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    revealMore(table()->rowCount(), m_revealed);
}

void CircleMsgListModel::refresh()
{
    beginResetModel();
    table()->getMsgRecords(circleid(), MessageStore::orgId());
    m_revealed = table()->rowCount();
    endResetModel();
}

QModelIndex CircleMsgListModel::mapToSource(const QModelIndex &index) const
{
    return table()->index(index.row(), 0);
}

bool CircleMsgListModel::hasMoreRecords()
{
    return table()->hasMoreRecords(circleid());
}

// The window's rows move when older ones join it: views start over.
int CircleMsgListModel::getMoreRecords(int count)
{
    beginResetModel();
    const int added = table()->getMoreRecords(circleid(), count);
    m_revealed = qMin(m_revealed, table()->rowCount());
    endResetModel();
    return added;
}

void CircleMsgListModel::delMessageById(int id)
{
    table()->delCircleMsgById(id, false);
}

void CircleMsgListModel::cleanMessages()
{
    beginResetModel();
    table()->cleanCircleMsg(circleid());
    m_revealed = 0;
    endResetModel();
}

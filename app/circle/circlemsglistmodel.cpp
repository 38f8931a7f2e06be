/*
 * Shows views the first m_revealed rows of the message window that the table model has loaded.
 * Loading and deleting are passed on to that table, while this class keeps the revealed count and
 * the model signals in step with it.
 */
#include "circlemsglistmodel.h"

#include "circlemsgtablemodel.h"
#include "messagestore.h"

CircleMsgListModel::CircleMsgListModel(const QString &circleid, QObject *parent)
    : CircleMsgBaseListModel(circleid, parent)
{
    // In a constructor this virtual call runs this class's own refresh, even for a derived object.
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
    // Everything loaded is revealed at once, so canFetchMore stays false until the table holds
    // more rows than this.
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

// Older messages join the rows shown where they go: a view keeps its place.
int CircleMsgListModel::getMoreRecords(int count)
{
    return growShown(table(), m_revealed, [this, count] { return table()->getMoreRecords(circleid(), count); });
}

void CircleMsgListModel::delMessageById(int id)
{
    // Passing false hides the message and keeps its row in the database.
    table()->delCircleMsgById(id, false);
}

void CircleMsgListModel::cleanMessages()
{
    beginResetModel();
    table()->cleanCircleMsg(circleid());
    m_revealed = 0;
    endResetModel();
}

/*
 * Shows the first m_revealed rows of the table and keeps that number in step as records load,
 * join, move or leave. A list row and its table row have the same number, so a change among the
 * shown rows has to run between the matching begin and end calls, with m_revealed adjusted before
 * the end call. refresh() reveals everything loaded, whereas the group transmission load starts
 * from none and leaves the rest to fetchMore().
 */
#include "msgrecordlistmodel.h"

#include "datamanager.h"
#include "msgrecordtablemodel.h"

MsgRecordListModel::MsgRecordListModel(QString peerEkid, QObject *parent)
    : MsgBaseListModel(peerEkid, parent)
{
    refresh();
}

void MsgRecordListModel::refresh()
{
    beginResetModel();
    table()->getMsgRecords(peerEkid(), DataManager::getInstance()->orgId(), 0);
    m_revealed = table()->rowCount();
    endResetModel();
}

void MsgRecordListModel::refreshGroupTransModel()
{
    beginResetModel();
    table()->getMsgRecords(peerEkid(), DataManager::getInstance()->orgId(), 2);
    m_revealed = 0;
    endResetModel();
}

int MsgRecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_revealed;
}

bool MsgRecordListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_revealed < table()->rowCount();
}

void MsgRecordListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    revealMore(table()->rowCount(), m_revealed);
}

QModelIndex MsgRecordListModel::mapToSource(const QModelIndex &index) const
{
    return table()->index(index.row(), 0);
}

bool MsgRecordListModel::hasMoreRecords(int category)
{
    return table()->hasMoreRecords(peerEkid(), category);
}

// Older records join the rows shown where they go: a view keeps its place.
int MsgRecordListModel::getMoreRecords(int category, int count)
{
    return growShown(table(), m_revealed, [this, category, count] {
        return table()->getMoreRecords(peerEkid(), category, count);
    });
}

void MsgRecordListModel::addStoredRecords(const QVector<int> &ids, const QStringList &msgIds)
{
    growShown(table(), m_revealed, [this, &ids] { return table()->takeInRecords(peerEkid(), 0, ids); });
    emit sigAddItemsToList(msgIds);
}

void MsgRecordListModel::changeMsgStatus(int tableRole, const QVariant &value, const QString &msgid)
{
    const int row = table()->changeMsgStatus(tableRole, storedStatus(value), msgid);
    if (row < 0)
        return;
    if (row < m_revealed)
        emit dataChanged(index(row, 0), index(row, 0), rolesShowing(tableRole));
    if (tableRole != MsgRecordTableModel::DatetimeRole)
        return;
    const int before = table()->placeOfRetimed(row);
    // The target is the row to insert before, counted with the moved row still in place: for row
    // 5, both 5 and 6 mean that it stays, and Qt refuses such a move.
    if (before == row || before == row + 1)
        return;
    // The rows shown are the table's first ones: a move among them moves the row shown.
    if (row < m_revealed && before <= m_revealed) {
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), before);
        table()->moveLoadedRow(row, before);
        endMoveRows();
        return;
    }
    // The row or its target lies past the revealed rows, so a move among shown rows cannot
    // describe the change. m_revealed stays as it is, and another record may now fill the last
    // shown place.
    beginResetModel();
    table()->moveLoadedRow(row, before);
    endResetModel();
}

void MsgRecordListModel::removeRecord(int id)
{
    const int row = table()->rowOfRecord(id);
    if (row < 0)
        return;
    // A row past m_revealed is not part of the list yet, so its removal is not announced to the
    // views.
    if (row >= m_revealed) {
        table()->dropRow(row);
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    table()->dropRow(row);
    --m_revealed;
    endRemoveRows();
}

void MsgRecordListModel::delAllMsgRecord(int category)
{
    beginResetModel();
    table()->delAllMsgRecord(peerEkid(), category);
    m_revealed = 0;
    endResetModel();
}

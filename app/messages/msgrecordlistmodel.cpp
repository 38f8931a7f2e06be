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

// The window's rows move when older records join it: views start over.
int MsgRecordListModel::getMoreRecords(int category, int count)
{
    beginResetModel();
    const int added = table()->getMoreRecords(peerEkid(), category, count);
    m_revealed = qMin(m_revealed + added, table()->rowCount());
    endResetModel();
    return added;
}

void MsgRecordListModel::delAllMsgRecord(int category)
{
    beginResetModel();
    table()->delAllMsgRecord(peerEkid(), category);
    m_revealed = 0;
    endResetModel();
}

#pragma once

#include "msgbaselistmodel.h"

// The running conversation with one peer: the records its table loaded, revealed seven at a time
// to views that fetch lazily.
class MsgRecordListModel : public MsgBaseListModel
{
    Q_OBJECT

public:
    MsgRecordListModel(QString peerEkid, QObject *parent = nullptr);

    void refresh() override;
    // Group transmissions (category 2), revealed through fetchMore.
    void refreshGroupTransModel();
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QModelIndex mapToSource(const QModelIndex &index) const override;
    bool hasMoreRecords(int category);
    int getMoreRecords(int category, int count) override;
    // Records just stored (row ids and message ids, in the order they were stored) join the rows
    // where their times put them, the others staying; the views are told with sigAddItemsToList.
    void addStoredRecords(const QVector<int> &ids, const QStringList &msgIds);
    // The loaded record's row changes where it is, or moves to where its new time puts it; nothing
    // is read again.
    void changeMsgStatus(int tableRole, const QVariant &value, const QString &msgid) override;
    // The record's row leaves the list (the table is not written); the others stay where they are.
    void removeRecord(int id);
    virtual void delAllMsgRecord(int category);
};

#pragma once

#include "circlemsgbaselistmodel.h"

// The running conversation of one circle: the window its table loaded (every unread message, at
// least 3, and what paging added), revealed seven at a time to views that fetch lazily.
class CircleMsgListModel : public CircleMsgBaseListModel
{
    Q_OBJECT

public:
    CircleMsgListModel(const QString &circleid, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void refresh() override;
    QModelIndex mapToSource(const QModelIndex &index) const override;
    bool hasMoreRecords() override;
    int getMoreRecords(int count) override;
    void delMessageById(int id) override;
    void cleanMessages() override;
};

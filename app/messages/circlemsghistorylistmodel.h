#pragma once

#include "circlemsgbaselistmodel.h"

// Every message of one circle a history shows (optionally of one day), oldest first, in pages of
// ten: the newest page is full and the first holds the remainder. Empty until refreshed.
class CircleMsgHistoryListModel : public CircleMsgBaseListModel
{
    Q_OBJECT

public:
    CircleMsgHistoryListModel(const QString &circleid, QObject *parent = nullptr);

    void refresh() override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &index) const override;

private:
    int shortPage() const;
};

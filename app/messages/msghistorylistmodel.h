#pragma once

#include "msgbaselistmodel.h"

// Every visible record of one peer (optionally of one day), oldest first, in pages of ten; the
// newest page is always full and the first one holds the remainder.
class MsgHistoryListModel : public MsgBaseListModel
{
    Q_OBJECT

public:
    MsgHistoryListModel(QString peerEkid, QObject *parent = nullptr);

    void refresh() override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &index) const override;
    int getMoreRecords(int category, int count) override;

private:
    int shortPage() const;
};

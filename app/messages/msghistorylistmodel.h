#pragma once

#include "msgbaselistmodel.h"
#include "msgrecordtablemodel.h"

// Every visible record of one peer (optionally of one day), oldest first, in pages of ten; the
// newest page is always full and the first one holds the remainder. Opening counts the records;
// only a window of pages around the one shown is read, again when a page outside it is turned to.
// The pages keep to the records counted: a later one shows after the next refresh.
class MsgHistoryListModel : public MsgBaseListModel
{
    Q_OBJECT

public:
    MsgHistoryListModel(QString peerEkid, QObject *parent = nullptr);

    void refresh() override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &index) const override;
    // The history shows what the database holds: nothing is changed through it.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    int getMoreRecords(int category, int count) override;

protected:
    void pageTurned() override;

private:
    int shortPage() const;
    // The history row (0 the oldest) that a page starts with.
    int firstRowOf(int page) const;
    void loadWindowFor(int page);
    // Reads the window next to the one loaded, from its edge; false when it did not fit.
    bool loadWindowBeside(int page);

    int m_windowFirst = 0;
    int m_windowSize = 0;
    MsgRecordTableModel::HistoryKey m_bound;
};

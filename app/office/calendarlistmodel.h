#pragma once

#include <QAbstractListModel>

class CalendarTableModel;

// The calendar entries of the account in the current organisation: kind 0 the pending ones, any
// other kind the done ones, in the order they were merged. Roles are the table's columns; the
// creator and the shared colleagues come as employee records and the reminders as a list.
class CalendarListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit CalendarListModel(QObject *parent = nullptr);
    ~CalendarListModel() override;

    void refresh(int kind);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVariant stored(int row, int role) const;
    QVariantList sharedWith(int row) const;

    CalendarTableModel *m_table;
};

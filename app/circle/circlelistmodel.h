#pragma once

#include <QAbstractListModel>

class CircleTableModel;

// One kind of the account's circles for the views: the user's own (0: those kept as his own and
// the organisation's he administers or belongs to) or all of the current organisation's (1), read
// whole at each refresh through a table model of its own.
class CircleListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    CircleListModel(int type, QObject *parent = nullptr);
    ~CircleListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void refresh();
    // The organisation the next refresh shows.
    void setOrgId(QString orgid);
    // The table model the list reads; for writes that the list shows at its next refresh.
    CircleTableModel *table() const { return m_table; }

private:
    CircleTableModel *m_table;
    int m_type;
    QString m_orgid;
};

#pragma once

#include <QAbstractListModel>

class OrgCrmUserTableModel;

// The customers of the register as a list for views: the rows of the current organisation and
// account not deleted here, in table order, through a table model of its own. refresh() reads
// the table again.
class OrgCrmUserListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit OrgCrmUserListModel(QObject *parent = nullptr);
    ~OrgCrmUserListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void refresh();

private:
    OrgCrmUserTableModel *m_table;
};

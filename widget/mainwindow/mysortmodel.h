#pragma once

#include <QSortFilterProxyModel>

// The organisation tree's proxy: children and data come from the tree model as they are.
class MySortModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit MySortModel(QObject *parent = nullptr);
    ~MySortModel() override;

    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

#pragma once

#include <QStyledItemDelegate>

// Paints the organisation tree's rows by node type: colleagues with their presence pictures in
// front, page rows with their arrows and page numbers, devices with their names below.
class UserListItemDelegate : public QStyledItemDelegate
{
public:
    explicit UserListItemDelegate(QObject *parent = nullptr);
    ~UserListItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintEmp(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintPage(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintDept(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintDevice(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

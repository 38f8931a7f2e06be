#pragma once

#include <QStyledItemDelegate>

// Paints one circle of the circle list: the group picture, the administrator mark, the name and
// the notice (both plain text, cut with an ellipsis); the circle shown in the chat area is marked.
class CircleListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CircleListItemDelegate(QObject *parent = nullptr);
    ~CircleListItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool isCurrIndex(const QModelIndex &index) const;

    QString m_strCurrentId;
};

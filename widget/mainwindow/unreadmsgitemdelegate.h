#pragma once

#include <QItemDelegate>

// Paints one row of the tray pop-up: picture, name, the peer's or circle's number and the
// unread badge at the right.
class UnReadMsgItemDelegate : public QItemDelegate
{
public:
    explicit UnReadMsgItemDelegate(QObject *parent = nullptr);
    ~UnReadMsgItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The name as drawn at most 100 px wide, and its width.
    static QString shownName(const QString &name, const QFontMetrics &bold, const QFontMetrics &row, int *width);
};

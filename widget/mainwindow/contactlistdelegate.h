#pragma once

#include <QStyledItemDelegate>

class QTextDocument;

// Paints one search result: picture, the name with its matched characters marked, the post
// (or the kind of contact) and the phone.
class ContactListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ContactListDelegate(QObject *parent = nullptr);
    ~ContactListDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // "[post]", or "[成员]" / "[CRM]" for a colleague or customer without one.
    static QString tagText(const QString &post, const QString &nodeType);

    // Draws the controller's mark-up (escaped text with its own highlight tags) at origin, clipped,
    // as a text document shows it.
    static void drawMarkup(QPainter *painter, const QString &markup, const QPoint &origin, const QSize &clip);
    // The width of the text the mark-up shows, in the font of metrics.
    static int markupWidth(const QFontMetrics &metrics, const QString &markup);
};

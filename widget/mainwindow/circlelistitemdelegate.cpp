/*
 * Paints a circle's row in layers over the base class's drawing: background, group picture,
 * administrator mark, then two lines of text. The marked row is found by comparing its circle id
 * with m_strCurrentId, not by the view's selection. Whoever changes that field must also repaint
 * the view.
 */
#include "circlelistitemdelegate.h"

#include "circletablemodel.h"
#include "utils.h"

#include <QPainter>

namespace {

const int RowHeight = 61;
const int NameWidth = 130;
const int NoticeWidth = 120;
const int TextLeft = 49;

QString elided(const QFontMetrics &metrics, const QString &text, int width)
{
    return metrics.horizontalAdvance(text) > width ? metrics.elidedText(text, Qt::ElideRight, width) : text;
}

} // namespace

CircleListItemDelegate::CircleListItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

CircleListItemDelegate::~CircleListItemDelegate() = default;

bool CircleListItemDelegate::isCurrIndex(const QModelIndex &index) const
{
    // An empty current id matches nothing, not even a row whose own id is empty.
    return !m_strCurrentId.isEmpty() && index.data(CircleTableModel::CircleIdRole).toString() == m_strCurrentId;
}

void CircleListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    const QRect row = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Opaque, so it hides whatever the base class has drawn in the row.
    painter->fillRect(row, hovered ? QColor(234, 240, 243) : QColor(247, 247, 247));
    // Filled after the hover colour, so the current circle keeps its colour under the mouse.
    if (isCurrIndex(index))
        painter->fillRect(row, QColor(204, 224, 237));
    // Loaded and rounded at the first paint, then shared by later ones.
    static const QPixmap picture = Utils::getInstance()->PixmapToRound(
        QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-group.png"), 15, true);
    painter->drawPixmap(QRect(row.left() + 10, row.top() + 15, 30, 30), picture);
    if (index.data(CircleTableModel::UserTypeRole).toInt() != 0) {
        static const QPixmap admin(QStringLiteral(":/qml/ekvo/components/images/userpic/userpic-circle-admin.png"));
        // The picture covers 10 to 40 across and 15 to 45 down; the mark, at 29 to 39 and 34 to
        // 44, sits in its lower right corner.
        painter->drawPixmap(QRect(row.left() + 29, row.top() + 34, 10, 10), admin);
    }
    const QFontMetrics metrics = painter->fontMetrics();
    const int line = metrics.height();
    const QString name = elided(metrics, index.data(CircleTableModel::CircleNameRole).toString(), NameWidth);
    painter->drawText(QRect(row.left() + TextLeft, row.top() + 15, qMin(NameWidth, metrics.horizontalAdvance(name)), line),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    const QString notice = elided(metrics, index.data(CircleTableModel::CircleNoticeRole).toString(), NoticeWidth);
    painter->setPen(QColor(QStringLiteral("#666666")));
    // Starts one pixel below the name: with a line height of 16 the name takes 15 to 31 and the
    // notice 32 to 48 of the 61 px row.
    painter->drawText(
        QRect(row.left() + TextLeft, row.top() + 16 + line, qMin(NoticeWidth, metrics.horizontalAdvance(notice)), line),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, notice);
    painter->restore();
}

QSize CircleListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index)
    return QSize(option.rect.width(), RowHeight);
}

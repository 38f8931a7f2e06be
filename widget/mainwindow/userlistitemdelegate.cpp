#include "userlistitemdelegate.h"

#include "treemodel.h"

#include <QApplication>
#include <QPainter>

UserListItemDelegate::UserListItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

UserListItemDelegate::~UserListItemDelegate() = default;

QSize UserListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool shortRow = index.data(TreeModel::NodeTypeRole).toString() == QLatin1String("dept")
        || !index.data(TreeModel::ModelTypeRole).toString().isEmpty();
    return { option.rect.width(), shortRow ? 30 : 60 };
}

void UserListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString type = index.data(TreeModel::NodeTypeRole).toString();
    if (type == QLatin1String("emp"))
        paintEmp(painter, option, index);
    else if (type == QLatin1String("page"))
        paintPage(painter, option, index);
    else if (type == QLatin1String("dept"))
        paintDept(painter, option, index);
    else
        paintDevice(painter, option, index);
}

void UserListItemDelegate::paintEmp(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() != 0)
        return;
    const int left = option.rect.left();
    const int middle = option.rect.top() + option.rect.height() / 2;
    const bool pc = index.data(TreeModel::OnlinePcRole).toBool();
    if (pc)
        painter->drawPixmap(QRect(left - 23, middle - 10, 21, 21),
            QPixmap(QStringLiteral(":/qml/ekvo/delegate/images/onlinestatus-pc.png")));
    if (index.data(TreeModel::OnlinePhoneRole).toBool())
        painter->drawPixmap(QRect(left - (pc ? 46 : 23), middle - 10, 21, 21),
            QPixmap(QStringLiteral(":/qml/ekvo/delegate/images/onlinestatus-phone.png")));
}

void UserListItemDelegate::paintPage(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != 0)
        return;
    const int left = option.rect.left();
    const int middle = option.rect.top() + option.rect.height() / 2;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.highlight());
    painter->drawPixmap(QRect(left, middle - 10, 21, 21), QPixmap(QStringLiteral(":/qml/ekvo/images/imageWindow/pre.png")));
    painter->drawText(QPoint(left + 23, middle + 5),
        QStringLiteral("%1/%2")
            .arg(index.data(TreeModel::CurrentPageRole).toInt())
            .arg(index.data(TreeModel::TotalPageRole).toInt()));
    painter->drawPixmap(
        QRect(left + 73, middle - 10, 21, 21), QPixmap(QStringLiteral(":/qml/ekvo/images/imageWindow/next.png")));
}

void UserListItemDelegate::paintDept(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
}

// A device row shows its kind ("我的手机") and, below it in smaller grey type, its name; the group
// rows are painted as the base paints them.
void UserListItemDelegate::paintDevice(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString name = index.data(TreeModel::NameRole).toString();
    if (index.column() != 0 || index.data(TreeModel::NodeTypeRole).toString() != QLatin1String("device")
        || name.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    const QString title = item.text;
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    painter->save();
    const bool selected = item.state & QStyle::State_Selected;
    const QRect upper(text.left(), text.top(), text.width(), text.height() / 2 - 1);
    const QRect lower(text.left(), text.top() + text.height() / 2 + 1, text.width(), text.height() / 2 - 1);
    painter->setFont(item.font);
    painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(upper, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
        QFontMetrics(item.font).elidedText(title, Qt::ElideRight, upper.width()));
    QFont small = item.font;
    if (small.pixelSize() > 0)
        small.setPixelSize(qMax(9, small.pixelSize() - 2));
    else
        small.setPointSizeF(qMax(7.0, small.pointSizeF() - 1.5));
    painter->setFont(small);
    painter->setPen(QColor(QStringLiteral("#999999")));
    painter->drawText(lower, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
        QFontMetrics(small).elidedText(name, Qt::ElideRight, lower.width()));
    painter->restore();
}

#include "unreadmsgitemdelegate.h"

#include "cdatabase.h"
#include "emptablemodel.h"
#include "messageitemdelegate.h"
#include "messagelistmodel.h"
#include "unreadbadge.h"
#include "userpicturecache.h"

#include <QPainter>

namespace {
const int NameWidth = 100;
} // namespace

UnReadMsgItemDelegate::UnReadMsgItemDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

UnReadMsgItemDelegate::~UnReadMsgItemDelegate() = default;

QSize UnReadMsgItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return { option.rect.width(), 32 };
}

QString UnReadMsgItemDelegate::shownName(const QString &name, const QFontMetrics &bold, const QFontMetrics &row, int *width)
{
    *width = bold.horizontalAdvance(name);
    if (*width <= NameWidth)
        return name;
    *width = NameWidth;
    return row.elidedText(name, Qt::ElideRight, NameWidth);
}

void UnReadMsgItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect rect = option.rect;
    const int x = rect.left();
    const int y = rect.top();
    const int type = index.data(MessageListModel::TypeRole).toInt();
    QString name = index.data(MessageListModel::CaptionRole).toString();
    const QVariantMap extra = index.data(MessageListModel::ExtraRole).toMap();
    QPixmap picture;
    if (type == 0) {
        const QString ekid = extra.value(QStringLiteral("ekid")).toString();
        picture = UserPictureCache::instance()->userPicture(ekid, 10, true);
        if (name.isEmpty()) {
            if (auto *emp = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp"))))
                name = emp->getEmpNameByEkid(ekid);
        }
    } else if (!MessageItemDelegate::kindPicture(type).isEmpty()) {
        picture = UserPictureCache::instance()->picture(MessageItemDelegate::kindPicture(type), 10, true);
    }
    drawBackground(painter, option, index);
    if (!picture.isNull())
        painter->drawPixmap(QRect(x + 5, y + 6, 20, 20), picture);
    painter->restore();
    painter->save();

    const QFontMetrics rowMetrics(option.font);
    const int h = rowMetrics.height();
    QFont font;
    font.setWeight(75);
    painter->setFont(font);
    int nameWidth = 0;
    const QString shown = shownName(name, QFontMetrics(font), rowMetrics, &nameWidth);
    painter->setPen(QColor(QStringLiteral("#333333")));
    const int top = y + 6 + (20 - h) / 2;
    painter->drawText(QRect(x + 32, top, nameWidth, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
    painter->save();

    font.setWeight(50);
    painter->setFont(font);
    QString suffix;
    if (type == 1)
        suffix = QStringLiteral("(%1)").arg(extra.value(QStringLiteral("circleid")).toString());
    else if (type == 0)
        suffix = QStringLiteral("(%1)").arg(extra.value(QStringLiteral("ekid")).toString());
    if (!suffix.isEmpty()) {
        painter->setPen(QColor(QStringLiteral("#666666")));
        painter->drawText(QRect(x + nameWidth + 31, top, rowMetrics.horizontalAdvance(suffix) + 4, h),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, suffix);
    }
    const QPixmap badge{QLatin1String(UnreadBadge::Picture)};
    UnreadBadge::paint(painter,
        QRect(rect.right() - badge.width() - 5, y + (32 - badge.height()) / 2, badge.width(), badge.height()),
        index.data(MessageListModel::UnreadRole).toInt());
    painter->restore();
}

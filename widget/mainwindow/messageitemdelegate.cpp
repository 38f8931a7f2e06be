/*
 * Draws one conversation row with QPainter from the roles of its index, and tells whether that row
 * is the open conversation. paint drives the rest: isCurrIndex picks the background, kindPicture
 * the image of rows that are not one-to-one, _getShowCaption and shownContent the two texts. The
 * only state is m_currentId with m_currentType, which MessageListWidget writes from outside;
 * changing them repaints nothing, so the writer has to update the viewport as well.
 */
#include "messageitemdelegate.h"

#include "cdatabase.h"
#include "emptablemodel.h"
#include "messagelistmodel.h"
#include "unreadbadge.h"
#include "userpicturecache.h"

#include <QPainter>
#include <QRegularExpression>

namespace {
const int RowHeight = 61;
// The picture takes x 10 to 40 in paint, so text at 49 leaves a gap of 9 pixels.
const int TextLeft = 49;
const int ContentWidth = 120;
} // namespace

MessageItemDelegate::MessageItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

MessageItemDelegate::~MessageItemDelegate() = default;

QSize MessageItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return { option.rect.width(), RowHeight };
}

// The type is compared as well as the id, because the two ids come from different keys of the
// extra map and could be equal. Rows of a type other than 0 or 1 are never current, and
// m_currentType -1 leaves no row marked.
bool MessageItemDelegate::isCurrIndex(const QModelIndex &index) const
{
    const int type = index.data(MessageListModel::TypeRole).toInt();
    if (type != m_currentType)
        return false;
    const QVariantMap extra = index.data(MessageListModel::ExtraRole).toMap();
    if (type == 0)
        return extra.value(QStringLiteral("ekid")).toString() == m_currentId;
    if (type == 1)
        return extra.value(QStringLiteral("circleid")).toString() == m_currentId;
    return false;
}

// The budget is 7 characters if the caption holds one in the range 4e00 to 9fa5, else 14, plus or
// minus one for each full character width the row differs from 240. At width 240 a ten-character
// Chinese caption keeps 5 characters and the dots; at 300, with characters 12 wide, the budget is
// 12 and it stays whole.
QString MessageItemDelegate::_getShowCaption(int width, QString caption, QFontMetrics metrics) const
{
    static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fa5}]"));
    const int base = caption.contains(han) ? 7 : 14;
    if (caption.size() <= base)
        return caption;
    const int charWidth = qMax(1, metrics.horizontalAdvance(QStringLiteral("字")));
    const int extra = (width - 240) / charWidth;
    // Two characters are given up for the dots. The limit of 0 matters in narrow rows, as
    // QString::left returns the whole string for a negative count.
    if (base + extra < caption.size())
        return caption.left(qMax(0, base + extra - 2)) + QStringLiteral("...");
    return caption;
}

QString MessageItemDelegate::kindPicture(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-group.png");
    case 2:
        return QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-cardsys.png");
    case 3:
        return QStringLiteral(":/qml/ekvo/components/images/notification.png");
    case 4:
        return QStringLiteral(":/qml/ekvo/images/workalert.png");
    case 5:
        return QStringLiteral(":/qml/ekvo/images/orgcrmuseralert.png");
    case 6:
        return QStringLiteral(":/qml/ekvo/components/images/userpic/default-userpic-person.png");
    default:
        return QString();
    }
}

QString MessageItemDelegate::shownContent(int type, const QString &content)
{
    if (type != 1)
        return content;
    QString shown = content;
    shown.remove(QStringLiteral("<span style=\" font-weight:600; color:#63b3ed;\">"));
    shown.remove(QStringLiteral("</span>"));
    return shown;
}

void MessageItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const int lineHeight = painter->fontMetrics().height();
    const QFontMetrics rowMetrics = painter->fontMetrics();
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(rect, QColor(234, 240, 243));
    // Filled after the hover colour, so the open conversation keeps its own colour under the
    // mouse.
    if (isCurrIndex(index))
        painter->fillRect(rect, QColor(204, 224, 237));

    const int type = index.data(MessageListModel::TypeRole).toInt();
    QString caption = index.data(MessageListModel::CaptionRole).toString();
    QPixmap picture;
    if (type == 0) {
        const QString ekid = index.data(MessageListModel::ExtraRole).toMap().value(QStringLiteral("ekid")).toString();
        picture = UserPictureCache::instance()->userPicture(ekid, 15, UserPictureCache::inColour(ekid));
        // A row without a caption takes its name from the emp model; without that model the
        // caption stays empty.
        if (caption.isEmpty()) {
            if (auto *emp = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp"))))
                caption = emp->getEmpNameByEkid(ekid);
        }
    } else {
        picture = UserPictureCache::instance()->picture(kindPicture(type), 15, true);
    }
    painter->drawPixmap(QRect(rect.left() + 10, rect.top() + 15, 30, 30), picture);

    QFont bold;
    bold.setWeight(75);
    painter->setFont(bold);
    const QFontMetrics boldMetrics(bold);
    const QString shownCaption = _getShowCaption(rect.width(), caption, boldMetrics);
    painter->setPen(QColor(QStringLiteral("#333333")));
    painter->drawText(QRect(rect.left() + TextLeft, rect.top() + 15,
                          boldMetrics.horizontalAdvance(shownCaption) + 50, lineHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownCaption);

    QFont normal;
    normal.setWeight(50);
    painter->setFont(normal);
    QString content = shownContent(type, index.data(MessageListModel::ContentRole).toString());
    // Line breaks become spaces before measuring, as the text is drawn on a single line. Text 200
    // wide is then cut to 120 with an ellipsis, while text 80 wide keeps its 80.
    content.replace(QLatin1Char('\n'), QLatin1Char(' '));
    int contentWidth = rowMetrics.horizontalAdvance(content);
    if (contentWidth > ContentWidth) {
        content = rowMetrics.elidedText(content, Qt::ElideRight, ContentWidth);
        contentWidth = ContentWidth;
    }
    painter->setPen(QColor(QStringLiteral("#666666")));
    painter->drawText(QRect(rect.left() + TextLeft, rect.top() + 16 + lineHeight, contentWidth, lineHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, content);

    const QString time = index.data(MessageListModel::DatetimeRole).toString();
    const int timeWidth = rowMetrics.horizontalAdvance(time);
    painter->setPen(QColor(QStringLiteral("#999999")));
    painter->drawText(QRect(rect.right() - 10 - timeWidth, rect.top() + 15, timeWidth, lineHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, time);

    UnreadBadge::paint(painter, QRect(rect.left() + 31, rect.top() + 7, UnreadBadge::Side, UnreadBadge::Side),
        index.data(MessageListModel::UnreadRole).toInt());
    painter->restore();
}

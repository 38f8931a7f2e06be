#include "contactlistdelegate.h"

#include "contactlistmodel.h"
#include "userpicturecache.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

// Width of the text a piece of mark-up shows.
int plainWidth(const QFontMetrics &metrics, const QString &markup)
{
    return metrics.horizontalAdvance(QTextDocumentFragment::fromHtml(markup).toPlainText());
}

} // namespace

ContactListDelegate::ContactListDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

ContactListDelegate::~ContactListDelegate() = default;

QSize ContactListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return { option.rect.width(), 61 };
}

QString ContactListDelegate::tagText(const QString &post, const QString &nodeType)
{
    QString tag = post;
    if (tag.isEmpty() && nodeType == QLatin1String("emp"))
        tag = QStringLiteral("成员");
    else if (tag.isEmpty() && nodeType == QLatin1String("crm"))
        tag = QStringLiteral("CRM");
    return QLatin1Char('[') + tag + QLatin1Char(']');
}

void ContactListDelegate::drawMarkup(QPainter *painter, const QString &markup, const QPoint &origin, const QSize &clip)
{
    painter->save();
    painter->translate(origin);
    painter->setClipRect(QRect(QPoint(0, 0), clip));
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(painter->font());
    document.setDefaultStyleSheet(QStringLiteral("body { color: #333333; }"));
    document.setHtml(QStringLiteral("<body>%1</body>").arg(markup));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor(QStringLiteral("#333333")));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

// The name, post and phone come as mark-up the search controller built from escaped text.
void ContactListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    const QRect rect = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(rect, QColor(234, 240, 243));
    const QFontMetrics metrics = painter->fontMetrics();
    const QString name = index.data(ContactListModel::ContactNameRole).toString();
    const QString tag = tagText(index.data(ContactListModel::ContactPostRole).toString(),
        index.data(ContactListModel::ContactNodeTypeRole).toString());
    const QString ekid = index.data(ContactListModel::ContactEkidRole).toString();
    painter->drawPixmap(QRect(rect.left() + 10, rect.top() + 15, 30, 30),
        UserPictureCache::instance()->userPicture(ekid, 15, UserPictureCache::inColour(ekid)));
    painter->setPen(QColor(QStringLiteral("#333333")));
    const int nameWidth = metrics.horizontalAdvance(name);
    drawMarkup(painter, index.data(ContactListModel::HighlightNameRole).toString(), rect.topLeft() + QPoint(49, 11),
        QSize(nameWidth + 10, 20));
    drawMarkup(painter, tag, rect.topLeft() + QPoint(nameWidth + 60, 11), QSize(plainWidth(metrics, tag) + 10, 20));
    const QString phone = index.data(ContactListModel::ContactPhoneRole).toString();
    drawMarkup(painter, phone, rect.topLeft() + QPoint(49, 32), QSize(plainWidth(metrics, phone) + 50, metrics.height()));
    painter->restore();
}

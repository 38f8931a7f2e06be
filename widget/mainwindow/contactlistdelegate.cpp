/*
 * Paints a search result: picture, marked-up name, bracketed tag and phone. Each marked-up text
 * first goes through readMarkup; if that can reduce it to plain characters and coloured ranges,
 * one QTextLayout line draws it, otherwise a QTextDocument does. markupWidth makes the same
 * choice, so measuring and drawing treat a text alike. paint places the tag by the measured width
 * of the name.
 */
#include "contactlistdelegate.h"

#include "contactlistcontroller.h"
#include "contactlistmodel.h"
#include "userpicturecache.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

namespace {

// Must match the #333333 of the document path in drawMarkup, or rows would differ in colour by the
// path taken. MarkColour serves the direct path only; the document takes its colours from the
// mark-up.
const QColor TextColour(0x33, 0x33, 0x33);
const QColor MarkColour(0x00, 0x80, 0xff);

// The controller's mark-up read as its text and the ranges marked in it. Only mark-up that a text
// document shows as one plain run of these characters is read: none that is white space (which
// the document folds), lays out right to left or embeds (bidirectional marks), or is a control;
// anything else is left to the document.
bool readMarkup(const QString &markup, QString *text, QVector<QTextLayout::FormatRange> *marks)
{
    // On a false return, text and marks may be partly filled, and the callers then ignore them.
    static const QString start = ContactListController::MarkStart;
    static const QString end = ContactListController::MarkEnd;
    static const QPair<QLatin1String, QChar> entities[]
        = { { QLatin1String("&amp;"), QLatin1Char('&') }, { QLatin1String("&lt;"), QLatin1Char('<') },
              { QLatin1String("&gt;"), QLatin1Char('>') }, { QLatin1String("&quot;"), QLatin1Char('"') } };
    QTextCharFormat marked;
    marked.setForeground(MarkColour);
    bool inMark = false;
    for (int at = 0; at < markup.size();) {
        // Both markers are matched before the test for '<' below, so that test refuses only other
        // tags. A mark inside a mark, or an end without a start, is refused as well.
        if (markup.midRef(at, start.size()) == start) {
            if (inMark)
                return false;
            inMark = true;
            at += start.size();
            continue;
        }
        if (markup.midRef(at, end.size()) == end) {
            if (!inMark)
                return false;
            inMark = false;
            at += end.size();
            continue;
        }
        QChar c = markup.at(at);
        int length = 1;
        if (c == QLatin1Char('<'))
            return false;
        // Each entity is decoded once and skipped whole: "&amp;lt;" gives '&' and then the letters
        // "lt;", so the text reads "&lt;". An entity outside the table, such as "&nbsp;", leaves
        // length at 0 and is refused.
        if (c == QLatin1Char('&')) {
            length = 0;
            for (const auto &entity : entities) {
                if (markup.midRef(at, entity.first.size()) == entity.first) {
                    c = entity.second;
                    length = entity.first.size();
                }
            }
            if (length == 0)
                return false;
        }
        // Lets through left-to-right letters, European digits with their separators, and neutral
        // symbols. Right-to-left letters, Arabic digits, combining marks and ordinary blanks end
        // in the default branch.
        switch (c.direction()) {
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirES:
        case QChar::DirET:
        case QChar::DirCS:
        case QChar::DirON:
            break;
        default:
            return false;
        }
        // Still needed after the switch: a no-break space counts as a common separator there and
        // the object replacement character as neutral, so both get this far.
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::ObjectReplacementCharacter)
            return false;
        if (inMark) {
            // A range ending exactly where the text ends is extended, otherwise a new one begins.
            // With "ab" marked, 'a' appends {0, 1} and 'b' makes it {0, 2}. Two marks that touch
            // become one range.
            if (!marks->isEmpty() && marks->last().start + marks->last().length == text->size())
                ++marks->last().length;
            else
                marks->append({ text->size(), 1, marked });
        }
        // Appended only after the marks are updated, because until then the text's size is this
        // character's index.
        text->append(c);
        at += length;
    }
    // A mark left open is refused too.
    return !inMark;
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
    // The post wins over the node type. With no post and any other type the result is "[]". The
    // post is put in unescaped because it is mark-up already.
    QString tag = post;
    if (tag.isEmpty() && nodeType == QLatin1String("emp"))
        tag = QStringLiteral("成员");
    else if (tag.isEmpty() && nodeType == QLatin1String("crm"))
        tag = QStringLiteral("CRM");
    return QLatin1Char('[') + tag + QLatin1Char(']');
}

int ContactListDelegate::markupWidth(const QFontMetrics &metrics, const QString &markup)
{
    QString text;
    QVector<QTextLayout::FormatRange> marks;
    if (readMarkup(markup, &text, &marks))
        return metrics.horizontalAdvance(text);
    // The document path measures the text with its tags removed and ignores any formatting that
    // would widen it.
    return metrics.horizontalAdvance(QTextDocumentFragment::fromHtml(markup).toPlainText());
}

void ContactListDelegate::drawMarkup(QPainter *painter, const QString &markup, const QPoint &origin, const QSize &clip)
{
    painter->save();
    painter->translate(origin);
    // Set after the translation, so the clip is relative to origin; text beyond it is cut off.
    painter->setClipRect(QRect(QPoint(0, 0), clip));
    QString text;
    QVector<QTextLayout::FormatRange> marks;
    if (readMarkup(markup, &text, &marks)) {
        // One line of text as the document lays its one block out: from the top left, unwrapped.
        QTextLayout layout(text, painter->font());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setFormats(marks);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Puts all the characters on the one line, whatever their width.
        if (line.isValid())
            line.setNumColumns(text.size());
        layout.endLayout();
        // Colours the characters outside the marks; inside them the range's foreground takes over.
        painter->setPen(TextColour);
        layout.draw(painter, QPointF(0, 0));
        painter->restore();
        return;
    }
    QTextDocument document;
    // The default margin would shift the text away from where the direct path draws it.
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
    // Measured on the plain name while the highlighted one is drawn, so both roles must show the
    // same characters. A name 80 px wide is clipped at 49 + 90 = 139 and the tag starts at 140.
    const int nameWidth = metrics.horizontalAdvance(name);
    drawMarkup(painter, index.data(ContactListModel::HighlightNameRole).toString(), rect.topLeft() + QPoint(49, 11),
        QSize(nameWidth + 10, 20));
    drawMarkup(painter, tag, rect.topLeft() + QPoint(nameWidth + 60, 11), QSize(markupWidth(metrics, tag) + 10, 20));
    const QString phone = index.data(ContactListModel::ContactPhoneRole).toString();
    drawMarkup(painter, phone, rect.topLeft() + QPoint(49, 32), QSize(markupWidth(metrics, phone) + 50, metrics.height()));
    painter->restore();
}

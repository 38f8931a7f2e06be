#include "bubbletextlabel.h"

#include <QCache>
#include <QRegularExpression>
#include <QTextDocument>

#include <cmath>

namespace {

const int PixelsPerCharacter = 12;
const int WideTextCharacters = 26;
const int KeptSizes = 4096;
// A QTextDocument's margin unless set.
const qreal DefaultDocumentMargin = 4;
const QChar BreakOpportunity(0x200B);

// The least width of a text by the characters it shows: an emoticon's picture, a break or an
// escaped sign is one character.
int leastWidth(const QString &visible)
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fa5}]+"));
    if (!visible.contains(chinese))
        return 0;
    const int characters = visible.size() - visible.count(BreakOpportunity);
    return characters < WideTextCharacters ? PixelsPerCharacter * characters : BubbleTextLabel::MaxTextWidth;
}

} // namespace

BubbleTextLabel::BubbleTextLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    // The bubble's own ink on its own light face (a chat's bubble, a history row), whatever the
    // desktop's palette: one the label took from its parent came too late for a row polished
    // before it was put into its list, and was the dark palette's light text.
    setStyleSheet(QStringLiteral("color: #333333; selection-background-color: rgb(51, 153, 255);"));
}

void BubbleTextLabel::setBubbleText(const QString &markup)
{
    const Fitted fitted = fit(markup, font());
    m_fitted = fitted.size;
    setMinimumWidth(fitted.least);
    setMaximumWidth(MaxTextWidth);
    setText(markup);
    updateGeometry();
}

// As the label lays its text out (in a document without margins): its natural width with the
// margins of a default document, within the bounds; the height at that width, which needs a layout
// of its own only when the text wraps there.
BubbleTextLabel::Fitted BubbleTextLabel::fit(const QString &markup, const QFont &font)
{
    static QCache<QString, Fitted> kept(KeptSizes);
    const QString key = font.key() + QLatin1Char('\n') + markup;
    if (const Fitted *known = kept.object(key))
        return *known;
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setHtml(markup);
    Fitted fitted;
    fitted.least = leastWidth(document.toPlainText());
    const qreal natural = document.idealWidth();
    const int width = qBound(fitted.least, int(std::ceil(natural + 2 * DefaultDocumentMargin)), int(MaxTextWidth));
    if (width < natural)
        document.setTextWidth(width);
    fitted.size = QSize(width, int(std::ceil(document.size().height())));
    kept.insert(key, new Fitted(fitted));
    return fitted;
}

QSize BubbleTextLabel::sizeHint() const
{
    return m_fitted.isValid() ? m_fitted : QLabel::sizeHint();
}

QSize BubbleTextLabel::minimumSizeHint() const
{
    return m_fitted.isValid() ? m_fitted : QLabel::minimumSizeHint();
}

int BubbleTextLabel::heightForWidth(int width) const
{
    return m_fitted.isValid() && width >= m_fitted.width() ? m_fitted.height() : QLabel::heightForWidth(width);
}

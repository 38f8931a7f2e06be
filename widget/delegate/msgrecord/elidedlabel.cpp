/*
 * Keeps the full text apart from the text QLabel draws. The setters store it and ask for a
 * repaint; the paint then measures it against the current width and gives QLabel the whole or the
 * cut text.
 */
#include "elidedlabel.h"

#include "utils.h"

namespace {
const int MaxToolTip = 1024;
} // namespace

ElidedLabel::ElidedLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    setMinimumWidth(0);
    setTextFormat(Qt::PlainText);
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
    , m_fullText(text)
{
    setMinimumWidth(0);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setText(const QString &text)
{
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    update();
}

void ElidedLabel::setTextLimitShrink(const QString &text, int width)
{
    // The smaller of the two: with a limit of 100, a text 60 wide gives a minimum of 60 and one
    // 180 wide gives 100.
    setMinimumWidth(qMin(width, fontMetrics().horizontalAdvance(text)));
    setFullText(text);
}

void ElidedLabel::setTextLimitExpand(const QString &text)
{
    setMaximumWidth(fontMetrics().horizontalAdvance(text));
    setFullText(text);
}

QString ElidedLabel::fullText() const
{
    return m_fullText;
}

void ElidedLabel::elideText()
{
    const QFontMetrics metrics = fontMetrics();
    QString shown = m_fullText;
    QString tip;
    if (width() < metrics.horizontalAdvance(m_fullText)) {
        shown = Utils::elidedName(m_fullText, metrics, width());
        if (shown != m_fullText)
            tip = Utils::plainToolTip(m_fullText.left(MaxToolTip));
    }
    // Empty when nothing was cut, which also removes an earlier tip.
    setToolTip(tip);
    // A new text asks for another paint. That paint finds both texts equal, and the cycle ends.
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    elideText();
}

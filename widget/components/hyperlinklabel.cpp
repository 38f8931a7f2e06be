/*
 * Turns a label into a link by switching its text between plain and underlined mark-up. Mouse and
 * focus events drive the switch through showLinkText(), while a left release or a key emits
 * clicked(). Hover and focus share one underline: leaving with the mouse keeps it while the label
 * has focus, and losing focus keeps it while the mouse is over the label.
 */
#include "hyperlinklabel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

HyperLinkLabel::HyperLinkLabel(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setTextColor(m_linkColour);
}

HyperLinkLabel::~HyperLinkLabel() = default;

void HyperLinkLabel::setHyperLinkText(const QString &text)
{
    m_linkText = text;
    showLinkText(false);
}

void HyperLinkLabel::setTextColor(QColor colour)
{
    m_linkColour = colour;
    // Starting from the application's palette drops any other role set on this label before.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Text, colour);
    // Outside a list's rows a label draws with WindowText: the link keeps its colour there too.
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

void HyperLinkLabel::setHyperLinkEnabled(bool enabled)
{
    m_linkEnabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HyperLinkLabel::showLinkText(bool underlined)
{
    if (underlined) {
        setTextFormat(Qt::RichText);
        setText(QStringLiteral("<u>%1</u>").arg(m_linkText.toHtmlEscaped()));
    } else {
        setTextFormat(Qt::PlainText);
        setText(m_linkText);
    }
}

void HyperLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_linkEnabled)
        emit clicked();
}

void HyperLinkLabel::keyPressEvent(QKeyEvent *event)
{
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Other keys, and every key while the link is disabled, go to the base class, so they can
    // still travel on to the parent.
    if (!press || !m_linkEnabled) {
        QLabel::keyPressEvent(event);
        return;
    }
    emit clicked();
}

void HyperLinkLabel::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    if (m_linkEnabled)
        showLinkText(true);
}

void HyperLinkLabel::focusOutEvent(QFocusEvent *event)
{
    QLabel::focusOutEvent(event);
    if (!underMouse())
        showLinkText(false);
}

void HyperLinkLabel::enterEvent(QEvent *)
{
    if (m_linkEnabled)
        showLinkText(true);
}

void HyperLinkLabel::leaveEvent(QEvent *)
{
    if (m_linkEnabled && !hasFocus())
        showLinkText(false);
}

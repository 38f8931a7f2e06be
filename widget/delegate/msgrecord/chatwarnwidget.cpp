/*
 * Puts a wrapping text label and a close button in one row and keeps the strip's fixed height in
 * step with the text: a new text and a new width both lead to _fitHeight(). Clicks leave as
 * signals with the stored ids, and the receiver decides what follows.
 */
#include "chatwarnwidget.h"

#include "ekimagebutton.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>

namespace {
const int MinimumHeight = 24;
}

ChatWarnWidget::ChatWarnWidget(QWidget *parent)
    : QLabel(parent)
{
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("background:rgba(246, 241, 212, 0.9)"));
    initUi();
    // Has to follow initUi(), because it asks the layout made there for a height.
    _fitHeight();
}

void ChatWarnWidget::initUi()
{
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("chatWarnText"));
    m_textLabel->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(10);
    m_textLabel->setFont(font);
    m_textLabel->setAlignment(Qt::AlignVCenter);
    // A reason longer than the strip is wide goes on in a second line instead of being cut.
    m_textLabel->setWordWrap(true);
    QPalette palette = m_textLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(141, 126, 41));
    m_textLabel->setPalette(palette);

    m_closeButton = new EkImageButton(this);
    m_closeButton->setObjectName(QStringLiteral("chatWarnClose"));
    m_closeButton->setFixedSize(14, 14);
    m_closeButton->setPictures(QStringLiteral(":/widget/components/images/search/close.png"));
    connect(m_closeButton, &EkImageButton::sigClicked, this, &ChatWarnWidget::slot_onCloseBtnClicked);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_textLabel, 1, Qt::AlignVCenter);
    layout->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    layout->setContentsMargins(9, 3, 12, 3);
}

void ChatWarnWidget::setText(QString text)
{
    // Set again on each call, because setMarkup() may have left the label on rich text; a "<b>" in
    // a prompt is then shown as typed.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setText(text);
    _fitHeight();
}

void ChatWarnWidget::setMarkup(const QString &markup)
{
    m_textLabel->setTextFormat(Qt::RichText);
    m_textLabel->setText(markup);
    _fitHeight();
}

QString ChatWarnWidget::text() const
{
    // Reads the inner label, not the QLabel base, whose own text stays unset. After setMarkup()
    // the result contains the tags.
    return m_textLabel->text();
}

void ChatWarnWidget::setId(int id)
{
    m_id = id;
}

void ChatWarnWidget::setMsgId(QString msgId)
{
    m_msgId = msgId;
}

void ChatWarnWidget::slot_onCloseBtnClicked()
{
    emit sig_close(m_id);
}

// 24 pixels, or as high as the text needs at the strip's width.
void ChatWarnWidget::_fitHeight()
{
    // The layout's answer includes its margins of 3 pixels above and below. A need of 20 gives a
    // strip of 24, a need of 40 gives 40.
    const int needed
        = layout()->hasHeightForWidth() ? layout()->heightForWidth(width()) : layout()->sizeHint().height();
    setFixedHeight(qMax(MinimumHeight, needed));
}

void ChatWarnWidget::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Setting the fixed height resizes the strip again; as the width is then unchanged, that
    // second event does not measure once more.
    if (event->size().width() != event->oldSize().width())
        _fitHeight();
}

void ChatWarnWidget::mousePressEvent(QMouseEvent *event)
{
    // Emitted on the press, not on the release, and for the left button only.
    if (event->button() == Qt::LeftButton)
        emit clicked(m_id, m_msgId);
    QLabel::mousePressEvent(event);
}

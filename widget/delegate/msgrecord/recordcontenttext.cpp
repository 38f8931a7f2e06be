/*
 * Shows a text message in a frame whose fixed size is computed from the fitted text and the
 * visible status marks. The text passes through labelText() and breakLongRuns() into the label,
 * then refreshUI() sets the margins and fitSize() the size. updateStatus() adds or removes marks
 * and fits again. While a received message is covered, m_covered suspends this fitting and
 * showCover() sets the size itself.
 */
#include "recordcontenttext.h"

#include "bubbletextlabel.h"
#include "clipboard.h"
#include "eklog.h"
#include "picturerotationlabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace {

const QSize SpinnerSize(18, 18);
const QSize ReceiptSize(24, 18);

// A label wraps at word boundaries only: a run of text without one (a long address, a row of
// signs) gets zero-width break opportunities, outside tags and entities.
const int LongestRun = 30;
const QChar BreakOpportunity(0x200B);

// Copies the mark-up while counting characters since the last natural break: a run of 70 letters
// gets a break before the 31st and the 61st. The input must be escaped, as a bare ampersand would
// stop the counting until the next semicolon.
QString breakLongRuns(const QString &html)
{
    QString result;
    result.reserve(html.size());
    int run = 0;
    bool inTag = false;
    bool inEntity = false;
    for (const QChar c : html) {
        if (inTag || c == QLatin1Char('<')) {
            inTag = c != QLatin1Char('>');
            run = 0;
        } else if (inEntity || c == QLatin1Char('&')) {
            inEntity = c != QLatin1Char(';');
        } else if (c.isSpace() || c.unicode() >= 0x2E80) {
            // Spaces and characters from 0x2E80 up, which include CJK and surrogate halves,
            // restart the count, so no surrogate pair is split.
            run = 0;
        } else if (++run > LongestRun && !c.isLowSurrogate()) {
            result += BreakOpportunity;
            run = 1;
        }
        result += c;
    }
    return result;
}

} // namespace

RecordContentText::RecordContentText(const RECORDCONTENTDATA &data, QWidget *parent)
    : RecordContentBase(data, parent)
{
    setAutoFillBackground(false);
    // Runs during construction, so the virtual refreshUI() and updateStatus() called from it
    // resolve to this class, not to a subclass.
    if (!initialUI())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("RecordContentText: initail UI failed!"));
}

bool RecordContentText::initialUI()
{
    if (!m_layout)
        m_layout = new QHBoxLayout;
    initText();
    // Across, the label takes the width the bubble was sized for; a word-wrapped label's own hint is
    // narrower and would cut the lines its height was counted for.
    m_layout->addWidget(m_textLabel, 0, Qt::AlignVCenter);
    setLayout(m_layout);
    refreshUI();
    updateStatus(m_data.status, RECORDCONTENTDATA());
    return true;
}

QLabel *RecordContentText::textLabel() const
{
    return m_textLabel;
}

QString RecordContentText::labelText(const RECORDCONTENTDATA &data)
{
    QString text = data.content.toString();
    text.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    text.replace(QLatin1Char('\r'), QStringLiteral("<br/>"));
    // Names are separated by colons: Ann:Bob marks @Ann and @Bob.
    if (data.widgetType != WIDGET_CIRCLE || data.atUserNames.isEmpty())
        return text;
    // The text is escaped mark-up: so are the names it is searched for.
    for (const QString &name : data.atUserNames.split(QLatin1Char(':'))) {
        const QString mention = (QLatin1Char('@') + name).toHtmlEscaped();
        text.replace(mention,
            QStringLiteral("<span style=\"font-weight:600; color:#0f76bd;\">%1</span>").arg(mention),
            Qt::CaseSensitive);
    }
    return text;
}

void RecordContentText::initText()
{
    if (!m_textLabel) {
        m_textLabel = new BubbleTextLabel(this);
        m_textLabel->setObjectName(QStringLiteral("textLabel"));
        // The bubble's own menu is the one: no Qt text menu on top of it.
        m_textLabel->setContextMenuPolicy(Qt::NoContextMenu);
        m_textLabel->setAlignment(Qt::AlignTop);
        m_textLabel->setOpenExternalLinks(true);
        m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    }
    m_textLabel->setFont(pixelFont(12));
    // Mentions are marked first: a break inserted inside a long name would keep it from being
    // found. The bubble is not resized here; refreshUI() does that.
    m_textLabel->setBubbleText(breakLongRuns(labelText(m_data)));
}

void RecordContentText::refreshUI()
{
    m_layout->setContentsMargins(own() ? 4 : 16, 4, 14, 4);
    fitSize();
}

// A received text of 100x20 without marks gives 100 + 16 + 14 = 130 by 20 + 16 = 36. Each visible
// mark adds its width and StatusSpacing.
void RecordContentText::fitSize()
{
    if (m_covered)
        return;
    const QMargins margins = m_layout->contentsMargins();
    const QSize text = m_textLabel->fittedSize();
    int width = text.width() + margins.left() + margins.right();
    for (QWidget *status : { static_cast<QWidget *>(spinner()), static_cast<QWidget *>(resendLink()),
             static_cast<QWidget *>(failedMark()), static_cast<QWidget *>(receiptLabel()) }) {
        // isHidden() tells whether the mark itself was hidden; isVisible() would also be false
        // while the bubble is not yet on screen.
        if (status && !status->isHidden())
            width += status->width() + StatusSpacing;
    }
    setFixedSize(width, text.height() + 16);
    update();
}

// Returns true when the bubble still has to be fitted to the new label, false for a received
// message, which showCover() has already sized.
bool RecordContentText::showReceiptMarks(RCORD_STATUS status)
{
    if (!own()) {
        showCover(status == RCORD_RECEIPT_ASKED);
        return false;
    }
    QLabel *label = ensureOwnReceiptLabel(m_layout);
    label->setFixedSize(ReceiptSize);
    label->setText(status == RCORD_RECEIPT_READ ? QStringLiteral("已读") : QStringLiteral("未读"));
    label->show();
    return true;
}

void RecordContentText::showCover(bool covered)
{
    // Set before anything else, because fitSize() returns early while it is true and uncovering
    // ends in refreshUI(), which also restores the margins.
    m_covered = covered;
    if (covered) {
        QLabel *cover = ensureReceiptCover(m_layout);
        m_textLabel->hide();
        cover->show();
        m_layout->setContentsMargins(0, 0, 0, 0);
        setFixedSize(cover->size());
        return;
    }
    if (receiptLabel())
        receiptLabel()->hide();
    m_textLabel->show();
    refreshUI();
}

void RecordContentText::updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data)
{
    adoptData(data);
    if (own())
        m_layout->setDirection(QBoxLayout::RightToLeft);
    if (showStatus(status, m_layout, SpinnerSize))
        fitSize();
}

void RecordContentText::clickMsgContent()
{
    if (!own() && m_data.status == RCORD_RECEIPT_ASKED)
        emit sigReadReceiptMsg();
}

void RecordContentText::addActionsToMenu()
{
    m_copyAction = menu()->addAction(QStringLiteral("复制"));
    m_selectAllAction = menu()->addAction(QStringLiteral("全选"));
    // The bubble takes the actions over from the menu, so the member pointers do not depend on the
    // menu's lifetime.
    m_copyAction->setParent(this);
    m_selectAllAction->setParent(this);
    connect(m_copyAction, &QAction::triggered, this, &RecordContentText::slot_onCopy);
    connect(m_selectAllAction, &QAction::triggered, this, &RecordContentText::slot_onSelectAll);
}

void RecordContentText::slot_onCustomContextMenuRequested(const QPoint &pos)
{
    // The menu must be set up first, since m_copyAction stays null until addActionsToMenu() has
    // run. popup() expects pos in global coordinates.
    if (!menu())
        initContextMenu();
    m_copyAction->setEnabled(m_textLabel->hasSelectedText());
    m_selectAllAction->setEnabled(!m_textLabel->text().isEmpty());
    menu()->popup(pos);
}

void RecordContentText::slot_onCopy()
{
    if (!m_clipboard)
        m_clipboard = new Clipboard(this);
    // Drops the break opportunities added for wrapping, so a copied address is whole again.
    m_clipboard->setText(m_textLabel->selectedText().remove(BreakOpportunity));
}

void RecordContentText::slot_onSelectAll()
{
    m_textLabel->setSelection(0, m_textLabel->text().size());
}

void RecordContentText::paintEvent(QPaintEvent *event)
{
    // The cover replaces the frame; an own message keeps its frame beside the receipt label.
    if (!own() && receiptLabel() && receiptLabel()->isVisible())
        return;
    QPainter painter(this);
    paintFrame(painter, own(), own() ? getSendDrawStartX() : 0);
    QWidget::paintEvent(event);
}

#include "recordsystemnotice.h"

#include "clipboard.h"
#include "filelistmodel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>

RecordSystemNotice::RecordSystemNotice(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent)
    : AssistRecordWidget(type, index, parent)
{
    m_label = new QLabel(this);
    setShowSetup();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    initNoticeContent();
    setFixedHeight(m_label->sizeHint().height() + 8);
    setAutoFillBackground(false);
}

void RecordSystemNotice::setShowSetup()
{
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#19000000")));
    m_label->setPalette(palette);
    m_label->setMaximumWidth(340);
    m_label->setMinimumWidth(300);
    m_label->setWordWrap(true);
    m_label->setOpenExternalLinks(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // The row's own menu is the one: no Qt text menu on top of it.
    m_label->setContextMenuPolicy(Qt::NoContextMenu);
    m_label->adjustSize();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(20);
    policy.setHeightForWidth(m_label->sizePolicy().hasHeightForWidth());
    m_label->setSizePolicy(policy);
}

namespace {

const QChar BreakHere(0x200B);

// A quoted name (a file's) may go to the next line whole: a quote joins what stands next to it, so
// before a name with no break of its own a line could end only inside the word ahead of it.
QString breakableBeforeQuotes(const QString &text)
{
    QString shown;
    bool open = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            if (!open && !shown.isEmpty() && !shown.back().isSpace())
                shown += BreakHere;
            open = !open;
        }
        shown += c;
    }
    return shown;
}

} // namespace

// The icon is ours; the notice's text goes in escaped. A notice of a folder that went or came
// without some of its entries tells of something missing: no success icon beside it.
void RecordSystemNotice::initNoticeContent()
{
    const QString content = field(RecordField::Content).toString();
    const QString text = breakableBeforeQuotes(content).toHtmlEscaped();
    m_label->setTextFormat(Qt::RichText);
    if (FileListModel::isChangedEntriesText(content))
        m_label->setText(text);
    else
        m_label->setText(QStringLiteral("<img src= %1> %2")
                             .arg(QStringLiteral(":/qml/ekvo/delegate/images/alert-sucess.png"), text));
}

void RecordSystemNotice::updateRecord(const QModelIndex &index)
{
    setModelIndex(index);
}

void RecordSystemNotice::setMenuState()
{
    m_copyAction->setEnabled(m_label->hasSelectedText());
    m_selectAllAction->setEnabled(!m_label->text().isEmpty());
}

void RecordSystemNotice::slot_onActionCopy()
{
    if (!m_clipboard)
        m_clipboard = new Clipboard(this);
    // The icon stands in the selection as an object sign: the text alone is copied.
    m_clipboard->setText(m_label->selectedText().remove(BreakHere).remove(QChar::ObjectReplacementCharacter).trimmed());
}

// The label's text is mark-up: its length counts the tags, which are not shown. The selection runs
// over the characters shown (the icon is one of them).
void RecordSystemNotice::slot_onActionSelectAll()
{
    QTextDocument shown;
    shown.setHtml(m_label->text());
    m_label->setSelection(0, shown.characterCount() - 1);
}

void RecordSystemNotice::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(QColor(QStringLiteral("#cecece")));
    painter.setBrush(QColor(QStringLiteral("#cecece")));
    const int left = (width() - m_label->width()) / 2 - 3;
    const int top = (height() - m_label->height()) / 2;
    painter.drawRoundedRect(QRect(left, top, m_label->width(), m_label->height()), 6, 6, Qt::AbsoluteSize);
    AssistRecordWidget::paintEvent(event);
}

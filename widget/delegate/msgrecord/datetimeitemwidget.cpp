/*
 * Shows one line of text in a label of a fixed-height row and offers a menu to copy or select it.
 * The text is kept in m_text and passed on to the label, which also holds the selection that both
 * menu actions work on. The menu is built on the first right press and its entries are enabled
 * anew before each popup.
 */
#include "datetimeitemwidget.h"

#include "clipboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace {
const int RowHeight = 30;
const int MaxTextWidth = 300;
} // namespace

DateTimeItemWidget::DateTimeItemWidget(QString text, QWidget *parent)
    : QWidget(parent)
    , m_clipboard(new Clipboard(this))
    , m_text(text)
{
    setAutoFillBackground(false);
    // The row's menu pops on the press; the list under it must not pop its own on top.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Creates the label, so it has to come before the text is set.
    CreateContentItemLayout();
    m_label->setText(m_text);
    setFixedHeight(RowHeight);
}

DateTimeItemWidget::~DateTimeItemWidget()
{
    // The menu has no parent and is deleted here; its actions are children of the row and go with
    // it.
    delete m_menu;
}

void DateTimeItemWidget::CreateContentItemLayout()
{
    m_layout = new QHBoxLayout;
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    // In a list's row the label draws with the Text role (the viewport's background is Base).
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, QColor(QStringLiteral("grey")));
    palette.setColor(QPalette::Text, QColor(QStringLiteral("grey")));
    m_label->setPalette(palette);
    // With wrapping off, a text wider than 300 pixels is cut instead of going on in a second line,
    // for which the fixed row height has no room.
    m_label->setMaximumWidth(MaxTextWidth);
    m_label->setWordWrap(false);
    m_label->setMouseTracking(false);
    m_label->setOpenExternalLinks(true);
    // Selection by mouse is what gives the copy action something to copy.
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // The row's own menu is the one: no Qt text menu on top of it.
    m_label->setContextMenuPolicy(Qt::NoContextMenu);
    m_label->adjustSize();
    m_layout->addWidget(m_label, 0, Qt::AlignCenter);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_layout);
}

void DateTimeItemWidget::setContentItemData()
{
    m_label->setText(m_text);
    setFixedHeight(RowHeight);
}

void DateTimeItemWidget::setText(const QString &text)
{
    // Stored first, because setContentItemData() takes the text from m_text.
    m_text = text;
    setContentItemData();
}

void DateTimeItemWidget::initRightButtonPopMenu()
{
    if (!m_menu) {
        m_menu = new QMenu;
        m_copyAction = new QAction(QStringLiteral("复制"), this);
        m_selectAllAction = new QAction(QStringLiteral("全选"), this);
        connect(m_copyAction, &QAction::triggered, this, &DateTimeItemWidget::slot_onActionCopy);
        connect(m_selectAllAction, &QAction::triggered, this, &DateTimeItemWidget::slot_onActionSelectAll);
        m_menu->addAction(m_copyAction);
        m_menu->addAction(m_selectAllAction);
    }
    // The selection can change between two presses, so this runs on each call, not only when the
    // menu is built.
    m_copyAction->setEnabled(m_label->hasSelectedText());
    m_selectAllAction->setEnabled(!m_label->text().isEmpty());
}

void DateTimeItemWidget::slot_onActionCopy()
{
    m_clipboard->setText(m_label->selectedText());
}

void DateTimeItemWidget::slot_onActionSelectAll()
{
    // Starts at character 0 and spans the whole length. The menu closes with the text selected, so
    // the next right press finds the copy entry enabled.
    m_label->setSelection(0, m_label->text().size());
}

void DateTimeItemWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // Read before the menu is built, so that a pointer moving during the first build does not
        // shift the menu.
        const QPoint at = QCursor::pos();
        initRightButtonPopMenu();
        m_menu->popup(at);
    }
    QWidget::mousePressEvent(event);
}

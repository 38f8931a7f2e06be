/*
 * Arranges the parts a subclass has built and sets their minimum widths. layOut puts the part
 * pointers into nested splitters, so they must be set before it is called. fitInto can be called
 * again whenever the available room changes.
 */
#include "chatwidgetbase.h"

#include "chattoolbar.h"
#include "recordslist.h"
#include "tabwidget.h"
#include "toptoolbar.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace {
QSplitter *paneSplitter(Qt::Orientation orientation, QWidget *parent)
{
    auto *splitter = new QSplitter(orientation, parent);
    splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // This single pixel is the 1 that fitInto subtracts from the room.
    splitter->setHandleWidth(1);
    splitter->setChildrenCollapsible(false);
    splitter->setContentsMargins(0, 0, 0, 0);
    return splitter;
}
} // namespace

ChatWidgetBase::ChatWidgetBase(ENUM_CHAT_WIDGET_TYPE type, QString key, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_type(type)
{
}

ChatWidgetBase::~ChatWidgetBase() = default;

void ChatWidgetBase::fitInto(int room)
{
    if (!m_toolBar || !m_recordsList || !m_tabWidget)
        return;
    int left = RecordsWidth;
    int tabs = 0;
    if (room > 0) {
        // The left column is settled first and the tabs get the rest. With a tool bar minimum of
        // 300, a room of 700 gives 335 and 364; a room of 500 gives 300 and the floor of 200,
        // which together exceed the room.
        left = qBound(m_toolBar->minimumSizeHint().width(), room - 1 - SideTabsWidth, int(RecordsWidth));
        tabs = qBound(int(TabsFloor), room - 1 - left, int(SideTabsWidth));
    }
    // Whatever tab is open: opening or closing one changes no width.
    m_tabWidget->setMinimumWidth(tabs);
    m_toolBar->setMinimumWidth(left);
    m_recordsList->setMinimumWidth(left);
}

void ChatWidgetBase::layOut(int leftStretch, int tabsStretch)
{
    QSplitter *left = paneSplitter(Qt::Vertical, this);
    left->addWidget(m_recordsList);
    left->addWidget(m_toolBar);
    left->setStretchFactor(0, 75);
    left->setStretchFactor(1, 25);
    QSplitter *body = paneSplitter(Qt::Horizontal, this);
    body->addWidget(left);
    body->addWidget(m_tabWidget);
    body->setStretchFactor(0, leftStretch);
    body->setStretchFactor(1, tabsStretch);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_titleBar);
    layout->addWidget(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

/*
 * Keeps track of the chosen one of four tab items and reports a choice through sigSelectTab. The
 * choice comes either from an item, which has already selected itself, or from setCurrentTab,
 * which selects the item in code; both paths store m_current, emit the signal and then unselect
 * the others.
 */
#include "mainselecttab.h"

#include "maintabitem.h"

#include <QVBoxLayout>

MainSelectTab::MainSelectTab(QWidget *parent)
    : QWidget(parent)
{
}

MainSelectTab::~MainSelectTab() = default;

bool MainSelectTab::initUI()
{
    if (!m_items.isEmpty())
        return false;
    struct Tab {
        const char *text;
        const char *icon;
        void (MainSelectTab::*slot)();
    };
    const Tab tabs[] = { { "消息", "messagebtn", &MainSelectTab::onMessageTabClicked },
        { "通讯录", "contactbtn", &MainSelectTab::onAddressBookTabClicked },
        { "群组", "circlebtn", &MainSelectTab::onCircleTabClicked },
        { "应用", "appbtn", &MainSelectTab::onApplicationTabClicked } };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Numbers the object names mainTab1 to mainTab4 in step with Tab_Index; the table must keep
    // the enum's order because item() finds tabs by position.
    int number = Tab_Message;
    for (const Tab &tab : tabs) {
        auto *item = new MainTabItem(this);
        item->setObjectName(QStringLiteral("mainTab%1").arg(number++));
        item->setText(tr(tab.text));
        item->setIcon(QLatin1String(tab.icon));
        connect(item, &MainTabItem::sig_clicked, this, tab.slot);
        layout->addWidget(item);
        m_items << item;
    }
    // Shows the first tab as selected but leaves m_current at Tab_None, so a following
    // setCurrentTab(Tab_Message) is not taken for a repeat and still emits the signal.
    m_items.first()->setCurrentTab(true);
    return true;
}

MainTabItem *MainSelectTab::item(int index) const
{
    // Tab_Message gives m_items.at(0); the size check yields null before initUI has filled the
    // list.
    return index >= Tab_Message && index <= Tab_Application && index <= m_items.size() ? m_items.at(index - 1) : nullptr;
}

MainTabItem *MainSelectTab::_currentTab() const
{
    return item(m_current);
}

void MainSelectTab::unselectOthers()
{
    const MainTabItem *current = _currentTab();
    for (MainTabItem *other : qAsConst(m_items)) {
        if (other != current)
            other->setCurrentTab(false);
    }
}

void MainSelectTab::clicked(Tab_Index index)
{
    // Unlike setCurrentTab, this has no check for a repeat, so clicking the current tab emits the
    // signal again.
    m_current = index;
    emit sigSelectTab(index);
    unselectOthers();
}

void MainSelectTab::setCurrentTab(Tab_Index index)
{
    if (index == m_current || !item(index))
        return;
    // Stored before the signal, so a slot that asks for the same tab again returns at the check
    // above.
    m_current = index;
    _currentTab()->setCurrentTab(true);
    emit sigSelectTab(index);
    unselectOthers();
}

void MainSelectTab::setDarkBackGround(bool dark)
{
    for (MainTabItem *item : qAsConst(m_items))
        item->setDarkBackGroud(dark);
}

void MainSelectTab::setSkinColour(const QColor &colour)
{
    for (MainTabItem *item : qAsConst(m_items))
        item->setSkinColour(colour);
}

void MainSelectTab::onUnreadMessage(bool bUnread)
{
    if (bUnread == m_unread)
        return;
    m_unread = bUnread;
    // The item adds the state suffix itself, so only the base name changes here.
    if (MainTabItem *messages = item(Tab_Message))
        messages->setIcon(bUnread ? QStringLiteral("unreadmessagebtn") : QStringLiteral("messagebtn"));
}

void MainSelectTab::onMessageTabClicked()
{
    clicked(Tab_Message);
}

void MainSelectTab::onAddressBookTabClicked()
{
    clicked(Tab_AddressBook);
}

void MainSelectTab::onCircleTabClicked()
{
    clicked(Tab_Circle);
}

void MainSelectTab::onApplicationTabClicked()
{
    clicked(Tab_Application);
}

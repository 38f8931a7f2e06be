/*
 * Builds the middle column and passes messages between its lists and the rest of the window.
 * initUI creates the children and connects them, then initData fills the lists and picks the first
 * page, so they must run in that order. Requests leave as relayed signals; the answer enters
 * through onChatWidgetChanged, which picks the page and emits sigChatWidgetChanged to the message
 * and circle lists. m_currentTab remembers the tab, so that the end of a search can return to it.
 */
#include "midmaincontrol.h"

#include "appmanagewidget.h"
#include "circlelistwidget.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "messagelistwidget.h"
#include "searchcontactlistwidget.h"
#include "searchwidget.h"
#include "userlistwidget.h"
#include "userpiccontroller.h"

#include <QAbstractItemView>
#include <QStackedWidget>
#include <QVBoxLayout>

MidMainControl::MidMainControl(QWidget *parent)
    : QWidget(parent)
{
    setMinimumWidth(240);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(247, 249, 250));
    setPalette(palette);
}

MidMainControl::~MidMainControl() = default;

bool MidMainControl::initUI()
{
    // m_pages doubles as the sign that the column is built: a second call changes nothing and
    // returns false.
    if (m_pages)
        return false;
    m_messageList = new MessageListWidget(this);
    m_userList = new UserListWidget(this);
    m_circleList = new CircleListWidget(this);
    m_appPage = new AppManageWidget(this);
    m_searchResults = new SearchContactListWidget(this);
    m_searchResults->hide();

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("midPages"));
    m_pages->setStyleSheet(QStringLiteral("background-color: #f7f7f7;"));
    m_pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pages->setMouseTracking(true);
    m_pages->setMinimumWidth(m_messageList->minimumWidth());
    // This order gives the pages their indices and has to match enum Page in the header.
    for (QWidget *page :
        std::initializer_list<QWidget *> { m_messageList, m_userList, m_circleList, m_appPage, m_searchResults })
        m_pages->addWidget(page);
    m_pages->setContentsMargins(0, 0, 0, 1);

    m_search = new SearchWidget(this);
    m_search->setObjectName(QStringLiteral("midWidget"));

    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(m_search);
    m_layout->addWidget(m_pages);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    initConnects();
    return true;
}

void MidMainControl::initConnects()
{
    connect(m_messageList, &MessageListWidget::currentIndexChanged, this, &MidMainControl::switchChatWidget);
    connect(this, &MidMainControl::sigChatWidgetChanged, m_messageList, &MessageListWidget::slot_onChatWidgetChanged);
    connect(m_messageList, &MessageListWidget::sigUnreadMessage, this, &MidMainControl::sigUnreadMessage);
    connect(m_messageList, &MessageListWidget::delCurrentIndex, this, &MidMainControl::delMessageListItem);
    connect(m_userList, &UserListWidget::sigSelect, this, &MidMainControl::showUserCard);
    connect(m_userList, &UserListWidget::doubleClickEmployer, this, &MidMainControl::openChatWidget);
    connect(m_circleList, &CircleListWidget::currentIndexChanged, this, &MidMainControl::switchCircleChat);
    connect(this, &MidMainControl::sigChatWidgetChanged, m_circleList, &CircleListWidget::slot_onCircleChatWidgetChanged);
    connect(m_appPage, &AppManageWidget::signal_min, this, &MidMainControl::signal_min);
    connect(m_appPage, &AppManageWidget::signal_maxrestore, this, &MidMainControl::signal_maxrestore);
    connect(m_appPage, &AppManageWidget::signal_close, this, &MidMainControl::signal_close);
    connect(m_search, &SearchWidget::sig_searchContact, this, &MidMainControl::onSearchContact);
    connect(m_searchResults, &SearchContactListWidget::sig_openChatWidget, this, &MidMainControl::openChatWidget);
    connect(m_searchResults, &SearchContactListWidget::sig_itemClicked, m_search, &SearchWidget::slot_onDelBtnClicked);
    // The lists paint colleagues' pictures: a changed one shows at once.
    // unpaired: a list refresh: the pictures changed.
    connect(UserPicController::getInstance(), &UserPicController::picturesChanged, this, [this] {
        // The children are looked up each time the signal arrives, so lists added later are
        // included. Repainting is enough where a delegate fetches the pictures while painting, as
        // MessageItemDelegate does.
        for (QAbstractItemView *list : findChildren<QAbstractItemView *>())
            list->viewport()->update();
    });
}

void MidMainControl::initData()
{
    m_messageList->InitMsgListModel();
    m_circleList->InitCircleListModel();
    // Counted after InitMsgListModel, which refreshes the model. With no conversations the
    // organisation tree is shown instead.
    if (MessageListController::getInstance()->model()->rowCount() < 1)
        m_pages->setCurrentWidget(m_userList);
    else
        m_pages->setCurrentWidget(m_messageList);
}

// Tabs count from 1 and pages from 0, so tab 2 shows page 1. sigSelectTab carries false only for
// tab 4, which also hides the search box and loads its data on each visit. An index outside 1 to 4
// leaves the page as it is.
void MidMainControl::onSelectTab(int index)
{
    m_currentTab = index;
    m_search->show();
    switch (index) {
    case 1:
        m_pages->setCurrentWidget(m_messageList);
        emit sigSelectTab(true);
        break;
    case 2:
        m_pages->setCurrentWidget(m_userList);
        emit sigSelectTab(true);
        break;
    case 3:
        m_pages->setCurrentWidget(m_circleList);
        emit sigSelectTab(true);
        break;
    case 4:
        m_search->hide();
        m_pages->setCurrentWidget(m_appPage);
        m_appPage->InitAppManageData();
        emit sigSelectTab(false);
        break;
    default:
        emit sigSelectTab(true);
        break;
    }
    m_search->slot_onDelBtnClicked();
}

void MidMainControl::onSearchContact(bool bSearch)
{
    // A search does not touch m_currentTab: started on tab 2, it shows the results page, and its
    // end calls onSelectTab(2).
    if (bSearch)
        m_pages->setCurrentWidget(m_searchResults);
    else
        onSelectTab(m_currentTab);
}

void MidMainControl::onChatWidgetChanged(QString strId, int nType)
{
    // While the search results are shown, or on the circle tab, the page stays and only the signal
    // goes out. From tab 2 the column moves to tab 1.
    if (m_pages->currentWidget() != m_searchResults && m_currentTab != 3) {
        m_currentTab = 1;
        m_search->show();
        m_pages->setCurrentWidget(m_messageList);
        emit sigSelectTab(true);
        m_search->slot_onDelBtnClicked();
    }
    // Emitted in every case, so the message list marks the row even while its page is hidden.
    emit sigChatWidgetChanged(strId, nType);
}

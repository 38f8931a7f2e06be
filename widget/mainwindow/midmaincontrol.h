/*
 * Declares the middle column as a widget built in steps: the constructor sets size and background,
 * initUI creates the children and initData fills them, so the child accessors return null until
 * initUI has run.
 */
#pragma once

#include <QModelIndex>
#include <QWidget>

class AppManageWidget;
class CircleListWidget;
class MessageListWidget;
class QStackedWidget;
class QVBoxLayout;
class SearchContactListWidget;
class SearchWidget;
class UserListWidget;

// The main window's middle column: the search box above the pages of the four tabs (conversations,
// organisation tree, circles, applications) and the search results; it relays what the lists ask.
class MidMainControl : public QWidget
{
    Q_OBJECT

public:
    // Indices in m_pages, in the order initUI adds them. A tab's number is one higher than its
    // page, and SearchPage has no tab.
    enum Page { MessagePage = 0, OrgTreePage = 1, CirclePage = 2, AppPage = 3, SearchPage = 4 };

    explicit MidMainControl(QWidget *parent = nullptr);
    ~MidMainControl() override;

    bool initUI();
    // Called by initUI once the children exist; calling it again would double each connection.
    void initConnects();
    void initData();

    int currentTab() const { return m_currentTab; }
    QStackedWidget *pages() const { return m_pages; }
    SearchWidget *searchWidget() const { return m_search; }
    MessageListWidget *messageList() const { return m_messageList; }
    UserListWidget *userList() const { return m_userList; }
    CircleListWidget *circleList() const { return m_circleList; }
    AppManageWidget *appPage() const { return m_appPage; }
    SearchContactListWidget *searchResults() const { return m_searchResults; }

signals:
    void switchChatWidget(QModelIndex index);
    void sigChatWidgetChanged(QString id, int type);
    void sigUnreadMessage(bool bUnread);
    void delMessageListItem(int type, QString id);
    void showUserCard(int orgId, QString ekid);
    void openChatWidget(QString ekid, QString name, bool expand, bool incoming, QString uuid);
    void switchCircleChat(QModelIndex index);
    void signal_min();
    void signal_maxrestore();
    void signal_close();
    // False only when the application tab is selected.
    void sigSelectTab(bool bRightVisible);

public slots:
    void onSelectTab(int index);
    void onSearchContact(bool bSearch);
    void onChatWidgetChanged(QString strId, int nType);

private:
    // Owned through Qt's parent chain, so there is nothing to delete by hand.
    MessageListWidget *m_messageList = nullptr;
    UserListWidget *m_userList = nullptr;
    CircleListWidget *m_circleList = nullptr;
    AppManageWidget *m_appPage = nullptr;
    SearchContactListWidget *m_searchResults = nullptr;
    QStackedWidget *m_pages = nullptr;
    SearchWidget *m_search = nullptr;
    QVBoxLayout *m_layout = nullptr;
    // Number of the tab last selected, counted from 1 and left alone by a search.
    int m_currentTab = 1;
};

#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class MainTabItem;

// The left column's four tabs: messages, address book, circles, applications.
class MainSelectTab : public QWidget
{
    Q_OBJECT

public:
    enum Tab_Index { Tab_None = 0, Tab_Message = 1, Tab_AddressBook = 2, Tab_Circle = 3, Tab_Application = 4 };

    explicit MainSelectTab(QWidget *parent = nullptr);
    ~MainSelectTab() override;

    bool initUI();
    void setCurrentTab(Tab_Index index);
    Tab_Index currentTab() const { return m_current; }
    void setDarkBackGround(bool dark);
    void setSkinColour(const QColor &colour);
    // The item of tab 1 to 4; null otherwise.
    MainTabItem *item(int index) const;

signals:
    void sigSelectTab(int index);

public slots:
    void onUnreadMessage(bool bUnread);
    void onMessageTabClicked();
    void onAddressBookTabClicked();
    void onCircleTabClicked();
    void onApplicationTabClicked();

private:
    MainTabItem *_currentTab() const;
    // The tab became current by a click on its item (which has selected itself).
    void clicked(Tab_Index index);
    // Every item but the current tab's.
    void unselectOthers();

    Tab_Index m_current = Tab_None;
    QList<MainTabItem *> m_items;
    bool m_unread = false;
};

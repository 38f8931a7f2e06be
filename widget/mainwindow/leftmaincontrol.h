#pragma once

#include "userinfodata.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

class MainCommonButtons;
class MainSelectTab;
class MainUserInfo;

// The main window's left column in the skin colour: the user panel, the tab selector and the
// common buttons. Dragging it moves the main window.
class LeftMainControl : public QWidget
{
    Q_OBJECT

public:
    explicit LeftMainControl(QWidget *parent = nullptr);
    ~LeftMainControl() override;

    bool initUI();
    static bool isDarkBackGround(const QColor &colour);
    void setUserInfo(const USER_INFO_DATA &data);
    void setCurrentTab(int index);
    int currentTab() const;

    MainUserInfo *userInfo() const { return m_userInfo; }
    MainSelectTab *selectTab() const { return m_selectTab; }
    MainCommonButtons *commonButtons() const { return m_commonButtons; }

signals:
    void sigSelectTab(int index);
    void sigUnreadMessage(bool bUnread);
    void sigShowOrgInfo();

public slots:
    void onChangeSkinColor(QColor color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setSkin(const QColor &colour);
    void useDarkStyle();

    MainUserInfo *m_userInfo = nullptr;
    MainCommonButtons *m_commonButtons = nullptr;
    MainSelectTab *m_selectTab = nullptr;
    QColor m_skinColor;
    QPoint m_lastPos;
};

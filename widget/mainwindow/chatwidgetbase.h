#pragma once

#include <QString>
#include <QWidget>

class ChatToolBar;
class RecordsList;
class TabWidget;
class TopToolBar;

// The base of the one-to-one and circle chat panes: the pane's kind, its key in the shell's
// window registry and its four parts, which the subclass's Init() builds.
class ChatWidgetBase : public QWidget
{
    Q_OBJECT

public:
    enum ENUM_CHAT_WIDGET_TYPE { Chat_Widget = 0, Circle_Chat_Widget = 1 };

    ChatWidgetBase(ENUM_CHAT_WIDGET_TYPE type, QString key, QWidget *parent = nullptr);
    ~ChatWidgetBase() override;

    // False when a part of the pane is missing.
    virtual bool Init() = 0;

    ENUM_CHAT_WIDGET_TYPE chatType() const { return m_type; }
    QString windowKey() const { return m_key; }
    TopToolBar *titleBar() const { return m_titleBar; }
    RecordsList *recordsList() const { return m_recordsList; }
    TabWidget *tabWidget() const { return m_tabWidget; }
    ChatToolBar *toolBar() const { return m_toolBar; }

    // The pane's minimum widths for the room the window has for it, whatever side tab is open:
    // the records and the tool bar keep their width and the side tabs the history page's while
    // the room holds them; in less, the records and the tool bar give way first (down to the tool
    // bar's buttons), then the side tabs (down to a floor, their pages squeezed). A room of 0 or
    // less gives every part its own width.
    void fitInto(int room);
    static constexpr int RecordsWidth = 440;
    // The history page's 360 px in the tabs' frame.
    static constexpr int SideTabsWidth = 364;
    static constexpr int TabsFloor = 200;

protected:
    // Lays the parts out: the records above the tool bar, beside the side tabs, the title bar on
    // top; the stretch factors of the left column against the side tabs.
    void layOut(int leftStretch, int tabsStretch);

    QString m_key;
    TopToolBar *m_titleBar = nullptr;
    RecordsList *m_recordsList = nullptr;
    TabWidget *m_tabWidget = nullptr;
    ChatToolBar *m_toolBar = nullptr;
    ENUM_CHAT_WIDGET_TYPE m_type;
};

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

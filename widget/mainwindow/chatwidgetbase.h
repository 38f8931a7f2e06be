#pragma once

#include <QString>
#include <QWidget>

class QWidget;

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

protected:
    QString m_key;
    QWidget *m_titleBar = nullptr;
    QWidget *m_recordsList = nullptr;
    QWidget *m_tabWidget = nullptr;
    QWidget *m_toolBar = nullptr;
    ENUM_CHAT_WIDGET_TYPE m_type;
};

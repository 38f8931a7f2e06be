#pragma once

#include <QStringList>
#include <QTextEdit>
#include <QUrl>

class Clipboard;

// The message editor of a chat pane. It decides the send key after the "chat/enterToSend"
// setting, sends pasted or dropped files and pasted pictures instead of inserting them, and offers
// a small copy and paste menu; the tool bar around it does all sending.
class TextInputedWidget : public QTextEdit
{
    Q_OBJECT

public:
    TextInputedWidget(int kind, QWidget *parent = nullptr);
    ~TextInputedWidget() override;

    void newLineText();
    void onReturnPressed();
    void onCtrlReturnPressed();
    void initRightButtonPopMenu();
    // Whether Return sends (the setting's text "true", also when it is missing).
    static bool enterSends();
    int kind() const { return m_kind; }

signals:
    void sigSendText();
    void sigSendFiles(QStringList listFiles);
    void sigSendPicture(QUrl urlPicture);
    void sigClicked();

public slots:
    void slot_onActionCut();
    void slot_onActionCopy();
    void slot_onActionPaste();
    void slot_onActionSelectAll();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int m_kind;
    Clipboard *m_clipboard;
};

#pragma once

#include <QStringList>
#include <QTextEdit>
#include <QUrl>

class Clipboard;

// The message editor of a chat pane. It decides the send key after the "chat/enterToSend"
// setting, sends pasted or dropped files instead of inserting them, keeps a pasted picture in the
// text until the message is sent, and offers a small copy and paste menu; the tool bar around it
// does all sending.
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
    // The pictures pasted into the text, in their order, as the files they were saved to.
    QList<QUrl> pictures() const;
    // The text without the places of its pictures.
    QString textWithoutPictures() const;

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
    void insertPicture(const QUrl &file);

    int m_kind;
    Clipboard *m_clipboard;
};

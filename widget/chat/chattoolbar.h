/*
 * Declares the toolbar that a chat pane uses through signals, getters and a few setters. Its state
 * falls into three groups: the receipt flag, the running recording and the mentions of a circle.
 * The slots are driven by the buttons, the menus, the input box, the timer and the mention picker,
 * and private helpers do the work they share. The input box exists from construction on, while the
 * emoticon picker and the capture window are made when first needed.
 */
#pragma once

#include <QStringList>
#include <QTextCharFormat>
#include <QUrl>
#include <QVariantList>
#include <QWidget>

class AtUserListWidget;
class FaceWidget;
class PushButton;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class RectImageButton;
class ScreenShotWidget;
class TextInputedWidget;

// The lower part of a chat pane: the tool buttons (emoticons, capture, pictures, voice clip,
// receipt or @, history), the input box and the send row. It gathers what the user sends and
// hands it to its pane as signals, refusing while the user is off line. Kind 0 is one-to-one,
// kind 1 a circle (with mentions, chattoolbar_mention.cpp).
class ChatToolBar : public QWidget
{
    Q_OBJECT

public:
    // A timer tick counts one second, so this is also the number of ticks after which a clip is
    // sent.
    static const int MaxClipSeconds = 60;

    ChatToolBar(int kind, QWidget *parent = nullptr);
    ~ChatToolBar() override;

    void setReceiptStat(bool on);
    bool getReceiptStat() const { return m_receipt; }
    // The id is that of the circle. The look-ups for the @-list use it, so it has to be set before
    // the user types.
    void setUserId(QString circleId) { m_circleId = circleId; }

    TextInputedWidget *inputBox() const { return m_input; }
    // Null unless the kind is 1.
    AtUserListWidget *atList() const { return m_atList; }
    QMenu *enterMenu() const { return m_enterMenu; }
    bool isRecording() const { return m_recording; }
    int recordedSeconds() const { return m_seconds; }
    // Null while the picker is closed.
    FaceWidget *faceWidget() const { return m_face; }
    // Can still hold members whose name was deleted from the text; sendCircleText() sorts them
    // out.
    QVariantList pickedMentions() const { return m_atUsers; }

signals:
    void sigSendText(QString strContent);
    // The list holds a single string, the ids joined by colons.
    void sigSendCircleText(QString strContent, QStringList list);
    void sigSendPictures(QStringList listPictures);
    void sigScreenShot(QUrl fileUrl);
    void sigSendFiles(QStringList fileurls);
    void sigSendAudio(QString strAudio, int nSecond);
    void sigOpenHistory();
    void sigShowPrompt(QString strPrompt);

public slots:
    void slot_onOpenFaceWidget();
    void slot_onSelectedFace(QString strSign);
    void slot_onFaceDestroyed();
    void slot_onFaceCancelled();
    void slot_onOpenScreenShotWidget();
    void slot_onOpenPicFileDialog();
    void onRecordAudio();
    void slot_onReceiptBtnClicked();
    void slot_onMsgRecordPressed();
    void slot_onEnterMsgType(bool checked);
    void slot_onPopEnterMenu();
    void slot_onOpenScreenShotMenu();
    void slot_onActionScreenShotSet();
    void slot_onSendMsg();
    void slot_onRecordTimeout();
    void slot_onCancelRecording();
    void onSendFiles(QStringList listFiles);
    void onSendPicture(QUrl url);
    // Mentions (circle kind).
    void slot_onTextEditChanged();
    void slot_onCursorPositionChanged();
    void slot_onChatTextEditClicked();
    void slot_onAtBtnClicked();
    void slot_onAtUserItemClicked(QString strEkid, QString strName);
    void slot_onInputString(QString strInput);
    void slot_onBackSpace();
    void slot_onDeletePressed();
    void slot_onLeftPressed();
    void slot_onRightPressed();
    void slot_onUpPressed();
    void slot_onDownPressed();
    void slot_onHomePressed();
    void slot_onEndPressed();

private:
    static bool online();
    bool refuseOffline();
    void buildButtonRow(class QBoxLayout *layout);
    void buildSendRow(class QBoxLayout *layout);
    void initPopupMenu();
    void stopAndSendClip();
    void updateRecordIndicator();
    void closeFace();
    // Mentions.
    void initMentions();
    void sendCircleText();
    void showAtList(const QVariantList &members);
    void moveCursor(int operation);
    void insertMention(const QString &name);
    void insertPlain(const QString &text);
    void deleteBefore(int count);

    int m_kind;
    bool m_receipt = false;
    bool m_recording = false;
    // 0 whenever no recording runs; the next start relies on it.
    int m_seconds = 0;
    QUrl m_clipUrl;
    FaceWidget *m_face = nullptr;
    ScreenShotWidget *m_screenShot = nullptr;
    TextInputedWidget *m_input = nullptr;
    RectImageButton *m_faceButton = nullptr;
    RectImageButton *m_recordButton = nullptr;
    RectImageButton *m_receiptButton = nullptr;
    QPushButton *m_historyButton = nullptr;
    QLabel *m_recordLabel = nullptr;
    PushButton *m_cancelButton = nullptr;
    PushButton *m_sendButton = nullptr;
    PushButton *m_enterButton = nullptr;
    QMenu *m_enterMenu = nullptr;
    QAction *m_shotAction = nullptr;
    QTimer *m_recordTimer = nullptr;
    // Mentions.
    QString m_circleId;
    AtUserListWidget *m_atList = nullptr;
    // Maps with "ekid" and "name" in the order of picking, repeats included.
    QVariantList m_atUsers;
    // The text at the last cursor signal, which tells a bare caret move from typing.
    QString m_lastText;
    // Set before an edit made by code; slot_onTextEditChanged() then skips one signal and clears
    // it.
    bool m_suppress = false;
    QTextCharFormat m_plainFormat;
};

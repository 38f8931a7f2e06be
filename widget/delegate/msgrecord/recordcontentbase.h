#pragma once

#include "recordcontentdata.h"

#include <QWidget>

class PictureRotationLabel;
class QBoxLayout;
class QLabel;
class QMenu;
class QPainter;
class QPropertyAnimation;

// Base of the message bubbles: the record's display data, the shared context menu (the bubble's own
// actions, then delete, clear screen, fetch history), the read receipt a click on a received
// receipt-asked message gives, the status widgets of the user's own messages (sending spinner,
// failed mark with its resend link, receipt label) and the speech-bubble frame.
class RecordContentBase : public QWidget
{
    Q_OBJECT

public:
    RecordContentBase(const RECORDCONTENTDATA &data, QWidget *parent = nullptr);
    ~RecordContentBase() override;

    virtual bool initialUI() = 0;
    // The row's new state and data; data with invalid content changes only what is shown.
    virtual void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) = 0;
    virtual void clickMsgContent();

    const RECORDCONTENTDATA &recordData() const { return m_data; }
    QMenu *menu() const { return m_menu; }
    PictureRotationLabel *spinner() const { return m_spinner; }
    QPropertyAnimation *spinnerAnimation() const { return m_spinnerAnimation; }
    QLabel *resendLink() const { return m_resendLink; }
    QLabel *failedMark() const { return m_failedMark; }
    QLabel *receiptLabel() const { return m_receiptLabel; }
    // Where the frame of an own message starts: right of its visible status widgets.
    int getSendDrawStartX() const;

signals:
    void sigDelete();
    void sigClear();
    void sigGetRoamMsg();
    void sigOpenPictureWin();
    void sigResendMsg();
    void sigReceiveMsg();
    void sigReadReceiptMsg();
    void sigContinueSendFile(QString strPath);
    void sigContinueReceiveFile(QString strPath);
    void sigWarning(QString strWarning);

public slots:
    virtual void slot_onCustomContextMenuRequested(const QPoint &pos);

protected:
    virtual void addActionsToMenu() = 0;
    void initContextMenu();
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    static constexpr int StatusSpacing = 8;
    static QFont pixelFont(int pixels);

    bool own() const { return m_data.send; }
    // Keeps the data when its content is valid.
    void adoptData(const RECORDCONTENTDATA &data);
    // Shows a state in the status widgets: the sending marks here (a spinner while an own message
    // is sent, the resend link and failed mark when it failed, neither once it is sent; a received
    // message has none), the receipt marks through showReceiptMarks. True when the bubble is to fit
    // its size to them.
    bool showStatus(RCORD_STATUS status, QBoxLayout *layout, const QSize &spinnerSize);
    // The marks of RCORD_RECEIPT_ASKED and RCORD_RECEIPT_READ; true when the bubble is to fit its
    // size. None here.
    virtual bool showReceiptMarks(RCORD_STATUS status);
    // The status widgets, made on first need in the layout (spacing 8), then shown or hidden.
    void showSpinner(QBoxLayout *layout, const QSize &size);
    void hideSpinner();
    void showFailedPair(QBoxLayout *layout);
    void hideFailedPair();
    QLabel *ensureReceiptLabel();
    // The receipt label as an own message shows it (blue "未读"), or as the cover over a received
    // one that asks for a receipt; added to the layout when made.
    QLabel *ensureOwnReceiptLabel(QBoxLayout *layout);
    QLabel *ensureReceiptCover(QBoxLayout *layout);
    // The speech-bubble frame of the text and voice bubbles.
    void paintFrame(QPainter &painter, bool own, int startX) const;

    RECORDCONTENTDATA m_data;

private:
    QMenu *m_menu = nullptr;
    PictureRotationLabel *m_spinner = nullptr;
    QPropertyAnimation *m_spinnerAnimation = nullptr;
    QLabel *m_resendLink = nullptr;
    QLabel *m_failedMark = nullptr;
    QLabel *m_receiptLabel = nullptr;
};

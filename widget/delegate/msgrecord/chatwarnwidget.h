#pragma once

#include <QLabel>

class EkImageButton;

// The yellowish strip with a text and a close button laid over the top of a conversation view,
// 24 pixels high or higher when its text needs more lines at its width; it reports a click on it
// and on its close button with the id it carries, and never hides itself.
class ChatWarnWidget : public QLabel
{
    Q_OBJECT

public:
    explicit ChatWarnWidget(QWidget *parent = nullptr);

    void initUi();
    // A prompt: shown as plain text.
    void setText(QString text);
    // Mark-up our own code built from escaped text (a mention alert with its names highlighted).
    void setMarkup(const QString &markup);
    QString text() const;
    EkImageButton *closeButton() const { return m_closeButton; }
    void setId(int id);
    void setMsgId(QString msgId);

signals:
    void sig_close(int id);
    void clicked(int id, QString msgId);

public slots:
    void slot_onCloseBtnClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _fitHeight();

    QLabel *m_textLabel = nullptr;
    EkImageButton *m_closeButton = nullptr;
    int m_id = 0;
    QString m_msgId;
};

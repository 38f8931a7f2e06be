#pragma once

#include <QLabel>
#include <QPixmap>

// A label drawn from pictures that acts as a button: normal, hover, pressed and disabled
// pictures by the mouse; sigClicked() for a left press released inside it.
class EkImageButton : public QLabel
{
    Q_OBJECT

public:
    explicit EkImageButton(QWidget *parent = nullptr);
    ~EkImageButton() override;

    // An empty path stands for a picture not given: hover falls back to pressed, pressed to
    // normal. False when the normal picture or a given one does not load.
    bool setPictures(const QString &normal, const QString &pressed = QString(), const QString &hover = QString());
    bool setPictures(const QPixmap &normal, const QPixmap &pressed, const QPixmap &hover);
    void setDisablePicture(const QString &path);
    void setDisablePicture(const QPixmap &picture);
    // Only the picture and the button's own mouse handling follow the flag.
    void setDisabled(bool disabled);

signals:
    void sigClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // Given a focus policy, the button is reached with Tab: it shows its hover picture while it
    // has the focus, and Space or Return presses it.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showPicture(const QPixmap &picture);

    QPixmap m_normal;
    QPixmap m_hover;
    QPixmap m_pressed;
    QPixmap m_disabled;
    bool m_isPressed = false;
    bool m_isDisabled = false;
};

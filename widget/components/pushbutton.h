#pragma once

#include <QPushButton>

// The chat windows' picture push button. Made from a text, its whole face is one of three pictures
// by state (base name + ".png", "-hover.png", "-pressed.png"); made from a picture, the picture is
// its icon, with a shared hover or pressed backdrop behind it. A left press emits clicked() at
// once; the button is never toggled or held down by the mouse.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(QString text, QWidget *parent = nullptr);
    PushButton(QString picture, QString toolTip, QWidget *parent = nullptr);
    ~PushButton() override;

    void setBtnPicName(QString name);
    void setMousePress(bool pressed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    enum Kind { NamedPicture = 0, IconPicture = 1 };

    QString backdropPath() const;

    int m_kind;
    QString m_picName;
    bool m_hover = false;
    bool m_pressed = false;
};

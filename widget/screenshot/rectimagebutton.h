#pragma once

#include <QPushButton>

// A flat picture button of the capture bars: a grey frame while hovered or pressed, a light
// backdrop and frame while checked. A left press emits clicked() at once; clicking never toggles.
class RectImageButton : public QPushButton
{
    Q_OBJECT

public:
    RectImageButton(QString picture, QString toolTip, QWidget *parent = nullptr);
    ~RectImageButton() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_picture;
    bool m_hover = false;
    bool m_pressed = false;
};

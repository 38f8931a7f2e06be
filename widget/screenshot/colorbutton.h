#pragma once

#include <QColor>
#include <QPushButton>

// One colour cell of the capture's colour picker; any mouse button released on it picks it.
class ColorButton : public QPushButton
{
    Q_OBJECT

public:
    ColorButton(QColor colour, QWidget *parent = nullptr);
    ~ColorButton() override;

signals:
    void selectColor(QColor colour);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hover = false;
    bool m_pressed = false;
    QColor m_colour;
};

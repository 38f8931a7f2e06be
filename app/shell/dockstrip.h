#pragma once

#include <QColor>
#include <QRasterWindow>

// The two pixel rows left of the QML main window while it is docked at the top edge of the
// screen: a window of its own, outside any window manager's control (a manager keeps a decorated
// window on the screen, some will not let it leave the top edge at all), which the pointer
// touches to bring the main window back.
class DockStrip : public QRasterWindow
{
    Q_OBJECT

public:
    explicit DockStrip(QWindow *parent = nullptr);

    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The 50 px title strip of the application page (kind "app") and the message boxes ("msgbox"):
// the title centred, a line along the bottom; it drags the main window and a double click
// maximises or restores it. The chat kinds add their picture and buttons with the chat panes.
class TopToolBar : public QWidget
{
    Q_OBJECT

public:
    TopToolBar(QString title, QString kind, bool isAdmin, QWidget *parent = nullptr);
    ~TopToolBar() override;

    void setTitleName(QString title);
    QLabel *titleLabel() const { return m_title; }

signals:
    void signal_skinset();
    void signal_min();
    void signal_maxrestore();
    void signal_close();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static const int EdgeMargin = 5;

    QHBoxLayout *m_layout = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_title = nullptr;
    bool m_pressed = false;
    QPoint m_lastPos;
};

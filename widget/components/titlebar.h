/*
 * Reports what the user asks for and leaves minimising, maximising and closing to whoever connects
 * to the signals. That owner tells the bar the outcome through setMaximumWindow().
 */
#pragma once

#include <QPoint>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The title row of frameless windows: a title and up to five picture buttons (settings, change
// mode, minimise, maximise or restore, close), each with its own signal. It drags its parent.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    // The values index the table of picture names in setButtonPicture(), so keep both in step.
    enum eBtnState { NoChange = 0, Normal = 1, Hovered = 2, Pressed = 3 };

    explicit TitleBar(QWidget *parent = nullptr);
    ~TitleBar() override;

    void setTitleName(QString title);
    void setBtnMaxVisible(bool visible);
    void setBtnMinVisible(bool visible);
    void setBtnCloseVisible(bool visible);
    void setBtnSettingVisible(bool visible);
    void setBtnChangeModelVisible(bool visible);
    bool BtnMaxVisible() const;
    bool BtnMinVisible() const;
    bool BtnCloseVisible() const;
    bool BtnSettingVisible() const;
    bool BtnChangeModelVisible() const;
    // Records the state and changes the button's picture; it does not resize the window.
    void setMaximumWindow(bool maximised);
    bool MaximumWindow() const;

signals:
    void signal_min();
    void signal_maxrestore();
    void signal_close();
    void signal_set();
    void signal_changeModel();

public slots:
    void slot_onBtnClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QToolButton *addButton(const char *objectName);
    QString pictureName(QToolButton *button) const;
    void setButtonPicture(QToolButton *button, eBtnState state);

    // True from a left press inside the margins until the left button is released.
    bool m_pressed = false;
    bool m_maximised = false;
    // Global cursor position at the last drag step, moved forward after each one.
    QPoint m_lastMousePos;
    QPoint m_currentMousePos;
    QHBoxLayout *m_row = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_btnSet = nullptr;
    QToolButton *m_btnMin = nullptr;
    QToolButton *m_btnMax = nullptr;
    QToolButton *m_btnClose = nullptr;
    QToolButton *m_btnChangeModel = nullptr;
    // Width in pixels of the left and top strips where a press starts no drag.
    int m_margin = 5;
    int m_iconSize = 30;
};

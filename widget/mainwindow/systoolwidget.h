#pragma once

#include <QWidget>

class QToolButton;

// The skin, minimise, maximise and close buttons at the main window's top right corner; each
// shows its normal, hover or pressed picture by the mouse.
class SysToolWidget : public QWidget
{
    Q_OBJECT

public:
    enum eBtnState { Normal = 1, Hover = 2, Pressed = 3 };

    explicit SysToolWidget(QWidget *parent = nullptr);
    ~SysToolWidget() override;

    void initUI();
    void SetBtnIcon(QToolButton *button, eBtnState state, bool init = false);
    QString GetBtnImagePath(QToolButton *button, eBtnState state, bool init = false) const;
    void CreateEventFiter();

    QToolButton *skinButton() const { return m_skin; }
    QToolButton *minButton() const { return m_min; }
    QToolButton *maxButton() const { return m_max; }
    QToolButton *closeButton() const { return m_close; }

signals:
    void signal_skinset();
    void signal_min();
    void signal_maxrestore();
    void signal_close();

public slots:
    void slot_onToolBtnClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *newButton(const QString &objectName);

    QToolButton *m_skin = nullptr;
    QToolButton *m_min = nullptr;
    QToolButton *m_max = nullptr;
    QToolButton *m_close = nullptr;
};

#pragma once

#include <QPoint>
#include <QWidget>

class EkImageButton;
class LoginWidget;
class LoginingWidget;
class QHBoxLayout;
class QStackedLayout;

// The frameless log-in window of the widget interface: a background picture, minimise and close
// buttons, and two pages: the log-in form and the logging-in page.
class LoginWindow : public QWidget
{
    Q_OBJECT

public:
    // noAutoLogin true suppresses the automatic log-in (after a log-out).
    explicit LoginWindow(bool noAutoLogin, QWidget *parent = nullptr);
    ~LoginWindow() override;

    bool noAutoLogin() const;
    // Says on the form why the last session ended, until the user closes it.
    void showNotice(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

protected slots:
    void onSwitchToLogining();
    void onSwitchToLogin();
    void onClose();

private:
    bool initHeader();
    void onMinimise();

    LoginWidget *m_form = nullptr;
    LoginingWidget *m_logining = nullptr;
    QStackedLayout *m_pages = nullptr;
    QPoint m_lastMousePos;
    bool m_dragging = false;
    EkImageButton *m_close = nullptr;
    EkImageButton *m_minimise = nullptr;
    QHBoxLayout *m_header = nullptr;
    bool m_noAutoLogin;
};

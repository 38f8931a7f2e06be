#pragma once

#include <QWidget>

// The frameless log-in window of the widget interface.
class LoginWindow : public QWidget
{
    Q_OBJECT

public:
    // noAutoLogin true suppresses the automatic log-in (after a log-out).
    explicit LoginWindow(bool noAutoLogin, QWidget *parent = nullptr);
    ~LoginWindow() override;

    bool noAutoLogin() const;

private:
    bool m_noAutoLogin;
};

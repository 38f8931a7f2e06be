#pragma once

#include <QWidget>

class EkImageButton;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;

// The log-in window's waiting page: a turning spinner beside "正在登录中..." and a cancel button.
class LoginingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LoginingWidget(QWidget *parent = nullptr);
    ~LoginingWidget() override;

    // Builds the page; false when one of its pictures cannot be loaded.
    virtual bool initUI();
    QPropertyAnimation *spinnerAnimation() const;
    // The big logo of both log-in pages; null (and a debug line) when the picture is missing.
    static QLabel *createLogo(QWidget *parent);

signals:
    void sigCancel();

private:
    bool initCancelButton();
    bool initSpinnerRow();
    bool initLogo();

    EkImageButton *m_cancel = nullptr;
    QHBoxLayout *m_spinnerRow = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    QLabel *m_logo = nullptr;
};

#pragma once

#include <QVariantList>
#include <QWidget>

class ImageNumButton;

// The bar under the conversation list: notifications, work reminders, customer reminders and
// circle join requests, each with its unread count.
class SystemAlertWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SystemAlertWidget(QWidget *parent = nullptr);
    ~SystemAlertWidget() override;

    void initUI();

    ImageNumButton *workAlertButton() const { return m_workAlert; }
    ImageNumButton *crmAlertButton() const { return m_crmAlert; }
    ImageNumButton *notificationButton() const { return m_notification; }
    ImageNumButton *authAlertButton() const { return m_authAlert; }

public slots:
    void slot_onBtnWorkAlertClicked();
    void slot_onBtnCrmAlertClicked();
    void slot_onBtnNotificationClicked();
    void slot_onBtnAuthAlertClicked();
    void slot_onUnreadMsgChanged(QVariantList counts);

private:
    ImageNumButton *newButton(const char *name, const char *toolTip, void (SystemAlertWidget::*slot)());

    ImageNumButton *m_workAlert = nullptr;
    ImageNumButton *m_crmAlert = nullptr;
    ImageNumButton *m_notification = nullptr;
    ImageNumButton *m_authAlert = nullptr;
};

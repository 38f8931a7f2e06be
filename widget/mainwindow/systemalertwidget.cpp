#include "systemalertwidget.h"

#include "core.h"
#include "imagenumbutton.h"
#include "messagelistcontroller.h"

#include <QHBoxLayout>

SystemAlertWidget::SystemAlertWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(40);
    initUI();
    // unpaired: a list refresh: the unread count changed.
    connect(MessageListController::getInstance(), &MessageListController::sig_unreadMsgCountChanged, this,
        &SystemAlertWidget::slot_onUnreadMsgChanged);
}

SystemAlertWidget::~SystemAlertWidget() = default;

ImageNumButton *SystemAlertWidget::newButton(const char *name, const char *toolTip, void (SystemAlertWidget::*slot)())
{
    const QString base = QStringLiteral(":/widget/components/images/alert/%1").arg(QLatin1String(name));
    auto *button = new ImageNumButton(base + QStringLiteral(".png"), tr(toolTip), this);
    button->setObjectName(QStringLiteral("%1Button").arg(QLatin1String(name)));
    button->setHoverIconPath(base + QStringLiteral("-clicked.png"));
    connect(button, &ImageNumButton::clicked, this, slot);
    return button;
}

void SystemAlertWidget::initUI()
{
    if (!m_notification)
        m_notification = newButton("notification", "组织通知", &SystemAlertWidget::slot_onBtnNotificationClicked);
    if (!m_workAlert)
        m_workAlert = newButton("workalert", "工作提醒", &SystemAlertWidget::slot_onBtnWorkAlertClicked);
    if (!m_crmAlert)
        m_crmAlert = newButton("crmalert", "客户提醒", &SystemAlertWidget::slot_onBtnCrmAlertClicked);
    if (!m_authAlert)
        m_authAlert = newButton("authalert", "验证消息", &SystemAlertWidget::slot_onBtnAuthAlertClicked);
    if (layout())
        return;
    auto *row = new QHBoxLayout(this);
    for (ImageNumButton *button : { m_notification, m_workAlert, m_crmAlert, m_authAlert })
        row->addWidget(button, 0, Qt::AlignVCenter);
    row->addStretch(0);
    row->setSpacing(10);
    row->setContentsMargins(20, 0, 0, 4);
}

void SystemAlertWidget::slot_onBtnWorkAlertClicked()
{
    emit Core::getInstance()->openWorkAlertView();
}

void SystemAlertWidget::slot_onBtnCrmAlertClicked()
{
    emit Core::getInstance()->openOrgCrmAlertView();
}

void SystemAlertWidget::slot_onBtnNotificationClicked()
{
    emit Core::getInstance()->openNotificationView(false);
}

void SystemAlertWidget::slot_onBtnAuthAlertClicked()
{
    emit Core::getInstance()->openCircleAuthView();
}

void SystemAlertWidget::slot_onUnreadMsgChanged(QVariantList counts)
{
    for (const QVariant &entry : counts) {
        const QVariantMap map = entry.toMap();
        ImageNumButton *button = nullptr;
        switch (map.value(QStringLiteral("type")).toInt()) {
        case 2:
            button = m_authAlert;
            break;
        case 3:
            button = m_notification;
            break;
        case 4:
            button = m_workAlert;
            break;
        case 5:
            button = m_crmAlert;
            break;
        default:
            break;
        }
        if (button)
            button->setShowCount(map.value(QStringLiteral("count")).toInt());
    }
}

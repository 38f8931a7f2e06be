/*
 * Receives the pushes of the service, stores them in the background and alerts the user. Each push
 * gets its own task, listed in m_pending until its finished signal is handled; the end of the last
 * one refreshes the message list and alerts the groups. The other methods pass calls from the
 * views to the table, and those that change rows refresh the message list afterwards.
 */
#include "systemnotifypushcontroller.h"

#include "cdatabase.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "ekasynctask.h"
#include "ekenterprise.h"
#include "messagelistcontroller.h"
#include "systemnotificationtablemodel.h"
#include "windowcontroller.h"

#include <QWindow>

SystemNotifyPushController::SystemNotifyPushController(QObject *parent)
    : QObject(parent)
    , m_enterprise(EKSDK_NAMESPACE::EkEnterprise::getInstance())
{
    connect(m_enterprise, &EKSDK_NAMESPACE::EkEnterprise::recvPushSystemNotifications, this,
        &SystemNotifyPushController::slot_onRecvPushSystemNotifications);
}

SystemNotifyPushController::~SystemNotifyPushController() = default;

SystemNotificationTableModel *SystemNotifyPushController::table() const
{
    // Looked up anew for each call; callers must expect null and then skip the table or return an
    // empty list.
    return qobject_cast<SystemNotificationTableModel *>(
        CDatabase::getInstance()->getModel(QStringLiteral("systemnotification")));
}

void SystemNotifyPushController::slot_onRecvPushSystemNotifications(QVariant variant)
{
    SystemNotificationTableModel *notices = table();
    if (!notices)
        return;
    // The method is given by name, so renaming updateSystemNotification or dropping its
    // Q_INVOKABLE would not be noticed by the compiler.
    auto *task = new EKSDK_NAMESPACE::EkAsyncTask(notices, QStringLiteral("updateSystemNotification"), true,
        QGenericReturnArgument(), Q_ARG(QVariant, *new QVariant(variant)));
    // Connecting and listing come before start, so even a very short store is counted and its end
    // is not missed.
    connect(task, &QThread::finished, this, &SystemNotifyPushController::slot_onFreshPushNotifications);
    m_pending.append(task);
    m_running.add(task);
    task->start();
}

void SystemNotifyPushController::slot_onFreshPushNotifications()
{
    auto *task = qobject_cast<QThread *>(sender());
    if (task) {
        // Must happen before the check below. With two stores running, the first to end leaves one
        // entry and returns; the second leaves none and goes on to alert.
        m_pending.removeOne(task);
        task->deleteLater();
    }
    if (!m_pending.isEmpty())
        return;
    MessageListController::getInstance()->refreshModel();
    WindowController *windows = WindowController::getInstance();
    // The numbers are reader groups: 0 for the work notices, 2 for the customer ones. The lambdas
    // capture nothing because alertGroup takes a plain function pointer.
    alertGroup(windows->getWorkAlertWindowManager(), 0, [] { emit Core::getInstance()->openWorkAlertView(); });
    alertGroup(windows->getOrgCrmAlertWindowManager(), 2, [] { emit Core::getInstance()->openOrgCrmAlertView(); });
    emit alerted();
}

void SystemNotifyPushController::alertGroup(QWindow *window, int group, void (*open)())
{
    SystemNotificationTableModel *notices = table();
    // With no window, no table or nothing unread in the group, only the tray blinks and the view
    // is not opened. Each group is judged by itself.
    if (!window || !notices || notices->getUnReadCount(group) <= 0) {
        blinkTray();
        return;
    }
    // An alert time of 0 lasts until the window becomes active. The open signal goes out in either
    // case.
    if (!window->isActive())
        window->alert(0);
    open();
}

void SystemNotifyPushController::blinkTray()
{
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->startGlitterIcon();
}

void SystemNotifyPushController::readSysNotifyMsgRecord(int type)
{
    if (SystemNotificationTableModel *notices = table())
        notices->readSysNotifyMsgRecord(type);
    // Comes after the write so that the list is rebuilt from the new read flags.
    MessageListController::getInstance()->refreshModel();
}

QVariantList SystemNotifyPushController::getSysNotifyList(int type)
{
    SystemNotificationTableModel *notices = table();
    return notices ? notices->getSysNotifyList(type) : QVariantList();
}

QVariantList SystemNotifyPushController::getSysNotifyDateList(int type)
{
    SystemNotificationTableModel *notices = table();
    return notices ? notices->getSysNotifyDateList(type) : QVariantList();
}

QVariantList SystemNotifyPushController::getSysNotifyListByDate(int type, QString strDate)
{
    SystemNotificationTableModel *notices = table();
    return notices ? notices->getSysNotifyListByDate(type, strDate) : QVariantList();
}

void SystemNotifyPushController::delSysNotifyMsgById(int id)
{
    if (SystemNotificationTableModel *notices = table())
        notices->delSysNotifyMsgById(id);
    MessageListController::getInstance()->refreshModel();
}

void SystemNotifyPushController::delSysNotifyMsgByType(int type)
{
    if (SystemNotificationTableModel *notices = table())
        notices->delSysNotifyMsgByType(type);
    MessageListController::getInstance()->refreshModel();
}

void SystemNotifyPushController::delMultiSysNotifyMsgById(QString packid, int type)
{
    if (SystemNotificationTableModel *notices = table())
        notices->delMultiSysNotifyMsgById(packid, type);
    MessageListController::getInstance()->refreshModel();
}

#pragma once

#include "eksingleton.h"
#include "runningtasks.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <QVariantList>

class QThread;
class QWindow;
class SystemNotificationTableModel;

namespace EKSDK_NAMESPACE {
class EkEnterprise;
}

// The notices the service pushes: each push is stored on a task thread of its own; when the last
// running store has finished, the unread conversation entries are rebuilt and the open alert
// views are brought forward, or the tray blinks. Also the QML door to the notice readers.
class SystemNotifyPushController : public QObject, public EkSingleton<SystemNotifyPushController>
{
    Q_OBJECT
    friend class EkSingleton<SystemNotifyPushController>;

public:
    ~SystemNotifyPushController() override;

    Q_INVOKABLE void readSysNotifyMsgRecord(int type = -1);
    Q_INVOKABLE QVariantList getSysNotifyList(int type);
    Q_INVOKABLE QVariantList getSysNotifyDateList(int type);
    Q_INVOKABLE QVariantList getSysNotifyListByDate(int type, QString strDate);
    Q_INVOKABLE void delSysNotifyMsgById(int id);
    Q_INVOKABLE void delSysNotifyMsgByType(int type);
    Q_INVOKABLE void delMultiSysNotifyMsgById(QString packid, int type);

    // Stores still running.
    int pendingStores() const { return m_pending.count(); }

signals:
    // The user was alerted of what the stores brought (after the last of a burst).
    void alerted();

public slots:
    void slot_onRecvPushSystemNotifications(QVariant variant);
    void slot_onFreshPushNotifications();

private:
    explicit SystemNotifyPushController(QObject *parent = nullptr);

    SystemNotificationTableModel *table() const;
    void alertGroup(QWindow *window, int group, void (*open)());
    static void blinkTray();

    EKSDK_NAMESPACE::EkEnterprise *m_enterprise;
    QList<QThread *> m_pending;
    // Waited for at exit, before the database goes.
    RunningTasks m_running;
};

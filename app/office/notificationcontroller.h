#pragma once

#include "eksingleton.h"
#include "runningtasks.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

class NotificationListModel;
class NotificationTableModel;

namespace EKSDK_NAMESPACE {
class EkNotification;
}

// Organisation notifications: sends what the send view composed and stores it once the service
// accepts it, stores pushed ones and alerts the user, signs received ones, asks who signed a sent
// one and synchronises the received ones. Owns the sent ("sendnotificationmodel") and received
// ("recvnotificationmodel") lists.
class NotificationController : public QObject, public EkSingleton<NotificationController>
{
    Q_OBJECT
    friend class EkSingleton<NotificationController>;

public:
    ~NotificationController() override;

    // Sends {"orgid", "msgtype", "caption", "content", "sender", "userlist", "extra"} with the
    // next organisation message id; nothing is stored before the service accepts it.
    // Returns the notification's id, which its answer ("msgid") names.
    Q_INVOKABLE int sendMsg(QVariant variant);
    Q_INVOKABLE void signNotification(QVariant variant);
    Q_INVOKABLE void signDetails(QVariant variant);
    // Asks who signed a sent notification now and again while it is shown, since the service
    // tells the sender of no signing, until every recipient has signed or it is no longer followed.
    Q_INVOKABLE void followSignDetails(QVariant variant);
    Q_INVOKABLE void stopFollowingSignDetails();
    Q_INVOKABLE void updateStatusById(int id);
    Q_INVOKABLE bool getSignStatus(int id);
    Q_INVOKABLE QObject *sendModel();
    Q_INVOKABLE QObject *recvModel();
    Q_INVOKABLE void delNotificationModel();
    Q_INVOKABLE void refreshModel(QString strOrgId, int iSender);
    Q_INVOKABLE void readNotificationMsg();
    Q_INVOKABLE QVariantMap getLastNotificationInfo(int iSender);
    Q_INVOKABLE void getNotifications();

    // Sends that wait for the service's answer.
    int pendingSends() const { return m_pending.count(); }
    int runningMerges() const { return m_merges.count(); }

signals:
    void sendMsgResult(QVariant variant);
    void recvDetails(QVariant variant);
    void signResult(QVariant variant);
    void currentRecvMsgChanged();

public slots:
    void slot_onRecvMsg(QVariant variant);
    void slot_onRecvDetails(QVariant variant);
    void slot_onRecvSendMsgResult(QVariant variant);
    void slot_onRecvNotifications(QVariant variant);
    void slot_onRecvNotificationsFinished();

private:
    explicit NotificationController(QObject *parent = nullptr);

    NotificationTableModel *table() const;
    void refreshList(NotificationListModel *model, const QString &orgId, int sender);
    void showInOpenWindow(const QString &orgId);

    EKSDK_NAMESPACE::EkNotification *m_facade;
    NotificationListModel *m_sendModel;
    NotificationListModel *m_recvModel;
    // Sends waiting for their answer, by msgid.
    QHash<int, QVariantMap> m_pending;
    RunningTasks m_merges;
    // The sign-details request of the sent notification followed; asked again at each tick.
    QVariantMap m_followed;
    QTimer *m_followTimer;
};

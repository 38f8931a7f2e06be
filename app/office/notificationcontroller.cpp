/*
 * Carries organisation notifications between the service facade, the notification table and the
 * two lists that the views show. A send is kept in memory under its msgid and becomes a row when
 * the answer with result 0 arrives; a pushed notification goes straight into the table, and then
 * either the open window or the message list and tray icon react. A fetched batch is merged on a
 * separate thread, and the open window is refreshed when that thread finishes. The timer repeats
 * the sign-details request of one followed notification until its answer shows all entries signed.
 * The lists read the database on their own, so after a write they have to be refreshed before they
 * show it.
 */
#include "notificationcontroller.h"

#include "answerteller.h"
#include "cdatabase.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "eknotification.h"
#include "ektimings.h"
#include "emptablemodel.h"
#include "messagelistcontroller.h"
#include "notificationlistmodel.h"
#include "notificationtablemodel.h"
#include "windowcontroller.h"

#include <QQmlEngine>
#include <QWindow>

namespace {

// How often a shown sent notification asks who has signed it.
const int FollowSignDetailsMs = 10000;

QString key(const char *name)
{
    return QLatin1String(name);
}

// Status 2 is the one value that counts as signed. An entry without a status reads as 0 and makes
// the result false; an empty list gives true.
bool allSigned(const QVariantList &entries)
{
    for (const QVariant &entry : entries) {
        if (entry.toMap().value(key("status")).toInt() != 2)
            return false;
    }
    return true;
}

} // namespace

NotificationController::NotificationController(QObject *parent)
    : QObject(parent)
    , m_facade(EKSDK_NAMESPACE::EkNotification::getInstance())
    , m_sendModel(new NotificationListModel)
    , m_recvModel(new NotificationListModel)
    , m_followTimer(new QTimer(this))
{
    m_followTimer->setInterval(EKSDK_NAMESPACE::EkTimings::ms(FollowSignDetailsMs));
    // The tick reads m_followed when it fires, not when the connection is made, so it asks for
    // whichever notification is followed at that moment.
    connect(m_followTimer, &QTimer::timeout, this, [this] { m_facade->signDetails(m_followed); });
    using Facade = EKSDK_NAMESPACE::EkNotification;
    connect(m_facade, &Facade::sendMsgResult, this, &NotificationController::slot_onRecvSendMsgResult);
    // The sign result needs no work here and is passed from signal to signal; the other answers go
    // through slots that store or complete them first.
    connect(m_facade, &Facade::signResult, this, &NotificationController::signResult);
    connect(m_facade, &Facade::recvMsg, this, &NotificationController::slot_onRecvMsg);
    connect(m_facade, &Facade::recvDetails, this, &NotificationController::slot_onRecvDetails);
    connect(m_facade, &Facade::recvNotifications, this, &NotificationController::slot_onRecvNotifications);
}

NotificationController::~NotificationController()
{
    // The lists are created without a parent, so QObject does not delete them.
    delNotificationModel();
}

NotificationTableModel *NotificationController::table() const
{
    // Gives null when no model is registered under that name or it has another type, which is why
    // the callers test the result before using it.
    return qobject_cast<NotificationTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("notification")));
}

int NotificationController::sendMsg(QVariant variant)
{
    QVariantMap notification = variant.toMap();
    // The three parts are joined without separators, and NotificationListModel later finds them
    // again by their labels. The texts therefore have to bring their labels along: "标题:A", "内容:B"
    // and "发送者:C" become "标题:A内容:B发送者:C".
    notification.insert(key("msg"),
        notification.value(key("caption")).toString() + notification.value(key("content")).toString()
            + notification.value(key("sender")).toString());
    const int msgid = DataManager::getInstance()->createOrgMsgId();
    notification.insert(key("msgid"), msgid);
    // Remembered before the request goes out, so that an answer finds its entry however soon it
    // comes.
    m_pending.insert(msgid, notification);
    m_facade->sendMsg(notification);
    return msgid;
}

void NotificationController::slot_onRecvSendMsgResult(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    const int msgid = answer.value(key("msgid")).toInt();
    // An answer without a "result" also reads as 0, but the msgid must still belong to a waiting
    // send before a row is written.
    if (answer.value(key("result")).toInt() == 0 && m_pending.contains(msgid)) {
        // Taking the entry out means that a repeated answer for the same msgid stores no second
        // row.
        const QVariantMap pending = m_pending.take(msgid);
        if (NotificationTableModel *notifications = table())
            notifications->insertSent(pending);
        refreshList(m_sendModel, pending.value(key("orgid")).toString(), 1);
    }
    // Emitted for accepted and refused sends alike, and after the row is stored and the sent list
    // refreshed, so a receiver that reads the list finds the new notification.
    emit sendMsgResult(variant);
    // A send whose window closed before this answer is told where the user is.
    AnswerTeller::getInstance()->answered(QStringLiteral("notification/%1").arg(msgid), answer);
}

void NotificationController::signNotification(QVariant variant)
{
    m_facade->signNotification(variant);
}

void NotificationController::signDetails(QVariant variant)
{
    m_facade->signDetails(variant);
}

void NotificationController::followSignDetails(QVariant variant)
{
    // Following another notification replaces the one followed before. The first request goes out
    // at once, and start() restarts a timer that is already running, so the next one comes a full
    // interval later.
    m_followed = variant.toMap();
    m_facade->signDetails(variant);
    m_followTimer->start();
}

void NotificationController::stopFollowingSignDetails()
{
    m_followTimer->stop();
    m_followed.clear();
}

void NotificationController::slot_onRecvMsg(QVariant variant)
{
    const QVariantMap push = variant.toMap();
    // Looked up once, because the same answer decides two things: whether the row is stored as
    // read and whether the window or the tray tells the user.
    QWindow *window = WindowController::getInstance()->getNotificationWindow();
    NotificationTableModel *notifications = table();
    // False also means that the notification was already stored, for instance by a merge. The user
    // is then not alerted a second time.
    if (!notifications || !notifications->insertPushed(push, window != nullptr))
        return;
    if (window) {
        showInOpenWindow(push.value(key("orgid")).toString());
        // With 0 the window keeps asking for attention until it becomes active.
        if (!window->isActive())
            window->alert(0);
        return;
    }
    // Without a window the row was stored as unread, so the message list is refreshed after the
    // insert.
    MessageListController::getInstance()->refreshModel();
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->startGlitterIcon();
}

void NotificationController::showInOpenWindow(const QString &orgId)
{
    // The views hear of the change before the received list is reset and read again.
    emit currentRecvMsgChanged();
    refreshList(m_recvModel, orgId, 0);
}

void NotificationController::updateStatusById(int id)
{
    if (NotificationTableModel *notifications = table())
        notifications->setSigned(id);
    // The id does not tell which list shows the row, so both are read again. After
    // delNotificationModel() the pointers are null and are passed over.
    for (NotificationListModel *model : { m_sendModel, m_recvModel }) {
        if (model)
            model->refresh();
    }
}

bool NotificationController::getSignStatus(int id)
{
    NotificationTableModel *notifications = table();
    return notifications && notifications->isSigned(id);
}

void NotificationController::slot_onRecvDetails(QVariant variant)
{
    QVariantMap details = variant.toMap();
    const int orgId = details.value(key("orgid")).toString().toInt();
    auto *employees = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    QVariantList entries = details.value(key("signDetails")).toList();
    // The service names signers by phone number; the directory supplies the names. toMap() returns
    // a copy, so the changed entry has to be written back into the item, and the list back into
    // the details.
    for (QVariant &item : entries) {
        QVariantMap entry = item.toMap();
        const QVariantMap employee
            = employees ? employees->getEmpByPhone(orgId, entry.value(key("tel")).toString()) : QVariantMap();
        // The look-up names an unknown phone after itself; a colleague not in the directory stays unnamed.
        entry.insert(key("name"), employee.contains(key("userid")) ? employee.value(key("name")).toString() : QString());
        item = entry;
    }
    details.insert(key("signDetails"), entries);
    // The msgid is compared as text, so the number 7 and the string "7" match. An answer for
    // another notification, requested through signDetails(), does not end the following.
    if (m_followTimer->isActive() && details.value(key("msgid")).toString() == m_followed.value(key("msgid")).toString()
        && allSigned(entries))
        stopFollowingSignDetails();
    emit recvDetails(details);
}

void NotificationController::getNotifications()
{
    NotificationTableModel *notifications = table();
    if (!notifications)
        return;
    // Asking for the list marks the stored notifications of the current organisation as read. The
    // newest stored "lasttime" then tells the service where to start.
    notifications->readNotificationMsg();
    m_facade->getNotifications(QVariantMap { { key("lasttime"), notifications->getLastTime() },
        { key("orgid"), DataManager::getInstance()->orgId() } });
}

void NotificationController::slot_onRecvNotifications(QVariant variant)
{
    NotificationTableModel *notifications = table();
    if (!notifications)
        return;
    // Q_ARG keeps the address of its value, not a copy, so the arguments are put on the heap:
    // locals would be gone by the time the thread uses them. The 1 is passed as pWindow, which
    // makes the merged rows count as read.
    EKSDK_NAMESPACE::EkAsyncTask *task = EKSDK_NAMESPACE::EkAsyncTaskManager::getInstance()->createEkAsyncTask(
        notifications, key("updateNotifications"), true, Q_ARG(QVariant, *new QVariant(variant)),
        Q_ARG(int, *new int(1)));
    // Connected and registered before start(), so that even a very short merge is reported.
    connect(task, &QThread::finished, this, &NotificationController::slot_onRecvNotificationsFinished);
    m_merges.add(task);
    task->start();
}

// The fetched notifications join the received list, and the open window turns to it and shows
// the newest, as for a pushed one: a window opened before the answer came shows what it brought.
void NotificationController::slot_onRecvNotificationsFinished()
{
    // Checked when the merge ends, because the window may have been opened or closed while it ran.
    if (!WindowController::getInstance()->getNotificationWindow())
        return;
    showInOpenWindow(DataManager::getInstance()->orgId());
}

void NotificationController::refreshList(NotificationListModel *model, const QString &orgId, int sender)
{
    if (!model)
        return;
    // Both values must be set before refresh(), which builds its filter from them.
    model->setOrgId(orgId);
    model->setSender(sender);
    model->refresh();
}

void NotificationController::refreshModel(QString strOrgId, int iSender)
{
    // Values other than 0 and 1 refresh nothing, whereas getLastNotificationInfo() takes all
    // non-zero values as sent.
    if (iSender == 1)
        refreshList(m_sendModel, strOrgId, 1);
    else if (iSender == 0)
        refreshList(m_recvModel, strOrgId, 0);
}

void NotificationController::readNotificationMsg()
{
    if (NotificationTableModel *notifications = table())
        notifications->readNotificationMsg();
    // The rows are marked first, so the message list is refreshed from the new read state.
    MessageListController::getInstance()->refreshModel();
}

QVariantMap NotificationController::getLastNotificationInfo(int iSender)
{
    NotificationListModel *model = iSender != 0 ? m_sendModel : m_recvModel;
    if (!model)
        return {};
    using T = NotificationTableModel;
    using L = NotificationListModel;
    // "textmsg" is the whole labelled text, while "noticaption" and "noticontent" are the parts
    // cut out of it. The two role enums are mixed here because the list's data() accepts both.
    QList<QPair<const char *, int>> fields { { "id", T::IdRole }, { "msgid", T::MsgIdRole },
        { "msgtype", T::MsgTypeRole }, { "send", T::SendRole }, { "msgstate", T::MsgStateRole },
        { "textmsg", T::MsgRole }, { "datetime", T::DateTimeRole }, { "noticaption", L::CaptionRole },
        { "noticontent", L::ContentRole }, { "sender", L::SenderRole } };
    if (iSender != 0) {
        fields.append({ "userlist", T::UserListRole });
        // The list does not publish this role in its roleNames(), but data() passes it on to the
        // table.
        fields.append({ "orgid", T::OrgIdRole });
    }
    // Row 0 is the newest notification, as the list sorts by descending date. In an empty list the
    // index is invalid, and the result still has all the keys, with invalid values.
    const QModelIndex first = model->index(0, 0);
    QVariantMap info;
    for (const auto &field : fields)
        info.insert(QLatin1String(field.first), first.isValid() ? model->data(first, field.second) : QVariant());
    return info;
}

// The lists stay the controller's, not the script engine's (they have no parent).
QObject *NotificationController::sendModel()
{
    QQmlEngine::setObjectOwnership(m_sendModel, QQmlEngine::CppOwnership);
    return m_sendModel;
}

QObject *NotificationController::recvModel()
{
    QQmlEngine::setObjectOwnership(m_recvModel, QQmlEngine::CppOwnership);
    return m_recvModel;
}

void NotificationController::delNotificationModel()
{
    delete m_sendModel;
    delete m_recvModel;
    // Cleared so that a second call, such as the destructor's after an explicit one, deletes
    // nothing, and so that the null checks in the other methods work.
    m_sendModel = nullptr;
    m_recvModel = nullptr;
}

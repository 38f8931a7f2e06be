/*
 * Brings the service's circle answers and pushes into the local tables and the windows. List
 * answers are merged in a task: mergeTask() wraps the list in an OrderedMerge, which takes its
 * order number at once, and run() later applies it under a shared lock unless a newer one for the
 * same table and key went first. dropPendingMerges() uses the same numbering to cancel answers
 * already taken. The other functions check membership and rights, store requests, build rows or
 * alert the user, looking up the table models by name as they need them.
 */
#include "circlesync.h"

#include "authmsgtablemodel.h"
#include "cdatabase.h"
#include "circlemsgtablemodel.h"
#include "circletablemodel.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "eklog.h"
#include "messagelistcontroller.h"
#include "onlinestatcontroller.h"
#include "windowcontroller.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QWindow>
#include <atomic>

using EKSDK_NAMESPACE::EkAsyncTask;
using EKSDK_NAMESPACE::EkAsyncTaskManager;

// A missing or non-numeric result also converts to 0, so the conversion flag is needed to keep it
// from passing as success.
bool CircleSync::succeeded(const QVariantMap &answer)
{
    bool isNumber = false;
    const int result = answer.value(QStringLiteral("result")).toInt(&isNumber);
    return isNumber && result == 0;
}

void CircleSync::mergeCircleList(const QVariantMap &answer, QObject *context, const std::function<void()> &ownDone,
    const std::function<void()> &orgDone)
{
    QObject *circles = CDatabase::getInstance()->getModel(QStringLiteral("circle"));
    if (!circles || !succeeded(answer))
        return;
    EkAsyncTask *task = mergeTask(circles, "updateCircle", answer.value(QStringLiteral("orgid")).toString(),
        answer.value(QStringLiteral("circlelist")));
    // Connected before the start so that a quick task cannot finish unnoticed. The callback also
    // runs when the merge was dropped as outdated, and no longer once context is destroyed.
    QObject::connect(task, &QThread::finished, context,
        answer.value(QStringLiteral("type")).toInt() != 0 ? orgDone : ownDone);
    task->start();
}

bool CircleSync::administers(const QString &circleid)
{
    auto *members
        = static_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circleuser")));
    return members && members->loginEkidIsAdministrator(circleid, DataManager::getInstance()->myselfText()) == 1;
}

bool CircleSync::isRecommendation(const QVariantMap &push)
{
    // Only the key's presence counts: a push with an empty sendekid is still a join request.
    return !push.contains(QStringLiteral("sendekid"));
}

void CircleSync::storeJoinRequest(const QVariantMap &push)
{
    // The three parts keep their places when one is missing, so a push with only the name Ann
    // gives "Ann::".
    const QString extra = QStringList { push.value(QStringLiteral("name")).toString(),
        push.value(QStringLiteral("sex")).toString(), push.value(QStringLiteral("addr")).toString() }
                              .join(QLatin1Char(':'));
    if (auto *requests = static_cast<AuthMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("authmsg"))))
        requests->addAuthMsg(push.value(QStringLiteral("sendekid")).toString(),
            push.value(QStringLiteral("circleid")).toString(), push.value(QStringLiteral("authinfo")).toString(), extra,
            AuthMsgTableModel::Waiting);
    // Refreshed after the insert, so that the list can take in the new request.
    MessageListController::getInstance()->refreshModel();
}

void CircleSync::blinkTray()
{
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->startGlitterIcon();
}

bool CircleSync::isMember(const QString &circleid)
{
    auto *members
        = static_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circleuser")));
    return members && members->getIsExistEkid(circleid, DataManager::getInstance()->myselfText());
}

QString CircleSync::membersToReread(const QVariantMap &answer)
{
    const int membersChanged = 4;
    const int type = answer.value(QStringLiteral("type")).toInt();
    // Type 4 names a circle to reread whatever its result; other types need a success. With result
    // 1, type 4 returns the circle id and type 2 an empty string, meaning nothing to reread.
    if (type != membersChanged && !succeeded(answer))
        return QString();
    return answer.value(QStringLiteral("circleid")).toString();
}

void CircleSync::removePushedMember(const QString &circleid, const QVariantMap &push)
{
    auto *members
        = static_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circleuser")));
    if (!members)
        return;
    const QString ekid = push.value(QStringLiteral("ekid")).toString();
    // A missing ekid or "0" does not identify the member, so the phone number is used instead.
    if (!ekid.isEmpty() && ekid != QLatin1String("0"))
        members->deleteCircleUserByEkid(circleid, ekid);
    else
        members->deleteCircleUserByPhone(circleid, push.value(QStringLiteral("phone")).toString());
}

bool CircleSync::fromStoredCreator(const QVariantMap &push)
{
    const QString circleid = QString::number(push.value(QStringLiteral("circleid")).toULongLong());
    const quint64 creator = push.value(QStringLiteral("createekid")).toULongLong();
    auto *circles = static_cast<CircleTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circle")));
    const QVariantMap stored = circles ? circles->getCircleFromLocal(circleid) : QVariantMap();
    // Both ids are compared as numbers. Without the empty test, an unknown circle and a push
    // naming no creator would compare as 0 == 0 and match.
    if (!stored.isEmpty() && stored.value(QStringLiteral("createekid")).toULongLong() == creator)
        return true;
    EkLog_Warning(QStringLiteral("CircleSync"),
        QStringLiteral("dissolve push for circle %1 ignored: %2 is not its creator").arg(circleid).arg(creator));
    return false;
}

bool CircleSync::raiseAuthWindow(int unread)
{
    QWindow *window = WindowController::getInstance()->getCircleAuthWindowManager();
    if (!window || unread <= 0)
        return false;
    // With 0 the alert lasts until the window becomes active; the view is asked to open in either
    // case.
    if (!window->isActive())
        window->alert(0);
    emit Core::getInstance()->openCircleAuthView();
    return true;
}

namespace {

// One answer's merge, run in the task thread. Merges hold one lock, so the one that runs last is
// the newest answer's unless an older one is dropped.
class OrderedMerge : public QObject
{
    Q_OBJECT

public:
    // The number is taken here, not in run(), so it follows the order in which answers were taken
    // and not the order in which threads get going.
    OrderedMerge(QObject *table, const char *method, const QString &key, const QVariant &list)
        : m_table(table)
        , m_method(method)
        , m_key(key)
        , m_list(list)
        , m_order(++s_lastOrder)
    {
    }

    Q_INVOKABLE void run()
    {
        // Held through the merge itself, not just the comparison; otherwise an older list could
        // pass the test and still be written last.
        QMutexLocker locker(&s_lock);
        quint64 &merged = s_mergedOrder[qMakePair(m_table, m_key)];
        // If answer 6 runs before answer 5, merged is 6 and 5 is dropped; if 5 runs first, both
        // are merged in turn. A new key starts at 0, below every order number.
        if (m_order < merged)
            return;
        merged = m_order;
        // The direct call finishes the table's work in this thread before the lock is released.
        // The method is found by name, so it must be invokable with a QString and a QVariant.
        QMetaObject::invokeMethod(
            m_table, m_method.constData(), Qt::DirectConnection, Q_ARG(QString, m_key), Q_ARG(QVariant, m_list));
    }

    // Waits for a merge under way; those of the answers taken so far are dropped.
    static void dropPending(QObject *table, const QString &key)
    {
        QMutexLocker locker(&s_lock);
        // With 5 and 6 still pending this stores 7, so both are dropped when they run, while a
        // later answer gets 8 and is merged.
        s_mergedOrder[qMakePair(table, key)] = ++s_lastOrder;
    }

private:
    static std::atomic<quint64> s_lastOrder;
    static QMutex s_lock;
    // Keyed by table and key together, so a newer list for one organisation does not displace
    // another's.
    static QHash<QPair<QObject *, QString>, quint64> s_mergedOrder;

    // Not owned; the table has to outlive the task.
    QObject *m_table;
    QByteArray m_method;
    QString m_key;
    QVariant m_list;
    quint64 m_order;
};

std::atomic<quint64> OrderedMerge::s_lastOrder { 0 };
QMutex OrderedMerge::s_lock;
QHash<QPair<QObject *, QString>, quint64> OrderedMerge::s_mergedOrder;

} // namespace

void CircleSync::dropPendingMerges(QObject *table, const QString &key)
{
    OrderedMerge::dropPending(table, key);
}

EkAsyncTask *CircleSync::mergeTask(QObject *table, const char *method, const QString &key, const QVariant &list)
{
    auto *merge = new OrderedMerge(table, method, key, list);
    EkAsyncTask *task = EkAsyncTaskManager::getInstance()->createEkAsyncTask(merge, QStringLiteral("run"), false);
    // The merge object has no parent and is deleted once the thread finishes. The task is returned
    // unstarted, so the caller can add its own connections first.
    QObject::connect(task, &QThread::finished, merge, &QObject::deleteLater);
    return task;
}

QMap<int, QVariant> CircleSync::sentRow(const QString &guid, const QString &circleid, const QString &text,
    const QDateTime &time, int state, int msgtype, const QStringList &extra)
{
    using R = CircleMsgTableModel;
    DataManager *data = DataManager::getInstance();
    const QString own = data->myselfText();
    const QString orgId = data->orgId();
    // A null orgId is replaced because it would be bound as SQL NULL, which no "orgid = ?"
    // condition matches.
    QMap<int, QVariant> row { { R::LoginEkidRole, own }, { R::MsgIdRole, guid }, { R::SendRole, 1 },
        { R::ReadRole, 1 }, { R::NoDisplayRole, 0 }, { R::CircleIdRole, circleid }, { R::EkidRole, own },
        { R::MsgRole, text }, { R::DatetimeRole, time }, { R::MsgStateRole, state }, { R::MsgTypeRole, msgtype },
        { R::OrgIdRole, orgId.isNull() ? QStringLiteral("") : orgId } };
    // Only type 0 takes the mention list, from the first extra entry; it is stored as already
    // read, since the user's own message should not alert them.
    if (msgtype == 0 && !extra.isEmpty()) {
        row.insert(R::AtUserListRole, extra.first());
        row.insert(R::AtReadRole, 1);
    }
    return row;
}

QVariantList CircleSync::membersWithPresence(const QVariantMap &answer)
{
    OnlineStatController *presence = OnlineStatController::getInstance();
    QVariantList list;
    for (const QVariant &value : answer.value(QStringLiteral("circleuserlist")).toList()) {
        // Each entry is a copy, so the presence is added to the returned list and the answer stays
        // unchanged.
        QVariantMap entry = value.toMap();
        entry.insert(QStringLiteral("userstat"),
            presence->getOnlineStatEkid(entry.value(QStringLiteral("userekid")).toString()));
        list.append(entry);
    }
    return list;
}

#include "circlesync.moc"

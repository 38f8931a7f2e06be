/*
 * Stores sent and received notifications as rows of the table "notification", kept apart by
 * account, organisation and direction. Sent ones come from insertSent(); received ones come either
 * singly through insertPushed() or as a fetched batch through updateNotifications(). Both ways
 * look for the msgid first, inside a transaction, so that a notification brought by both is stored
 * once. Merged rows also carry the service's "lasttime", from which getLastTime() tells where the
 * next fetch begins.
 */
#include "notificationtablemodel.h"

#include "datamanager.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "ekutils.h"
#include "sqltransaction.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// Fixed width, from year down to second, so dates stored in this form sort by time even when
// compared as text.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

NotificationTableModel::NotificationTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("notification"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("NotificationTableModel") }, EKSDK_NAMESPACE::Trace);
}

NotificationTableModel::~NotificationTableModel() = default;

QHash<int, QByteArray> NotificationTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { MsgIdRole, "msgid" }, { MsgTypeRole, "msgtype" }, { EkidRole, "ekid" },
        { MsgRole, "msg" }, { UserListRole, "userlist" }, { SendRole, "send" }, { MsgStateRole, "msgstate" },
        { DateTimeRole, "datetime" }, { ReadRole, "read" }, { LastTimeRole, "lasttime" } };
    return names;
}

QMap<int, QVariant> NotificationTableModel::ownRow(const QString &orgId) const
{
    // The part of a row or condition that ties it to the signed-in account and one organisation.
    // The callers add their own columns to it.
    return { { LoginEkidRole, ownEkid() }, { OrgIdRole, orgId } };
}

int NotificationTableModel::getMsgId()
{
    // Looks at the sent notifications of the account across all organisations. Without a row,
    // max() yields NULL, which reads as 0.
    return firstValue(QStringLiteral("select max(msgid) from notification where loginekid = ? and send = 1"),
        { ownEkid() })
        .toInt();
}

int NotificationTableModel::getUnReadCount()
{
    return firstValue(
        QStringLiteral("select count(*) from notification where loginekid = ? and orgid = ? and read = 0"),
        { ownEkid(), DataManager::getInstance()->orgId() })
        .toInt();
}

void NotificationTableModel::readNotificationMsg()
{
    // Touches the current organisation alone; unread notifications of the account's other
    // organisations keep their mark.
    writeStatement(QStringLiteral("update notification set read = 1 where loginekid = ? and orgid = ?"),
        { ownEkid(), DataManager::getInstance()->orgId() });
}

double NotificationTableModel::getLastTime()
{
    // Merging is what writes "lasttime"; insertPushed() and insertSent() leave it out, so a push
    // does not move the starting point past notifications not fetched yet.
    const QVariant newest
        = firstValue(QStringLiteral("select max(lasttime) from notification where loginekid = ? and orgid = ?"),
            { ownEkid(), DataManager::getInstance()->orgId() });
    return double(EkJsonNumber::toInt64(newest));
}

void NotificationTableModel::updateNotifications(QVariant variant)
{
    // The short form stores the new rows as unread.
    updateNotifications(variant, 0);
}

void NotificationTableModel::updateNotifications(QVariant variant, int pWindow)
{
    const QVariantMap reply = variant.toMap();
    const QString orgId = reply.value(key("orgid")).toString();
    const double lastTime = reply.value(key("lasttime")).toDouble();
    // The entries lie in "notify" inside "jsondata". If either is missing, the conversions end in
    // an empty list and no row is added.
    const QVariantList entries
        = QJsonValue::fromVariant(reply.value(key("jsondata"))).toObject().value(key("notify")).toVariant().toList();
    // Opened before the first look-up and committed after the last insert, so that a push arriving
    // on another thread cannot slip in between the look-up and the insert of the same
    // notification.
    SqlTransaction transaction(databaseFile());
    EkLog_Trace(logModule(), QStringLiteral("updatenotifacation"));
    for (const QVariant &item : entries) {
        const QVariantMap entry = item.toMap();
        const int msgid = EkJsonNumber::toInt(entry.value(key("txtid")));
        // A stored notification is left as it is: neither its sign state nor its read mark is
        // overwritten by the fetched entry.
        if (receivedExists(orgId, msgid))
            continue;
        QMap<int, QVariant> row = ownRow(orgId);
        row.insert(MsgIdRole, msgid);
        row.insert(MsgTypeRole, EkJsonNumber::toInt(entry.value(key("msgtype"))));
        row.insert(EkidRole, entry.value(key("sendekid")).toString());
        // The first argument is a backslash followed by the letter r, two characters, not a
        // carriage return. Where the service writes this pair, the stored text gets a real line
        // break.
        row.insert(MsgRole, entry.value(key("msg")).toString().replace(key("\\r"), key("\n")));
        row.insert(SendRole, false);
        row.insert(MsgStateRole, EkJsonNumber::toInt(entry.value(key("status"))));
        row.insert(DateTimeRole, dateText(entry.value(key("senddate"))));
        // The time belongs to the reply as a whole, so all rows of one batch get the same value.
        row.insert(LastTimeRole, lastTime);
        row.insert(ReadRole, pWindow != 0 ? 1 : 0);
        insertOneRow(row);
    }
    EkLog_Trace(logModule(), QStringLiteral("updatenotifacation over"));
    transaction.commit();
}

bool NotificationTableModel::receivedExists(const QString &orgId, int msgid)
{
    // Restricted to received rows, since a sent notification may carry the same msgid: someone who
    // sends to themselves has one row of each direction.
    QMap<int, QVariant> where = ownRow(orgId);
    where.insert(MsgIdRole, msgid);
    where.insert(SendRole, false);
    return !selectOneRow({ IdRole }, where).isEmpty();
}

bool NotificationTableModel::insertSent(const QVariantMap &pending)
{
    // The organisation comes from the pending send, not from the current one, which may have
    // changed before the answer came.
    QMap<int, QVariant> row = ownRow(pending.value(key("orgid")).toString());
    row.insert(MsgIdRole, EkJsonNumber::toInt(pending.value(key("msgid"))));
    row.insert(MsgTypeRole, EkJsonNumber::toInt(pending.value(key("msgtype"))));
    row.insert(EkidRole, ownEkid());
    // The joined text that NotificationController::sendMsg() built, labels included.
    row.insert(MsgRole, pending.value(key("msg")).toString());
    row.insert(UserListRole, pending.value(key("userlist")).toString());
    row.insert(SendRole, true);
    row.insert(MsgStateRole, Sent);
    // The local clock at the time the answer is handled, not a time given by the service.
    row.insert(DateTimeRole, QDateTime::currentDateTime().toString(kDateFormat));
    // The user's own notification must not raise the unread count.
    row.insert(ReadRole, true);
    return insertOneRow(row);
}

bool NotificationTableModel::insertPushed(const QVariantMap &push, bool read)
{
    const QString orgId = push.value(key("orgid")).toString();
    const int msgid = EkJsonNumber::toInt(push.value(key("msgid")));
    // Holding the writer's transaction over the look-up and the insert keeps a push and a merge
    // that bring the same notification from both storing it.
    SqlTransaction transaction(databaseFile());
    // Leaves before anything is written. The false tells the caller that there is nothing new to
    // announce.
    if (receivedExists(orgId, msgid))
        return false;
    QMap<int, QVariant> row = ownRow(orgId);
    row.insert(MsgIdRole, msgid);
    row.insert(MsgTypeRole, EkJsonNumber::toInt(push.value(key("msgtype"))));
    row.insert(EkidRole, push.value(key("sendekid")).toString());
    row.insert(MsgRole, push.value(key("msg")).toString());
    row.insert(SendRole, false);
    row.insert(MsgStateRole, Unsigned);
    row.insert(DateTimeRole, dateText(push.value(key("senddate"))));
    // Read at once if the notification window is open when the push arrives.
    row.insert(ReadRole, read ? 1 : 0);
    const bool stored = insertOneRow(row);
    // commit() stands first so that it runs even after a failed insert. True needs both, so the
    // user is not alerted to a row that was not stored.
    return transaction.commit() && stored;
}

bool NotificationTableModel::setSigned(int id)
{
    // The row id alone would find the row; account and organisation are added so that an id from
    // another account or organisation changes nothing.
    QMap<int, QVariant> where = ownRow(DataManager::getInstance()->orgId());
    where.insert(IdRole, id);
    return updateOneRow({ { MsgStateRole, Signed } }, where);
}

bool NotificationTableModel::isSigned(int id)
{
    QMap<int, QVariant> where = ownRow(DataManager::getInstance()->orgId());
    where.insert(IdRole, id);
    const QMap<int, QVariant> row = selectOneRow({ MsgStateRole }, where);
    // A missing row counts as not signed.
    return !row.isEmpty() && row.value(MsgStateRole).toInt() == Signed;
}

QString NotificationTableModel::dateText(const QVariant &senddate)
{
    const QString text = senddate.toString();
    bool isNumber = false;
    // The service's date may be a day number, as a number or as digits in a string, and is then
    // converted. Text such as "2024-05-01 10:00:00" does not parse as a number and is returned
    // unchanged, as is empty text, so applying this twice does no harm.
    const double day = text.toDouble(&isNumber);
    return isNumber ? EKSDK_NAMESPACE::EkUtils::doubleToDateTime(day).toString(kDateFormat) : text;
}

QString NotificationTableModel::orderByClause() const
{
    const QString clause = CSqlTableModel::orderByClause();
    // Dates are stored to the second, so two notifications can share one. The higher id, inserted
    // later, then comes first: ids 8 and 9 with equal dates appear as 9, 8. An empty clause stays
    // empty, because the addition needs a sort before it.
    return clause.isEmpty() ? clause : clause + QStringLiteral(", id DESC");
}

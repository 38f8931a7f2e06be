// Filling the recent-conversation list from the local tables.
#include "messagelistmodel.h"

#include "cdatabase.h"
#include "circleauthmsg.h"
#include "circlemention.h"
#include "circlemsg.h"
#include "colleaguerecommendmsg.h"
#include "emptablemodel.h"
#include "mediareceiverule.h"
#include "messagestore.h"
#include "msgrecordtablemodel.h"
#include "normalmsg.h"
#include "notificationmsg.h"
#include "notificationtablemodel.h"
#include "orgcrmuseralertmsg.h"
#include "recordorder.h"
#include "sqlconnections.h"
#include "utils.h"
#include "workalertmsg.h"

#include <QMutexLocker>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Fixed width with the year first, so stored texts sort as their times do and max(editdate) in
// appendNotice finds the newest: day 09 sorts before day 10.
const QString NoticeDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// nodesplay / nodisplay NULL means shown, like 0.
const QString NotDeleted = QStringLiteral(" ifnull(nodesplay, 0) != 2 ");
// circlemsg spells the column nodisplay, msgrecord nodesplay, so the two filters cannot stand in
// for each other. Only the value 2 hides a record.
const QString CircleNotDeleted = QStringLiteral(" ifnull(nodisplay, 0) != 2 ");
// Newest first; of rows of one millisecond, the one stored last.
const QString LatestFirst = RecordOrder::newestFirst();
// A group send's own record (category 2) is no conversation.
const QString NotGroupSend = QStringLiteral(" ifnull(category, 0) != 2 ");
const QString TeamAccount = QStringLiteral("400");

QString readFilter(bool unreadOnly)
{
    // Begins with "and", so it can only follow a condition already in the where clause.
    return unreadOnly ? QStringLiteral(" and read = 0") : QString();
}

using MessageStore::orgId;
using MessageStore::ownEkid;
using MessageStore::empModel;
using MessageStore::recordModel;

const QString LogModule = QStringLiteral("MessageListModel");

// A failed statement yields no rows (and is logged).
QSqlQuery runQuery(const QString &sql, const QVariantList &values)
{
    CDatabase *database = CDatabase::getInstance();
    QSqlQuery query(database->connection());
    // The values fill the question marks by position. After a failure the query is not active,
    // which is why the callers test isActive() before next().
    SqlConnections::exec(query, sql, values, database->openedFile(), LogModule);
    return query;
}

int countOf(const QString &sql, const QVariantList &values)
{
    return SqlConnections::firstValue(sql, values, CDatabase::getInstance()->openedFile(), LogModule).toInt();
}

QString value(const QSqlQuery &query, const char *column)
{
    return query.value(QLatin1String(column)).toString();
}

QString facesAsNames(const QString &text)
{
    return Utils::getInstance()->previewText(text);
}

// The one-line summary of a record by its type; other types show their stored text as it is.
QString previewOf(int msgtype, const QString &content, bool circle)
{
    switch (msgtype) {
    case 0:
        return facesAsNames(circle ? CircleMention::withoutInputMarkup(content) : content);
    case 1:
        return QStringLiteral("[语音]");
    case 2:
        return QStringLiteral("[图片]");
    case 3:
        return QStringLiteral("[文件]");
    case 5:
        return QStringLiteral("[位置]");
    default:
        return circle ? facesAsNames(CircleMention::withoutInputMarkup(content)) : content;
    }
}

// A one-to-one file record's summary: a folder reads as one.
QString filePreviewOf(const QSqlQuery &record)
{
    QSqlQuery file = runQuery(QStringLiteral("select localname, filetrantype, filepath from filemsg where msgid = ? and "
                                             "category = 0 and loginekid = ? order by id desc limit 1"),
        { record.value(QStringLiteral("id")), ownEkid() });
    // No row, or a failed lookup, leaves folder false, so the record reads as a plain file.
    const bool folder = file.isActive() && file.next()
        && MediaReceiveRule::storedFolder(value(record, "content"), file.value(0).toString(), file.value(1).toInt(),
            file.value(2).toString());
    return folder ? QStringLiteral("[文件夹]") : QStringLiteral("[文件]");
}

QString senderName(const QString &ekid, const QString &orgid)
{
    EmpTableModel *emps = empModel();
    // An empty orgid falls back on the current organisation. Without the employee model the name
    // is empty, and a circle's summary then starts with " : ".
    return emps ? emps->getEmpByEkid((orgid.isEmpty() ? orgId() : orgid).toInt(), ekid).name : QString();
}

// A circle's row as read from the table. found tells a missing circle from one with an empty name:
// the first gives no entry, the second an entry without a caption.
struct StoredCircle
{
    bool found = false;
    QString name;
    int type = 0;
    bool admin = false;
};

StoredCircle storedCircle(const QString &circleid)
{
    QSqlQuery query = runQuery(QStringLiteral("select circlename, circletype, usertype from circle "
                                              "where loginekid = ? and orgid = ? and circleid = ?"),
        { ownEkid(), orgId(), circleid });
    StoredCircle circle;
    if (query.isActive() && query.next()) {
        circle.found = true;
        circle.name = query.value(0).toString();
        circle.type = query.value(1).toInt();
        circle.admin = query.value(2).toInt() == 1;
    }
    return circle;
}

int circleUnread(const QString &circleid)
{
    // Counts the whole circle, not just the row being shown, so the number is the same for the
    // unread list and the full one.
    return countOf(QStringLiteral("select count(*) from circlemsg where loginekid = ? and read = 0 and circleid = ?"),
        { ownEkid(), circleid });
}

QDateTime noticeDate(const QString &text)
{
    return QDateTime::fromString(text, NoticeDateFormat);
}

// A notification's time is stored as text; older versions kept a listed one's day number.
QDateTime notificationDate(const QString &text)
{
    return noticeDate(NotificationTableModel::dateText(text));
}

} // namespace

QVariantList MessageListModel::refreshMessage(bool bUnread)
{
    // The getters below put entries straight into m_entries without announcing rows, so they must
    // run inside this reset; called alone they would change the row count unknown to the views.
    beginResetModel();
    clearEntries();
    getNormalMsg(bUnread);
    getCircleMsg(bUnread);
    // Both lists hold the notice kinds: the unread list their unread items, the all list their newest.
    const int requests = getCircleAuthMsg(bUnread);
    const int notifications = getNotificationMsg(bUnread);
    const int work = getWorkAlertMsg(bUnread);
    const int customers = getOrgCrmUserAlertMsg(bUnread);
    getColleagueRecommendMsg(bUnread);
    QVariantList counts;
    if (bUnread) {
        // The order is tied to the types: index i is reported as type i + 2, so work reminders at
        // index 2 come out as type 4. With bUnread false the returned list stays empty.
        const int perType[] = { requests, notifications, work, customers };
        for (int i = 0; i < 4; ++i)
            counts.append(QVariantMap { { QStringLiteral("type"), i + 2 }, { QStringLiteral("count"), perType[i] } });
    }
    // The getters append one kind after another, so only this sort mixes them by date. It needs no
    // layout change, as the reset makes the views read everything again.
    sortEntries();
    endResetModel();
    return counts;
}

NormalMsg *MessageListModel::normalMsgFromRow(const QSqlQuery &query, bool teamCaption)
{
    const QString ekid = value(query, "ekid");
    // The name stored in the record wins. If it is empty, account 400 gets the team caption when
    // teamCaption is set, and otherwise knownName is asked.
    QString caption = value(query, "name");
    if (caption.isEmpty())
        caption = teamCaption && ekid == TeamAccount ? tr("Ekvo团队") : MessageStore::knownName(ekid);
    const int msgtype = query.value(QStringLiteral("msgtype")).toInt();
    MsgRecordTableModel *records = recordModel();
    const int unread = records ? records->getUnReadCount(ekid, 0) : 0;
    const QString preview = msgtype == 3 ? filePreviewOf(query) : previewOf(msgtype, value(query, "content"), false);
    auto *entry = new NormalMsg(caption, preview,
        query.value(QStringLiteral("datetime")).toDateTime(), unread, ekid, msgtype);
    entry->setUuid(value(query, "uuid"));
    return entry;
}

CircleMsg *MessageListModel::circleMsgFromRow(const QSqlQuery &query)
{
    const QString circleid = value(query, "circleid");
    const StoredCircle circle = storedCircle(circleid);
    // Messages can outlast their circle. Null makes getCircleMsg skip them and lets
    // updateOneIndexOfModel take the row out.
    if (!circle.found)
        return nullptr;
    const QString text = previewOf(query.value(QStringLiteral("msgtype")).toInt(), value(query, "msg"), true);
    const QString content = senderName(value(query, "ekid"), value(query, "orgid")) + QStringLiteral(" : ") + text;
    return new CircleMsg(circle.name, content, query.value(QStringLiteral("datetime")).toDateTime(),
        circleUnread(circleid), circleid, circle.admin, circle.type);
}

void MessageListModel::getNormalMsg(bool bUnread)
{
    // Each peer's newest row; of rows of one millisecond the one stored last. The peers are found
    // one index step each, and each one's row by one more: the records themselves are not read (a
    // backlog of thousands made every refresh sort them all).
    const QString account = QStringLiteral("loginekid = ? and orgid = ?") + (bUnread ? QStringLiteral(" and read = 0") : QString());
    // The recursion hops to the next larger account: peers 12, 30 and 45 give 12, 30, 45 and then
    // NULL, which ends it and joins no record. The inner select picks one id per peer, so a peer
    // with nothing but deleted records or group sends drops out; peer 800 is left out by name. The
    // account condition stands in the text three times, so its two values are bound three times,
    // and a placeholder added to it needs a value in each round.
    QSqlQuery query = runQuery(QStringLiteral("with recursive peers(ekid) as (select min(ekid) from msgrecord where ")
            + account + QStringLiteral(" union all select (select min(ekid) from msgrecord where ") + account
            + QStringLiteral(" and ekid > peers.ekid) from peers where peers.ekid is not null) "
                             "select m.* from peers join msgrecord m on m.id = (select id from msgrecord where ")
            + account + QStringLiteral(" and ekid = peers.ekid and") + NotDeleted + QStringLiteral("and") + NotGroupSend
            + LatestFirst + QStringLiteral("limit 1) where peers.ekid != '800' order by m.datetime desc, m.id desc"),
        { ownEkid(), orgId(), ownEkid(), orgId(), ownEkid(), orgId() });
    while (query.isActive() && query.next())
        m_entries.append(normalMsgFromRow(query, true));
}

void MessageListModel::getCircleMsg(bool bUnread)
{
    // Place 1 is the newest row of its circle. The filters stand inside the numbering, so when the
    // newest row is deleted the next one moves up to place 1 and the circle does not vanish.
    // LatestFirst brings its own "order by" and serves both within a circle and between circles.
    QSqlQuery query = runQuery(QStringLiteral("select * from (select *, row_number() over (partition by circleid ")
            + LatestFirst + QStringLiteral(") as place from circlemsg where loginekid = ? and orgid = ?")
            + (bUnread ? QStringLiteral(" and read = 0") : QString()) + QStringLiteral(" and") + CircleNotDeleted
            + QStringLiteral(") where place = 1 ") + LatestFirst,
        { ownEkid(), orgId() });
    while (query.isActive() && query.next()) {
        if (CircleMsg *entry = circleMsgFromRow(query))
            m_entries.append(entry);
    }
}

int MessageListModel::getCircleAuthMsg(bool bUnread)
{
    QSqlQuery query = runQuery(QStringLiteral("select circleid, authinfo, senddate from authmsg "
                                              "where loginekid = ? and orgid = ?")
            + readFilter(bUnread) + QStringLiteral(" order by senddate desc"),
        { ownEkid(), orgId() });
    if (!query.isActive() || !query.next())
        return 0;
    // Counted apart from the row above: in the full list the newest request may be read already
    // while older ones are not.
    const int unread
        = countOf(QStringLiteral("select count(*) from authmsg where loginekid = ? and orgid = ? and read = 0"),
            { ownEkid(), orgId() });
    m_entries.append(new CircleAuthMsg(QStringLiteral("验证消息"), query.value(1).toString(),
        query.value(2).toDateTime(), unread, query.value(0).toString()));
    return unread;
}

int MessageListModel::getNotificationMsg(bool bUnread)
{
    // Without the grouping, max() would return one row of NULLs when nothing matches, and next()
    // would succeed; with it, no match means no row. SQLite takes the bare column msg from the row
    // that holds the maximum, so text and time belong together.
    QSqlQuery query = runQuery(QStringLiteral("select msg, max(datetime) from notification "
                                              "where loginekid = ? and orgid = ?")
            + readFilter(bUnread) + QStringLiteral(" group by loginekid"),
        { ownEkid(), orgId() });
    if (!query.isActive() || !query.next())
        return 0;
    const int unread
        = countOf(QStringLiteral("select count(*) from notification where loginekid = ? and orgid = ? and read = 0"),
            { ownEkid(), orgId() });
    m_entries.append(new NotificationMsg(
        QStringLiteral("组织通知"), query.value(0).toString(), notificationDate(query.value(1).toString()), unread));
    return unread;
}

int MessageListModel::appendNotice(const QString &categories, int type, bool unreadOnly)
{
    // categories is pasted into the statement, so it must be a fixed condition from the code, with
    // brackets round any "or". The grouping keeps an empty result empty, as in getNotificationMsg.
    QSqlQuery query = runQuery(QStringLiteral("select content, max(editdate) from systemnotification "
                                              "where loginekid = ? and orgid = ?")
            + readFilter(unreadOnly) + QStringLiteral(" and ") + categories + QStringLiteral(" group by loginekid"),
        { ownEkid(), orgId() });
    if (!query.isActive() || !query.next())
        return 0;
    const QDateTime datetime = noticeDate(query.value(1).toString());
    // Type 6 shows a fixed text and not the stored content. Its unread number is 0 even when the
    // row found is unread, so it adds nothing to the counts.
    if (type == 6) {
        m_entries.append(new ColleagueRecommendMsg(
            tr("新同事推荐"), QStringLiteral("新同事刚加入组织，赶快来打招呼吧！"), datetime, 0, QString()));
        return 0;
    }
    const int unread = countOf(QStringLiteral("select count(*) from systemnotification "
                                              "where loginekid = ? and orgid = ? and read = 0 and ")
            + categories,
        { ownEkid(), orgId() });
    const QString content = query.value(0).toString();
    if (type == 4)
        m_entries.append(new WorkAlertMsg(tr("工作提醒"), content, datetime, unread));
    else
        m_entries.append(new OrgCrmUserAlertMsg(tr("客户提醒"), content, datetime, unread));
    return unread;
}

int MessageListModel::getWorkAlertMsg(bool bUnread)
{
    // The brackets are needed because "and" binds tighter than "or": without them rows of category
    // 1 or 2 would match for any account and organisation.
    return appendNotice(QStringLiteral("(category = 0 or category = 1 or category = 2)"), 4, bUnread);
}

int MessageListModel::getOrgCrmUserAlertMsg(bool bUnread)
{
    return appendNotice(QStringLiteral("category = 4"), 5, bUnread);
}

int MessageListModel::getColleagueRecommendMsg(bool bUnread)
{
    return appendNotice(QStringLiteral("category = 3"), 6, bUnread);
}

NormalMsg *MessageListModel::getLastMsgByEkid(QString ekid, bool bUnread)
{
    QSqlQuery query = runQuery(QStringLiteral("select * from msgrecord where loginekid = ?")
            + (bUnread ? QStringLiteral(" and read = 0") : QString()) + QStringLiteral(" and orgid = ? and")
            + NotDeleted + QStringLiteral("and") + NotGroupSend + QStringLiteral("and ekid = ? ") + LatestFirst
            + QStringLiteral(" limit 1"),
        { ownEkid(), orgId(), ekid });
    return query.isActive() && query.next() ? normalMsgFromRow(query, false) : nullptr;
}

CircleMsg *MessageListModel::getLastCircleMsgByCircleId(QString circleid, bool bUnread)
{
    QSqlQuery query = runQuery(QStringLiteral("select * from circlemsg where loginekid = ? and orgid = ?")
            + (bUnread ? QStringLiteral(" and read = 0") : QString()) + QStringLiteral(" and") + CircleNotDeleted
            + QStringLiteral("and circleid = ? ") + LatestFirst + QStringLiteral(" limit 1"),
        { ownEkid(), orgId(), circleid });
    // Null has two causes: no row passes the filters, or circleMsgFromRow does not find the
    // circle.
    return query.isActive() && query.next() ? circleMsgFromRow(query) : nullptr;
}

void MessageListModel::updateOneIndexOfModel(const QString &id, int type, bool bUnread)
{
    if (type == 0 || type == 1) {
        const QModelIndex row = indexById(id, type);
        Message *fresh = type == 0 ? static_cast<Message *>(getLastMsgByEkid(id, bUnread))
                                   : static_cast<Message *>(getLastCircleMsgByCircleId(id, bUnread));
        // A one-to-one conversation with no matching record keeps its row, and the return also
        // skips the sort and the signal. With bUnread, a circle whose messages are all read ends
        // here too, and its row is removed.
        if (!fresh) {
            // A circle with nothing left to show (left, removed from or dissolved) leaves the list.
            if (type != 1 || !row.isValid())
                return;
            removeRow(row.row(), QModelIndex());
        } else if (!row.isValid()) {
            appendEntry(fresh);
        } else {
            // The entry in the list stays the same object and takes over these four values; fresh
            // only carries them and is deleted, whereas the branch above hands it to the model.
            setData(row, fresh->Caption(), CaptionRole);
            setData(row, fresh->Content(), ContentRole);
            setData(row, fresh->Datetime(), DatetimeRole);
            setData(row, fresh->UnRead(), UnreadRole);
            delete fresh;
        }
        sortByLastDate();
    }
    emit sigUnreadMessage(hasUnreadMessage());
}

void MessageListModel::getNoMessageName(int type)
{
    if (type != 0)
        return; // Circle entries take their caption from the circle table on every rebuild.
    MsgRecordTableModel *records = recordModel();
    if (!records)
        return;
    for (Message *entry : qAsConst(m_entries)) {
        if (entry->type() != 0 || !entry->Caption().isEmpty())
            continue;
        const QString ekid = static_cast<NormalMsg *>(entry)->Ekid();
        // The name goes to the record model; this loop leaves the entry's own caption empty.
        records->updateMsgNameByEkid(ekid, MessageStore::employeeName(ekid), 0);
    }
}

void MessageListModel::getUnRecvOfflineFileMsg()
{
    // Received file records (type 3, not sent) still waiting, whose offline attachment never arrived.
    CDatabase *database = CDatabase::getInstance();
    // Held until the method returns, so the whole update runs under the database's mutex.
    QMutexLocker writer(&database->m_mutex);
    // The join with filemsg sits in a subselect that yields record ids, as the update itself
    // changes msgrecord alone. The list is not touched here: the unread state shows once its
    // entries are read from the table again.
    runQuery(QStringLiteral("update msgrecord set read = 0 where id in (select msgrecord.id from msgrecord, filemsg "
                            "where msgrecord.loginekid = ? and msgrecord.loginekid = filemsg.loginekid "
                            "and msgrecord.read = 1 and msgrecord.orgid = ? and ifnull(msgrecord.nodesplay, 0) != 2 "
                            "and msgrecord.msgtype = 3 and msgrecord.send = 0 and filemsg.filetrantype = 2 "
                            "and filemsg.msgid = msgrecord.id and ifnull(filemsg.category, 0) = 0 and "
                            "msgrecord.msgstate = -1 and filemsg.filestate = -1)"),
        { ownEkid(), orgId() });
}

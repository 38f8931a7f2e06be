/*
 * Keeps a window of one conversation's msgrecord rows in memory and runs the lookups and updates
 * on that table. The loading methods bind peer, organisation, category and own account to
 * ConversationRows in that order, and hold m_mutex while they work on the window.
 * changeMsgStatus() alters the loaded record alone, while the update methods write the database
 * and leave the loaded rows as they were, so a caller that needs both has to do both.
 * cleanMsgRecord() and delAllMsgRecord() write first and then empty the window.
 */
#include "msgrecordtablemodel.h"

#include "datamanager.h"
#include "ekloggermanager.h"
#include "messagestore.h"
#include "recordorder.h"
#include "sqlconnections.h"
#include "utils.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSqlRecord>

#include <algorithm>

namespace {

// In SQL a null msgstate does not satisfy "!= -1", so such a row is left out, while a null
// nodesplay is let in explicitly. The brackets keep the "or" from swallowing the conditions
// appended after it.
const QString Visible = QStringLiteral(" msgstate != -1 and (nodesplay = 0 or nodesplay is null) ");
// The visible rows of a conversation, given its peer, organisation, category and own account.
const QString ConversationRows = QStringLiteral("select * from msgrecord where") + Visible
    + QStringLiteral("and ekid = ? and orgid = ? and category = ? and loginekid = ?");
// The widget interface shows a chat's records oldest first.
bool widgetInterface()
{
    return Utils::getInstance()->widgetInterface();
}

} // namespace

MsgRecordTableModel::MsgRecordTableModel(QSqlDatabase db, QObject *parent)
    : RecordWindowTableModel(QStringLiteral("msgrecord"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("MsgRecordTableModel") }, EKSDK_NAMESPACE::Trace);
}

MsgRecordTableModel::~MsgRecordTableModel() = default;

QHash<int, QByteArray> MsgRecordTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { MsgTypeRole, "msgtype" },
        { MsgIdRole, "msgid" },
        { SendRole, "send" },
        { ReadRole, "read" },
        { EkidRole, "ekid" },
        { NameRole, "name" },
        { ContentRole, "content" },
        { DatetimeRole, "datetime" },
        { MsgStateRole, "msgstate" },
        { OrgIdRole, "orgid" },
        { NoDisplayRole, "nodesplay" },
        { CategoryRole, "category" },
        { GTEkidListRole, "gtekidlist" },
        { UuidRole, "uuid" },
        { SignRole, "sign" },
    };
    return names;
}

// Loaded-record list.

QVariant MsgRecordTableModel::fieldOf(const RecordMsg &record, int role) const
{
    switch (role) {
    case IdRole:
        return record.Id();
    case LoginEkidRole:
        return record.LoginEkid();
    case MsgTypeRole:
        return record.MsgType();
    case MsgIdRole:
        return record.MsgId();
    case SendRole:
        return record.Send();
    case ReadRole:
        return record.Read();
    case EkidRole:
        return record.Ekid();
    case NameRole:
        return record.Name();
    case ContentRole:
        return record.Content();
    case DatetimeRole:
        return record.Datetime();
    case MsgStateRole:
        return record.MsgState();
    case OrgIdRole:
        return record.OrgId();
    case NoDisplayRole:
        return record.NoDisplay();
    case CategoryRole:
        return record.Category();
    case GTEkidListRole:
        return record.GTEkidList();
    case UuidRole:
        return record.Uuid();
    case SignRole:
        return record.Sign();
    default:
        return QVariant();
    }
}

// Changes the given record in memory. Values go through QVariant's conversions, so text that is no
// number becomes 0; an unknown role leaves the record untouched and gives false.
bool MsgRecordTableModel::setFieldOf(RecordMsg &record, int role, const QVariant &value) const
{
    switch (role) {
    case IdRole:
        record.setId(value.toInt());
        break;
    case LoginEkidRole:
        record.setLoginEkid(value.toString());
        break;
    case MsgTypeRole:
        record.setMsgType(value.toInt());
        break;
    case MsgIdRole:
        record.setMsgId(value.toString());
        break;
    case SendRole:
        record.setSend(value.toBool());
        break;
    case ReadRole:
        record.setRead(value.toBool());
        break;
    case EkidRole:
        record.setEkid(value.toString());
        break;
    case NameRole:
        record.setName(value.toString());
        break;
    case ContentRole:
        record.setContent(value.toString());
        break;
    case DatetimeRole:
        record.setDatetime(value.toString());
        break;
    case MsgStateRole:
        record.setMsgState(value.toInt());
        break;
    case OrgIdRole:
        record.setOrgId(value.toString());
        break;
    case NoDisplayRole:
        record.setNoDisplay(value.toBool());
        break;
    case CategoryRole:
        record.setCategory(value.toInt());
        break;
    case GTEkidListRole:
        record.setGTEkidList(value.toString());
        break;
    case UuidRole:
        record.setUuid(value.toString());
        break;
    case SignRole:
        record.setSign(value.toInt());
        break;
    default:
        return false;
    }
    return true;
}

void MsgRecordTableModel::getMsgRecords(QString ekid, QString orgid, int category)
{
    const bool oldestFirst = widgetInterface() && category == 0;
    QMutexLocker locker(&m_mutex);
    // The unread count is queried only while the window holds at most one row; reloading a larger
    // one passes 0. The lock is taken before this line because the window's size is read here.
    const int unread = m_window.size() > 1 ? 0 : getUnReadCount(ekid, 0);
    loadWindow(ConversationRows, { ekid, orgid, category, ownEkid() }, RecordOrder::newestFirst(), unread, oldestFirst);
}

int MsgRecordTableModel::getMoreRecords(QString ekid, int category, int count)
{
    const bool oldestFirst = widgetInterface() && category == 0;
    QMutexLocker locker(&m_mutex);
    return growWindow(ConversationRows, { ekid, orgId(), category, ownEkid() }, RecordOrder::newestFirst(),
        count, oldestFirst);
}

int MsgRecordTableModel::takeInRecords(const QString &ekid, int category, const QVector<int> &ids)
{
    if (ids.isEmpty())
        return 0;
    // Dereferencing both ends needs a non-empty list, hence the early return above. For ids 41, 44
    // and 42 the query covers 41 to 44, and the wanted set then drops 43.
    const auto [lowest, highest] = std::minmax_element(ids.begin(), ids.end());
    const QSet<int> wanted(ids.begin(), ids.end());
    const bool oldestFirst = widgetInterface() && category == 0;
    QMutexLocker locker(&m_mutex);
    // The ids of one pass lie close together: one range of the primary key, the others left out.
    return takeIntoWindow(ConversationRows + QStringLiteral(" and id between ? and ?"),
        { ekid, orgId(), category, ownEkid(), *lowest, *highest }, oldestFirst,
        [&wanted](int id) { return wanted.contains(id); });
}

bool MsgRecordTableModel::hasMoreRecords(QString ekid, int category)
{
    QMutexLocker locker(&m_mutex);
    return hasRowsBeyondWindow(ConversationRows, { ekid, orgId(), category, ownEkid() });
}

// Sets the time, state or sign of a loaded sent record and returns its row, or -1 for another role
// or an unknown msgid. The value has to be in its stored form already. A new time does not move
// the row here: the caller asks placeOfRetimed() and moves it, so until then the window may be out
// of order.
int MsgRecordTableModel::changeMsgStatus(int role, QVariant value, QString msgid)
{
    if (role != DatetimeRole && role != MsgStateRole && role != SignRole)
        return -1;
    const int row = loadedSentRow(msgid);
    if (row < 0)
        return -1;
    RecordMsg &record = m_window[row];
    if (role == DatetimeRole) {
        record.setDatetime(value.toString());
        lowerEarliestMark(record.Datetime());
    } else if (role == MsgStateRole) {
        record.setMsgState(value.toInt());
    } else {
        record.setSign(value.toInt());
    }
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), { role });
    return row;
}

// Gives the row to insert before, in the order the window is kept in; a row without a record gives
// itself back, which callers read as no move.
int MsgRecordTableModel::placeOfRetimed(int row) const
{
    const RecordMsg *record = recordAt(row);
    return record ? placeByTime(row, widgetInterface() && record->Category() == 0) : row;
}

// The first loaded sent record of each uuid. The rows are counted from the oldest end of the
// window, where they stay while records join at the newest end: found anew only when a uuid asked
// for is not where it was and the window changed since.
int MsgRecordTableModel::loadedSentRow(const QString &msgid)
{
    if (m_window.isEmpty())
        return -1;
    // The same formula converts both ways. In a newest-first window of 5 rows, row 0 is kept as 4;
    // once a newer record joins, 6 - 1 - 4 finds it at row 1.
    const auto rowAt = [this](int fromOldest) {
        const bool oldestFirst = widgetInterface() && m_window.at(0).Category() == 0;
        return oldestFirst ? fromOldest : m_window.size() - 1 - fromOldest;
    };
    // Kept positions can be out of date, so a hit counts only if the row there is still a sent
    // record with this msgid.
    const auto holds = [this, &msgid](int row) {
        return row >= 0 && row < m_window.size() && m_window.at(row).Send() && m_window.at(row).MsgId() == msgid;
    };
    const auto kept = m_sentRows.constFind(msgid);
    if (kept != m_sentRows.constEnd() && holds(rowAt(*kept)))
        return rowAt(*kept);
    // The index was built from this very state of the window, so a miss is final and repeated
    // questions about records not loaded cost no scan.
    if (m_sentRowsKept && m_sentRowsOf == m_windowChanges)
        return -1;
    m_sentRows.clear();
    // Going from the last row to the first lets a later insert overwrite an earlier one: if rows 2
    // and 5 share a msgid, row 2 remains.
    for (int row = m_window.size() - 1; row >= 0; --row) {
        if (m_window.at(row).Send())
            m_sentRows.insert(m_window.at(row).MsgId(), rowAt(row));
    }
    m_sentRowsOf = m_windowChanges;
    m_sentRowsKept = true;
    const auto found = m_sentRows.constFind(msgid);
    return found == m_sentRows.constEnd() ? -1 : rowAt(*found);
}

// Statements.

bool MsgRecordTableModel::containsMsgId(QUuid msgid, QString ekid, int send)
{
    return containsMsgId(msgid, ekid, send, ownEkid(), orgId());
}

// Takes account and organisation from the caller instead of the session. Any send value other than
// 0 or 1 matches both directions. QUuid writes its text with braces, so a msgid stored without
// them is not found.
bool MsgRecordTableModel::containsMsgId(
    const QUuid &msgid, const QString &ekid, int send, const QString &own, const QString &org)
{
    QString sql = QStringLiteral("select id from msgrecord where loginekid = ? and msgid = ? and ekid = ? and "
                                 "orgid = ? and category = 0");
    QVariantList values { own, msgid.toString(), ekid, org };
    if (send == 0 || send == 1) {
        sql += QStringLiteral(" and send = ?");
        values << send;
    }
    return !firstRowByName(sql, values).isEmpty();
}

// When no record matches, max() yields null, which reads as 0 too.
int MsgRecordTableModel::getMsgId()
{
    // Stored ids are uuid texts, which order above every number: one of them makes this 0.
    return firstRowByName(QStringLiteral("select max(msgid) as maxid from msgrecord where loginekid = ? and send = 1 and "
                                   "orgid = ? and category = 0"),
        { ownEkid(), orgId() })
        .value(QStringLiteral("maxid"))
        .toInt();
}

// Tells whether such a record exists, not which direction it has. Only -1 leaves the direction
// open; any other value is compared as it is, unlike in containsMsgId().
bool MsgRecordTableModel::findMessageSendRoleByMsgId(QString msgid, int category, int send)
{
    QString sql
        = QStringLiteral("select send from msgrecord where loginekid = ? and orgid = ? and category = ? and msgid = ?");
    QVariantList values { ownEkid(), orgId(), category, msgid };
    if (send != -1) {
        sql += QStringLiteral(" and send = ?");
        values << send;
    }
    return !firstRowByName(sql, values).isEmpty();
}

// An empty ekid counts over all peers of the account and organisation. getMsgRecords() calls this
// while holding m_mutex, so it must not take that lock itself.
int MsgRecordTableModel::getUnReadCount(QString ekid, int category)
{
    QString sql = QStringLiteral("select count(*) as unread from msgrecord where loginekid = ? and read = 0");
    QVariantList values { ownEkid() };
    if (!ekid.isEmpty()) {
        sql += QStringLiteral(" and ekid = ?");
        values << ekid;
    }
    // "+category": counted over the unread records alone (msgrecord_unread_index), not over every
    // record of the conversation with that category.
    sql += QStringLiteral(" and orgid = ? and +category = ?");
    values << orgId() << category;
    return firstRowByName(sql, values).value(QStringLiteral("unread")).toInt();
}

// An empty ekid marks the records of all peers. The test for read = 0 limits the write to rows
// that change.
void MsgRecordTableModel::readMsgRecord(QString ekid, int category)
{
    QString sql = QStringLiteral("update msgrecord set read = 1 where loginekid = ?");
    QVariantList values { ownEkid() };
    if (!ekid.isEmpty()) {
        sql += QStringLiteral(" and ekid = ?");
        values << ekid;
    }
    sql += QStringLiteral(" and orgid = ? and category = ? and read = 0");
    values << orgId() << category;
    writeStatement(sql, values);
}

// Looks at every category, and gives an empty map when nothing is unread. The msgid is returned as
// a QUuid, so stored text that is no uuid comes back as a null one.
QVariantMap MsgRecordTableModel::getLastUnreadMsgByEkid(QString ekid)
{
    const QVariantMap row = firstRowByName(
        QStringLiteral("select * from msgrecord where loginekid = ? and orgid = ? and ekid = ? and read = 0")
            + RecordOrder::newestFirst(),
        { ownEkid(), orgId(), ekid });
    if (row.isEmpty())
        return row;
    return { { QStringLiteral("msgid"), QUuid(row.value(QStringLiteral("msgid")).toString()) },
        { QStringLiteral("ekid"), row.value(QStringLiteral("ekid")).toString() },
        { QStringLiteral("msgtype"), row.value(QStringLiteral("msgtype")).toInt() },
        { QStringLiteral("uuid"), row.value(QStringLiteral("uuid")).toString() },
        { QStringLiteral("datetime"), row.value(QStringLiteral("datetime")).toString() } };
}

// Hides the conversation with mark 1 but keeps an existing 2, the mark the deleting methods set.
// The null test is needed because "null != 2" is not true in SQL and would skip unmarked rows.
void MsgRecordTableModel::cleanMsgRecord(QString ekid, int category)
{
    // A record without a mark (null) is visible too, and is cleared like one marked 0.
    writeStatement(QStringLiteral("update msgrecord set nodesplay = 1 where loginekid = ? and orgid = ? and ekid = ? and "
                         "category = ? and (nodesplay is null or nodesplay != 2)"),
        { ownEkid(), orgId(), ekid, category });
    emptyWindow();
}

// The rows stay in the database under mark 2, which replaces a 1 as well. The window is emptied
// afterwards, so a list model has to wrap the call in a reset, as MsgRecordListModel does.
void MsgRecordTableModel::delAllMsgRecord(QString ekid, int category)
{
    writeStatement(QStringLiteral("update msgrecord set nodesplay = 2 where loginekid = ? and orgid = ? and ekid = ? and "
                         "category = ?"),
        { ownEkid(), orgId(), ekid, category });
    emptyWindow();
}

// Unlike delAllMsgRecord(), this accepts an empty ekid for all peers and leaves the loaded window
// alone.
void MsgRecordTableModel::delMsgRecord(QString ekid, int category)
{
    QString sql = QStringLiteral("update msgrecord set nodesplay = 2 where loginekid = ?");
    QVariantList values { ownEkid() };
    if (!ekid.isEmpty()) {
        sql += QStringLiteral(" and ekid = ?");
        values << ekid;
    }
    sql += QStringLiteral(" and orgid = ? and category = ?");
    values << orgId() << category;
    writeStatement(sql, values);
}

// With remove the row itself goes; otherwise it is only marked 2. Both forms require the own
// account, so an id belonging to another account changes nothing.
void MsgRecordTableModel::delMsgRecordById(int id, bool remove)
{
    if (remove)
        writeStatement(QStringLiteral("delete from msgrecord where loginekid = ? and id = ?"), { ownEkid(), id });
    else
        writeStatement(QStringLiteral("update msgrecord set nodesplay = 2 where loginekid = ? and id = ?"), { ownEkid(), id });
}

// The write lock spans both statements, so another writer that takes it cannot come between them.
// With hidden false nodesplay becomes 0 even where it was 2, yet the row still stays out of the
// lists if msgstate is -1.
void MsgRecordTableModel::updateStateById(int id, int msgstate, bool hidden)
{
    QMutexLocker writer(&SqlConnections::writeMutex());
    writeStatement(QStringLiteral("update msgrecord set msgstate = ? where id = ?"), { msgstate, id });
    writeStatement(QStringLiteral("update msgrecord set nodesplay = ? where id = ?"), { hidden ? 1 : 0, id });
}

bool MsgRecordTableModel::updateTimeById(int id, const QDateTime &datetime)
{
    return updateOneRow({ { DatetimeRole, datetime } },
        { { IdRole, id }, { OrgIdRole, orgId() }, { LoginEkidRole, MessageStore::ownEkid() } });
}

void MsgRecordTableModel::updateMsgContentById(int id, QString content)
{
    writeStatement(QStringLiteral("update msgrecord set content = ? where id = ? and category = 0"), { content, id });
}

// Writes the database alone. loadedSentRow() compares the msgid held in the window, so a loaded
// record goes on answering to its old one until it is loaded again.
void MsgRecordTableModel::updateMsgIdById(int id, QString msgid)
{
    writeStatement(QStringLiteral("update msgrecord set msgid = ? where id = ? and category = 0"), { msgid, id });
}

void MsgRecordTableModel::updateSignById(int id, int sign)
{
    writeStatement(QStringLiteral("update msgrecord set sign = ? where id = ?"), { sign, id });
}

// The read argument picks which records are renamed: those with the other read flag keep the name
// they were stored with.
void MsgRecordTableModel::updateMsgNameByEkid(QString ekid, QString name, int read)
{
    writeStatement(QStringLiteral("update msgrecord set name = ? where loginekid = ? and orgid = ? and ekid = ? and read = ?"),
        { name, DataManager::getInstance()->myselfText(), orgId(), ekid, read });
}

// Turns state 0 into 3 in the database; the list model's method of the same name does this for
// loaded rows. Only category 0 is touched here.
void MsgRecordTableModel::changeSendingToFailed(QString ekid)
{
    writeStatement(QStringLiteral("update msgrecord set msgstate = 3 where loginekid = ? and orgid = ? and ekid = ? and "
                         "msgstate = 0 and category = 0"),
        { ownEkid(), orgId(), ekid });
}

QVariantMap MsgRecordTableModel::getMsgRecordById(int id)
{
    const QVariantMap row = firstRowByName(QStringLiteral("select * from msgrecord where id = ?"), { id });
    if (row.isEmpty())
        return row;
    return { { QStringLiteral("msgid"), QUuid(row.value(QStringLiteral("msgid")).toString()) },
        { QStringLiteral("ekid"), row.value(QStringLiteral("ekid")).toString() },
        { QStringLiteral("content"), row.value(QStringLiteral("content")).toString() },
        { QStringLiteral("msgtype"), row.value(QStringLiteral("msgtype")).toInt() },
        { QStringLiteral("uuid"), row.value(QStringLiteral("uuid")).toString() } };
}

// Tries the ISO form first, then the plain one with a space. "2024-03-05T14:07:09.120" gives
// "03-05 14:07"; text that fits neither gives an empty string, as a missing record does.
QString MsgRecordTableModel::getDateTimeById(int id)
{
    const QVariantMap row = firstRowByName(QStringLiteral("select datetime from msgrecord where id = ?"), { id });
    if (row.isEmpty())
        return QString();
    const QString text = row.value(QStringLiteral("datetime")).toString();
    QDateTime datetime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!datetime.isValid())
        datetime = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return datetime.toString(QStringLiteral("MM-dd hh:mm"));
}

// A missing record gives 0, which cannot be told from a stored 0.
int MsgRecordTableModel::getSignById(int id)
{
    return firstRowByName(QStringLiteral("select sign from msgrecord where loginekid = ? and orgid = ? and id = ?"),
        { ownEkid(), orgId(), id })
        .value(QStringLiteral("sign"))
        .toInt();
}

QString MsgRecordTableModel::getMsgIdById(int id)
{
    return firstRowByName(QStringLiteral("select msgid from msgrecord where id = ?"), { id })
        .value(QStringLiteral("msgid"))
        .toString();
}

// Takes the name from the highest id, thus the row inserted last rather than the one with the
// latest time. Null and empty names are passed over, a null category counts as 0, and no match
// gives an empty string.
QString MsgRecordTableModel::storedNameOf(const QString &ekid)
{
    return firstRowByName(QStringLiteral("select name from msgrecord where loginekid = ? and orgid = ? and ekid = ? and "
                                         "ifnull(category, 0) = 0 and ifnull(name, '') != '' order by id desc limit 1"),
        { ownEkid(), orgId(), ekid })
        .value(QStringLiteral("name"))
        .toString();
}

QString MsgRecordTableModel::getSenderNameById(int id)
{
    return firstRowByName(QStringLiteral("select name from msgrecord where loginekid = ? and orgid = ? and id = ?"),
        { ownEkid(), orgId(), id })
        .value(QStringLiteral("name"))
        .toString();
}

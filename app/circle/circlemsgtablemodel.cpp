/*
 * Reads and writes the stored messages of circle chats and keeps a window of one circle's visible
 * rows for the list models. The window methods take m_mutex and share one query, so loading,
 * growing and the test for more rows agree on what is visible. Most other methods are direct
 * statements on the table, many limited to the own account because the rows of several accounts
 * can lie side by side. Received messages go through a duplicate check and insert made under the
 * shared write mutex.
 */
#include "circlemsgtablemodel.h"

#include "cdatabase.h"
#include "circlemention.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "datamanager.h"
#include "ekloggermanager.h"
#include "recordorder.h"
#include "sqlconnections.h"
#include "utils.h"

#include <QDateTime>
#include <QMutexLocker>

namespace {

// A row counts as shown when nodisplay is 0 or was never set. In this class 1 marks a row cleared
// from the screen and 2 one that was deleted. The spaces at both ends matter, since the text is
// joined straight onto other SQL.
const QString Visible = QStringLiteral(" msgstate != -1 and (nodisplay = 0 or nodisplay is null) ");
// The visible rows of a circle's chat, given the circle, the organisation and the own account.
const QString CircleRows = QStringLiteral("select * from circlemsg where") + Visible
    + QStringLiteral("and circleid = ? and orgid = ? and loginekid = ?");
const QString NewestFirst = RecordOrder::newestFirst();

// A statement on the account's rows, of one circle when circleid is not empty.
QString ofAccount(const QString &statement, const QString &circleid, QVariantList *values)
{
    // The statement needs a where clause already, because the condition is added with "and". The
    // circle is appended to the values, so its placeholder has to come after those the caller has
    // filled.
    if (circleid.isEmpty())
        return statement;
    *values << circleid;
    return statement + QStringLiteral(" and circleid = ?");
}

// The widget interface shows the window oldest first.
bool oldestFirst()
{
    return Utils::getInstance()->widgetInterface();
}

// Kept in the order of the roles from IdRole to SignRole: roleNames and dataById both index it by
// role minus IdRole. A role added in the middle needs its column at the same place here.
const char *const ColumnNames[] = { "id", "loginekid", "msgid", "send", "read", "circleid", "ekid", "msg", "datetime",
    "msgstate", "msgtype", "orgid", "nodisplay", "atuserlist", "atread", "sign" };

} // namespace

CircleMsgTableModel::CircleMsgTableModel(QSqlDatabase db, QObject *parent)
    : RecordWindowTableModel(QStringLiteral("circlemsg"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("CircleMsgTableModel") }, EKSDK_NAMESPACE::Trace);
}

CircleMsgTableModel::~CircleMsgTableModel() = default;

QHash<int, QByteArray> CircleMsgTableModel::roleNames() const
{
    // Built on the first call and shared by all instances afterwards.
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> built;
        for (int role = IdRole; role <= SignRole; ++role)
            built.insert(role, QByteArray(ColumnNames[role - IdRole]));
        return built;
    }();
    return names;
}

// The window.

QVariant CircleMsgTableModel::fieldOf(const CircleRecordMsg &record, int role) const
{
    // Has to cover the same roles as setFieldOf; a role missing here reads as an invalid value.
    switch (role) {
    case IdRole:
        return record.Id();
    case LoginEkidRole:
        return record.LoginEkid();
    case MsgIdRole:
        return record.MsgId();
    case SendRole:
        return record.Send();
    case ReadRole:
        return record.Read();
    case CircleIdRole:
        return record.CircleId();
    case EkidRole:
        return record.Ekid();
    case MsgRole:
        return record.Msg();
    case DatetimeRole:
        return record.Datetime();
    case MsgStateRole:
        return record.MsgState();
    case MsgTypeRole:
        return record.MsgType();
    case OrgIdRole:
        return record.OrgId();
    case NoDisplayRole:
        return record.NoDisplay();
    case AtUserListRole:
        return record.AtUserList();
    case AtReadRole:
        return record.AtRead();
    case SignRole:
        return record.Sign();
    default:
        return QVariant();
    }
}

bool CircleMsgTableModel::setFieldOf(CircleRecordMsg &record, int role, const QVariant &value) const
{
    // Changes only the record passed in and writes nothing to the database. False tells the caller
    // that the role is unknown and the record untouched.
    switch (role) {
    case IdRole:
        record.setId(value.toInt());
        break;
    case LoginEkidRole:
        record.setLoginEkid(value.toString());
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
    case CircleIdRole:
        record.setCircleId(value.toString());
        break;
    case EkidRole:
        record.setEkid(value.toString());
        break;
    case MsgRole:
        record.setMsg(value.toString());
        break;
    case DatetimeRole:
        record.setDatetime(value.toString());
        break;
    case MsgStateRole:
        record.setMsgState(value.toInt());
        break;
    case MsgTypeRole:
        record.setMsgType(value.toInt());
        break;
    case OrgIdRole:
        record.setOrgId(value.toString());
        break;
    case NoDisplayRole:
        record.setNoDisplay(value.toBool());
        break;
    case AtUserListRole:
        record.setAtUserList(value.toString());
        break;
    case AtReadRole:
        record.setAtRead(value.toBool());
        break;
    case SignRole:
        record.setSign(value.toBool());
        break;
    default:
        return false;
    }
    return true;
}

void CircleMsgTableModel::getMsgRecords(QString circleid, QString orgid)
{
    QMutexLocker locker(&m_mutex);
    // The unread count sizes a first load so that unread messages fall inside the window. Once the
    // window holds more than one row, 0 is passed instead. The lock is taken before the size is
    // read, so the window cannot change between this test and the load.
    const int unread = m_window.size() > 1 ? 0 : getUnReadCount(circleid);
    loadWindow(CircleRows, { circleid, orgid, ownEkid() }, NewestFirst, unread, oldestFirst());
}

int CircleMsgTableModel::getMoreRecords(QString circleid, int count)
{
    QMutexLocker locker(&m_mutex);
    return growWindow(CircleRows, { circleid, orgId(), ownEkid() }, NewestFirst, count, oldestFirst());
}

bool CircleMsgTableModel::hasMoreRecords(QString circleid)
{
    QMutexLocker locker(&m_mutex);
    return hasRowsBeyondWindow(CircleRows, { circleid, orgId(), ownEkid() });
}

QVariantList CircleMsgTableModel::imageList(const QString &circleid, const QString &msgID, bool before)
{
    // The link between the tables is filemsg.msgid to circlemsg.id, the local row number and not
    // the message's guid, so msgID must be that number as text. Only the comparison and the sort
    // direction are put into the SQL, both from fixed texts; the rest is bound. With before set,
    // smaller ids come in ascending order, otherwise larger ids in descending order.
    const QString sql = QStringLiteral(
        "select filemsg.msgid from circlemsg, filemsg where circlemsg.id = filemsg.msgid and filemsg.category = 1 "
        "and circlemsg.loginekid = filemsg.loginekid and circlemsg.orgid = filemsg.orgid "
        "and circlemsg.loginekid = ? and circleid = ? and msgtype = 2 and circlemsg.orgid = ? "
        "and circlemsg.id %1 ? and (filemsg.filestate = 1 or filemsg.filestate = 0) "
        "and (nodisplay = 0 or nodisplay is null) order by circlemsg.id %2")
                            .arg(before ? QStringLiteral("<") : QStringLiteral(">"),
                                before ? QStringLiteral("asc") : QStringLiteral("desc"));
    QVariantList ids;
    for (const QVariant &row : rowsByName(sql, { ownEkid(), circleid, orgId(), msgID.toInt() })) {
        const QString id = row.toMap().value(QStringLiteral("msgid")).toString();
        // A message joined to several file rows would appear once for each of them; its id is kept
        // at its first place only.
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QVariantList CircleMsgTableModel::getPreImageFileList(QString circleid, QString msgID)
{
    return imageList(circleid, msgID, true);
}

QVariantList CircleMsgTableModel::getNextImageFileList(QString circleid, QString msgID)
{
    return imageList(circleid, msgID, false);
}

QString CircleMsgTableModel::getDateTimeByMsgid(int id)
{
    const QVariant stored = firstValue(QStringLiteral("select datetime from circlemsg where id = ?"), { id });
    // Tells a missing row, which gives an empty text, from a stored time. The result has no year.
    return stored.isValid() ? stored.toDateTime().toString(QStringLiteral("MM-dd hh:mm")) : QString();
}

QString CircleMsgTableModel::getSenderNameById(int id)
{
    const QVariant ekid = firstValue(QStringLiteral("select ekid from circlemsg where id = ?"), { id });
    if (!ekid.isValid())
        return QString();
    // The name is looked up in the current organisation, not in the one stored with the message.
    return Core::getInstance()->getNameByEkid(ekid.toString(), DataManager::getInstance()->orgId());
}

// Statements.

int CircleMsgTableModel::getMsgId()
{
    return firstValue(
        QStringLiteral("select max(msgid) from circlemsg where loginekid = ? and send = 1"), { ownEkid() })
        .toInt();
}

bool CircleMsgTableModel::containsMsgId(QUuid guid, QString circleid, int send)
{
    QString sql = QStringLiteral("select id from circlemsg where loginekid = ? and msgid = ? and circleid = ?");
    QVariantList values { ownEkid(), guid.toString(), circleid };
    // Any value of send other than 0 or 1 leaves the direction open, so the guid is then searched
    // among sent and received messages alike.
    if (send == 0 || send == 1) {
        sql += QStringLiteral(" and send = ?");
        values << send;
    }
    return firstValue(sql, values).isValid();
}

int CircleMsgTableModel::insertUnlessStored(QMap<int, QVariant> row, QUuid guid, QString circleid, int send)
{
    // Held across both the check and the insert. Otherwise two threads receiving the same message
    // could both find it absent and both store it. The result 0 means that it was there already.
    QMutexLocker writer(&SqlConnections::writeMutex());
    if (containsMsgId(guid, circleid, send))
        return 0;
    return insertWithNewId(row);
}

int CircleMsgTableModel::addRecvedCircleRoamMsg(const QVariantMap &entry, const QString &ownEkid, const QString &orgId)
{
    const QString circleid = entry.value(QStringLiteral("roomid")).toString();
    const QString sender = entry.value(QStringLiteral("fromekid")).toString();
    // Going through QUuid gives the text one spelling, the same that containsMsgId compares with,
    // however the service wrote it.
    const QUuid guid(entry.value(QStringLiteral("guid")).toString());
    const int type = entry.value(QStringLiteral("msgtype")).toInt();
    // Without the first test, an empty account would count a message with no sender as its own.
    const bool own = !ownEkid.isEmpty() && sender == ownEkid;
    QString text = entry.value(QStringLiteral("msgtxt")).toString();
    // Only the part before the first colon is kept, so "Ann:123" is stored as "[Ann的名片]". A text
    // without a colon is used whole.
    if (type == 6)
        text = QStringLiteral("[%1的名片]").arg(text.section(QLatin1Char(':'), 0, 0));
    // An own message is stored as sent and read whatever the entry says, so it does not raise the
    // unread count. Type 3 gets msgstate -1, which the window's query leaves out: the row is
    // stored but not shown.
    QMap<int, QVariant> row { { LoginEkidRole, ownEkid }, { MsgIdRole, guid.toString() }, { SendRole, own ? 1 : 0 },
        { ReadRole, own ? 1 : entry.value(QStringLiteral("read")).toInt() }, { CircleIdRole, circleid }, { EkidRole, sender },
        { MsgRole, text }, { DatetimeRole, entry.value(QStringLiteral("sendtime")).toDateTime() },
        { MsgStateRole, type == 3 ? -1 : 1 }, { MsgTypeRole, type }, { OrgIdRole, orgId }, { NoDisplayRole, 0 } };
    const QVariantList extra = entry.value(QStringLiteral("ex")).toList();
    // Other types, and texts without extra data, leave both mention columns unset.
    if (type == 0 && !extra.isEmpty()) {
        const QString mentioned = extra.first().toMap().value(QStringLiteral("1")).toString();
        row.insert(AtUserListRole, mentioned);
        // Unread (0) only when someone else's message names the account. For account "34", the
        // list "12:34" from "12" gives 0; the same list in a message sent by "34" gives 1.
        row.insert(AtReadRole, !own && CircleMention::mentions(mentioned, ownEkid) ? 0 : 1);
    }
    // With -1 the duplicate check ignores the direction, so a roaming copy of a message sent from
    // here is not stored a second time.
    return insertUnlessStored(row, guid, circleid, -1);
}

int CircleMsgTableModel::getUnReadCount(QString circleid)
{
    QVariantList values { ownEkid() };
    // An empty circleid counts over all circles of the account, as ofAccount then adds no
    // condition.
    const QString sql = ofAccount(
        QStringLiteral("select count(*) from circlemsg where loginekid = ? and read = 0"), circleid, &values);
    return firstValue(sql, values).toInt();
}

void CircleMsgTableModel::readCircleMsg(QString circleid)
{
    QVariantList values { ownEkid() };
    // As with the count, an empty circleid reaches every circle: all messages of the account
    // become read.
    const QString sql
        = ofAccount(QStringLiteral("update circlemsg set read = 1 where loginekid = ?"), circleid, &values);
    writeStatement(sql, values);
}

void CircleMsgTableModel::delCircleMsg(QString circleid)
{
    QVariantList values { ownEkid() };
    // Marks the rows and keeps them, so their guids still stop the same messages from being stored
    // again. An empty circleid hides the messages of all circles.
    const QString sql
        = ofAccount(QStringLiteral("update circlemsg set nodisplay = 2 where loginekid = ?"), circleid, &values);
    writeStatement(sql, values);
}

void CircleMsgTableModel::delCircleMsgById(int id, bool remove)
{
    // Removing the row also removes its guid, after which the duplicate check no longer recognises
    // the message; marking it keeps that protection. The account condition keeps the statement off
    // the rows of other accounts.
    writeStatement(remove ? QStringLiteral("delete from circlemsg where loginekid = ? and id = ?")
                          : QStringLiteral("update circlemsg set nodisplay = 2 where loginekid = ? and id = ?"),
        { ownEkid(), id });
}

// The null test is needed beside "!= 2", because in SQL a comparison with null is not true and
// rows with nodisplay never set would be left on the screen.
void CircleMsgTableModel::cleanCircleMsg(QString circleid)
{
    // A deleted message stays deleted: clearing the screen must not bring it back in the history.
    writeStatement(QStringLiteral("update circlemsg set nodisplay = 1 where loginekid = ? and circleid = ? and orgid = ? "
                                  "and (nodisplay is null or nodisplay != 2)"),
        { ownEkid(), circleid, orgId() });
    // The loaded rows are dropped as well, since the update alone changes only the database.
    emptyWindow();
}

void CircleMsgTableModel::updateStateById(int id, int state, bool nodisplay)
{
    // Writes both columns, so passing false for nodisplay shows a row again even if it had been
    // cleared or deleted. updateCircleMsgStateById changes the state and leaves visibility alone.
    writeStatement(QStringLiteral("update circlemsg set msgstate = ?, nodisplay = ? where id = ?"),
        { state, nodisplay ? 1 : 0, id });
}

void CircleMsgTableModel::updateCircleMsgStateById(int id, int state)
{
    writeStatement(QStringLiteral("update circlemsg set msgstate = ? where id = ?"), { state, id });
}

void CircleMsgTableModel::deleteCircleMsg(QString circleid)
{
    // Unlike delCircleMsg this removes the rows for good, in every organisation, and an empty
    // circleid does not stand for all circles.
    writeStatement(
        QStringLiteral("delete from circlemsg where loginekid = ? and circleid = ?"), { ownEkid(), circleid });
}

QVariantMap CircleMsgTableModel::getMsgInfoById(int id)
{
    const QVariantMap row = firstRowByName(QStringLiteral("select * from circlemsg where id = ?"), { id });
    // An unknown id gives an empty map, so callers can test for that instead of receiving a map of
    // default values.
    if (row.isEmpty())
        return row;
    // The column msg is handed out under the key "content"; the other keys keep their column
    // names.
    return { { QStringLiteral("id"), row.value(QStringLiteral("id")).toInt() },
        { QStringLiteral("msgid"), row.value(QStringLiteral("msgid")).toString() },
        { QStringLiteral("ekid"), row.value(QStringLiteral("ekid")).toString() },
        { QStringLiteral("circleid"), row.value(QStringLiteral("circleid")).toString() },
        { QStringLiteral("content"), row.value(QStringLiteral("msg")).toString() },
        { QStringLiteral("msgtype"), row.value(QStringLiteral("msgtype")).toInt() },
        { QStringLiteral("atuserlist"), row.value(QStringLiteral("atuserlist")).toString() },
        { QStringLiteral("atread"), row.value(QStringLiteral("atread")).toBool() },
        { QStringLiteral("sign"), row.value(QStringLiteral("sign")).toInt() } };
}

void CircleMsgTableModel::changeSendingToFailed(QString circleid)
{
    // Only rows in state 0 change, so messages already settled keep their state and a second call
    // finds nothing more to do.
    writeStatement(QStringLiteral("update circlemsg set msgstate = 3 where loginekid = ? and orgid = ? and "
                                  "circleid = ? and msgstate = 0"),
        { ownEkid(), orgId(), circleid });
}

QString CircleMsgTableModel::getMsgIdById(int id)
{
    return firstValue(QStringLiteral("select msgid from circlemsg where id = ?"), { id }).toString();
}

QVariant CircleMsgTableModel::dataById(int id, CircleMsgTableRoles role)
{
    // The bounds keep the index below inside ColumnNames. IdRole is refused too, since the caller
    // already has the id.
    if (role <= IdRole || role > SignRole)
        return QVariant();
    // The column name comes from the fixed list, never from outside.
    return firstValue(
        QStringLiteral("select %1 from circlemsg where id = ?").arg(QLatin1String(ColumnNames[role - IdRole])), { id });
}

/*
 * Keeps the customer register's visit records in table orgcrmmsg and answers the customer, day and
 * upload lists from it. A service reply enters through updateOrgCrmMsg, which opens one
 * transaction and hands each record to mergeRecord; that writes the row and passes the nested
 * reminders, attachments and comments to the models of their tables. The column createtype steers
 * both directions: a row above 0 is offered for upload and is neither overwritten nor deleted by a
 * merge until setCreateType lowers it. Reads are limited to the current organisation and the
 * logged-in account, while a merged row takes its organisation from the reply.
 */
#include "orgcrmmsgrecordtablemodel.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekloggermanager.h"
#include "emptablemodel.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "orgcrmmsgreviewtablemodel.h"
#include "orgcrmmsgwarntablemodel.h"
#include "sqltransaction.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// Fixed width, zero padded and biggest unit first, so comparing two such texts in SQL also
// compares the times: "2024-03-09 08:00:00" sorts before "2024-03-10 07:00:00". The day queries
// depend on this.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString key(const char *name)
{
    return QLatin1String(name);
}

// The author's name in the current organisation's chart, empty when not in it.
QString authorName(const QString &ekid)
{
    auto *emp = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    return emp ? emp->getEmpByEkid(DataManager::getInstance()->orgId().toInt(), ekid).name : QString();
}

// Null when no model is registered for the table or it has another class, so callers test the
// result and skip that part of the merge.
template <typename Model> Model *neighbour(const char *table)
{
    return qobject_cast<Model *>(CDatabase::getInstance()->getModel(QLatin1String(table)));
}

} // namespace

OrgCrmMsgRecordTableModel::OrgCrmMsgRecordTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("orgcrmmsg"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("OrgCrmMsgRecordTableModel") }, EKSDK_NAMESPACE::Trace);
}

OrgCrmMsgRecordTableModel::~OrgCrmMsgRecordTableModel() = default;

// Role values start at 257, just above Qt::UserRole (256), which keeps them clear of Qt's built-in
// roles. The hash is built once, on the first call.
QHash<int, QByteArray> OrgCrmMsgRecordTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { EkidRole, "ekid" }, { CrmUserIdRole, "crmuserid" }, { PackIdRole, "packid" },
        { MsgContentRole, "msgcontent" }, { CreateDateRole, "createdate" }, { EditDateRole, "editdate" },
        { RunTimeRole, "runtime" }, { AddressRole, "address" }, { LongitudeRole, "longitude" },
        { LatitudeRole, "latitude" }, { AslRole, "asl" }, { IsWarnRole, "iswarn" }, { WarnCountRole, "warncount" },
        { EnclosureCountRole, "enclosurecount" }, { ReviewCountRole, "reviewcount" },
        { CreateTypeRole, "createtype" } };
    return names;
}

QString OrgCrmMsgRecordTableModel::jsonText(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(key(name));
    return value.isString() ? value.toString() : QString();
}

// Text that is no number, and a missing member, give 0, which the merges treat as an ordinary
// insert or update; "2" is the value they test for a removal.
int OrgCrmMsgRecordTableModel::jsonEditType(const QJsonObject &object)
{
    return jsonText(object, "edittype").toInt();
}

// The last branch also takes a value that is no map at all; toMap then yields an empty map, so the
// caller sees an object without members.
QJsonObject OrgCrmMsgRecordTableModel::jsonObjectOf(const QVariant &value)
{
    if (value.userType() == QMetaType::QJsonObject)
        return value.toJsonObject();
    if (value.userType() == QMetaType::QJsonDocument)
        return value.toJsonDocument().object();
    return QJsonObject::fromVariantMap(value.toMap());
}

// The merges of reminders and comments use this too: mergeRecord passes them a QJsonArray, while
// other callers may pass a plain variant list. Anything that is no list ends as an empty array.
QJsonArray OrgCrmMsgRecordTableModel::jsonArrayOf(const QVariant &value)
{
    if (value.userType() == QMetaType::QJsonArray)
        return value.toJsonArray();
    if (value.userType() == QMetaType::QJsonValue)
        return value.toJsonValue().toArray();
    if (value.userType() == QMetaType::QJsonDocument)
        return value.toJsonDocument().array();
    return QJsonArray::fromVariantList(value.toList());
}

// The merges of the reminder and comment models open a SqlTransaction of their own while this one
// is still open. The refresh is asked for after the commit, so it is not requested for rows that
// are still uncommitted. A reply without a "data" array changes no row.
void OrgCrmMsgRecordTableModel::updateOrgCrmMsg(QVariant reply)
{
    const QJsonArray records = jsonObjectOf(reply).value(key("data")).toArray();
    SqlTransaction transaction(databaseFile());
    for (const QJsonValue &value : records)
        mergeRecord(value.toObject());
    transaction.commit();
    refreshLater();
}

// The row starts with only the columns that identify the record, which is enough for deleteOneRow;
// the content columns are added later, when the record is really stored. The ids arrive as JSON
// numbers and are written with format 'f' and no decimals, because the default format would turn
// 12345678 into "1.23457e+07".
void OrgCrmMsgRecordTableModel::mergeRecord(const QJsonObject &entry)
{
    const QString crmuserid = jsonText(entry, "crmuserid");
    const QString packid = jsonText(entry, "packid");
    QMap<int, QVariant> row { { OrgIdRole, QString::number(entry.value(key("orgid")).toDouble(), 'f', 0) },
        { LoginEkidRole, ownEkid() }, { EkidRole, QString::number(entry.value(key("ekid")).toDouble(), 'f', 0) },
        { CrmUserIdRole, crmuserid }, { PackIdRole, packid } };
    // An unsent local change wins over the service's copy until it has been sent.
    const QVariant pending = firstValue(
        QStringLiteral("select createtype from orgcrmmsg where orgid = ? and loginekid = ? and crmuserid = ? and "
                       "packid = ? and createtype > 0"),
        { row.value(OrgIdRole), ownEkid(), crmuserid, packid });
    // A row that was found is what counts here, not the value of createtype, as the query already
    // demands a value above 0. A removal by the service is held back as well while a local change
    // is waiting.
    const bool keepLocal = pending.isValid();
    if (!keepLocal && jsonEditType(entry) == 2) {
        deleteOneRow(row);
        return;
    }
    if (!keepLocal) {
        row.insert(MsgContentRole, jsonText(entry, "msg"));
        row.insert(CreateDateRole, jsonText(entry, "createdate"));
        row.insert(EditDateRole, jsonText(entry, "editdate"));
        row.insert(RunTimeRole, jsonText(entry, "runtime"));
        row.insert(AddressRole, jsonText(entry, "address"));
        row.insert(LongitudeRole, jsonText(entry, "longitude"));
        row.insert(LatitudeRole, jsonText(entry, "latitude"));
        row.insert(AslRole, jsonText(entry, "asl"));
        row.insert(IsWarnRole, jsonText(entry, "iswarn"));
        row.insert(WarnCountRole, entry.value(key("warncount")).toDouble());
        row.insert(EnclosureCountRole, entry.value(key("enclosurecount")).toDouble());
        row.insert(ReviewCountRole, entry.value(key("reviewcount")).toDouble());
        // Marks the row as matching the service, which keeps it out of uploadOrgCrmMsgFormLocal
        // and lets the next merge overwrite it.
        row.insert(CreateTypeRole, 0);
        replaceOneRow(row);
        // Reminders and attachments are part of what the user edits with the record, so they are
        // merged only together with the row. Both get the customer and record ids of this entry.
        if (auto *warns = neighbour<OrgCrmMsgWarnTableModel>("orgcrmmsgwarn"))
            warns->updateOrgCrmMsgWarnInfo(crmuserid, packid, entry.value(key("datawarn")).toArray());
        if (auto *enclosures = neighbour<OrgCrmMsgEnClosureTableModel>("orgcrmmsgenclosure"))
            enclosures->updateOrgCrmMsgEnClosureInfo(entry.value(key("dataenclosure")).toArray(), crmuserid, packid);
    }
    // Comments are merged even when the local row is kept, since they are stored apart from the
    // record's own content. Each carries its own packid and crmuserid, so no ids are passed along.
    if (auto *reviews = neighbour<OrgCrmMsgReViewTableModel>("orgcrmmsgreview"))
        reviews->updateOrgCrmReViewMsg(entry.value(key("datareview")).toArray());
}

// Picks the columns the views get and adds the author's name, which is looked up in the staff
// table for each row and not stored with the record.
QVariantMap OrgCrmMsgRecordTableModel::recordMap(const QVariantMap &row)
{
    const QString ekid = row.value(key("ekid")).toString();
    return { { key("ekid"), ekid }, { key("crmuserid"), row.value(key("crmuserid")) },
        { key("packid"), row.value(key("packid")) }, { key("msgcontent"), row.value(key("msgcontent")) },
        { key("createdate"), row.value(key("createdate")) }, { key("runtime"), row.value(key("runtime")) },
        { key("warncount"), row.value(key("warncount")) }, { key("enclosurecount"), row.value(key("enclosurecount")) },
        { key("ekidname"), authorName(ekid) }, { key("address"), row.value(key("address")) } };
}

// The condition is appended to the SQL as it stands, so it must be fixed text with a "?" for each
// value; it may end in "order by" or "limit". Its values are bound after the organisation and
// account, in the order of their question marks.
QVariantList OrgCrmMsgRecordTableModel::recordMaps(const QString &condition, const QVariantList &values)
{
    const QVariantList rows
        = rowsByName(QStringLiteral("select * from orgcrmmsg where orgid = ? and loginekid = ? and ") + condition,
            QVariantList { DataManager::getInstance()->orgId(), ownEkid() } + values);
    QVariantList records;
    for (const QVariant &row : rows)
        records.append(recordMap(row.toMap()));
    return records;
}

QVariantMap OrgCrmMsgRecordTableModel::getMsgInfoByPackId(QString packid)
{
    const QVariantList found = recordMaps(QStringLiteral("packid = ? limit 1"), { packid });
    return found.isEmpty() ? QVariantMap() : found.first().toMap();
}

bool OrgCrmMsgRecordTableModel::deleteOneRowByPackId(QString packid)
{
    return writeStatement(QStringLiteral("delete from orgcrmmsg where orgid = ? and loginekid = ? and packid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid });
}

// Removes all of the customer's records, not just one. Rows in the reminder, comment and
// attachment tables stay; their models have delete methods of their own.
bool OrgCrmMsgRecordTableModel::deleteOneRowByUserId(QString crmuserid)
{
    return writeStatement(QStringLiteral("delete from orgcrmmsg where orgid = ? and loginekid = ? and crmuserid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), crmuserid });
}

bool OrgCrmMsgRecordTableModel::renameCustomer(const QString &from, const QString &to)
{
    static const char *const tables[] = { "orgcrmmsg", "orgcrmmsgwarn", "orgcrmmsgreview", "orgcrmmsgenclosure" };
    SqlTransaction transaction(databaseFile());
    // A table name cannot be bound as a value, so it is put into the text, and only from the fixed
    // list above. "or replace" removes a row that would clash with the renamed one under a unique
    // key, where a plain update would fail.
    for (const char *table : tables) {
        if (!writeStatement(QStringLiteral("update or replace %1 set crmuserid = ? where orgid = ? and loginekid = ? "
                                           "and crmuserid = ?")
                                .arg(QLatin1String(table)),
                { to, DataManager::getInstance()->orgId(), ownEkid(), from }))
            return false;
    }
    // A failed update returns before this point, so the tables already renamed in the loop are not
    // committed on their own.
    const bool committed = transaction.commit();
    refreshLater();
    return committed;
}

QVariantList OrgCrmMsgRecordTableModel::getMsgInfoByCrmUserId(QString crmuserid)
{
    // The first sort term is 0 for a row with a visit time and 1 for one without, which puts the
    // rows without a time last; within the first group the latest time leads.
    const QVariantList rows
        = rowsByName(QStringLiteral("select * from orgcrmmsg where orgid = ? and loginekid = ? and crmuserid = ? "
                                    "order by (runtime is null or runtime = ''), runtime desc"),
            { DataManager::getInstance()->orgId(), ownEkid(), crmuserid });
    QVariantList records;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        const QString ekid = row.value(key("ekid")).toString();
        records.append(QVariantMap { { key("ekid"), ekid }, { key("crmuserid"), row.value(key("crmuserid")) },
            { key("packid"), row.value(key("packid")) }, { key("msgcontent"), row.value(key("msgcontent")) },
            { key("runtime"), row.value(key("runtime")) }, { key("warncount"), row.value(key("warncount")) },
            { key("enclosurecount"), row.value(key("enclosurecount")) }, { key("ekidname"), authorName(ekid) },
            { key("iswarn"), row.value(key("iswarn")).toInt() } });
    }
    return records;
}

// Turns stored columns into the service's names and types: msgcontent becomes "msg", and the
// coordinates, kept as text, become numbers, so "121.5" is sent as 121.5 and an empty one as 0.
// createtype goes along for the caller.
QVariantList OrgCrmMsgRecordTableModel::uploadOrgCrmMsgFormLocal()
{
    const QVariantList rows
        = rowsByName(QStringLiteral("select * from orgcrmmsg where orgid = ? and loginekid = ? and createtype > 0"),
            { DataManager::getInstance()->orgId(), ownEkid() });
    QVariantList uploads;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        uploads.append(QVariantMap { { key("crmuserid"), row.value(key("crmuserid")).toString() },
            { key("packid"), row.value(key("packid")).toString() },
            { key("msg"), row.value(key("msgcontent")).toString() }, { key("runtime"), row.value(key("runtime")) },
            { key("iswarn"), row.value(key("iswarn")).toInt() },
            { key("address"), row.value(key("address")).toString() },
            { key("longitude"), row.value(key("longitude")).toDouble() },
            { key("latitude"), row.value(key("latitude")).toDouble() },
            { key("asl"), row.value(key("asl")).toDouble() },
            { key("createtype"), row.value(key("createtype")).toInt() } });
    }
    return uploads;
}

// Empty both for a record without a visit time and for one that is not stored.
QString OrgCrmMsgRecordTableModel::getOrgCrmMsgExecuteTime(QString packid)
{
    return firstValue(
        QStringLiteral("select runtime from orgcrmmsg where orgid = ? and loginekid = ? and packid = ? limit 1"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid })
        .toString();
}

// The end is the first moment of the next day and is meant to be excluded: "20240229" gives
// "2024-02-29 00:00:00" and "2024-03-01 00:00:00". For text such as "20230229" the outputs stay
// untouched, so the result must be tested first.
bool OrgCrmMsgRecordTableModel::dayBounds(const QString &day, QString *start, QString *end)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyyMMdd"));
    if (!date.isValid())
        return false;
    *start = QDateTime(date, QTime(0, 0)).toString(TimeFormat);
    *end = QDateTime(date.addDays(1), QTime(0, 0)).toString(TimeFormat);
    return true;
}

QVariantList OrgCrmMsgRecordTableModel::getOrgCrmMsgByDate(QString day)
{
    QString start;
    QString end;
    if (!dayBounds(day, &start, &end))
        return {};
    // "loginekid = ekid" leaves out records written by colleagues. The id breaks ties, so records
    // created in the same second keep a steady order.
    return recordMaps(QStringLiteral("createdate >= ? and createdate < ? and loginekid = ekid order by createdate, id"),
        { start, end });
}

QVariantList OrgCrmMsgRecordTableModel::getUnhandledOrgCrmMsgByDate(QString day)
{
    QString start;
    QString end;
    if (!dayBounds(day, &start, &end))
        return {};
    const QString now = QDateTime::currentDateTime().toString(TimeFormat);
    // Two lower bounds apply and the later one decides. At 15:30 today's list starts at 15:30,
    // tomorrow's starts at midnight, and a past day gives nothing. Records without a visit time
    // drop out of the comparison.
    return recordMaps(
        QStringLiteral("runtime >= ? and runtime >= ? and runtime < ? and loginekid = ekid order by runtime, id"),
        { now, start, end });
}

int OrgCrmMsgRecordTableModel::getCreateType(const QString &packid)
{
    const QVariant value = firstValue(
        QStringLiteral("select createtype from orgcrmmsg where orgid = ? and loginekid = ? and packid = ? limit 1"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid });
    // Without the test a missing record would read as 0, the value of a record that matches the
    // service.
    return value.isValid() ? value.toInt() : -1;
}

// A value above 0 puts the record on the upload list and shields it from merges; 0 ends both.
bool OrgCrmMsgRecordTableModel::setCreateType(const QString &packid, int createtype)
{
    return writeStatement(
        QStringLiteral("update orgcrmmsg set createtype = ? where orgid = ? and loginekid = ? and packid = ?"),
        { createtype, DataManager::getInstance()->orgId(), ownEkid(), packid });
}

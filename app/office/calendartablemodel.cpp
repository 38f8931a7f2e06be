/*
 * Merges calendar replies into the table and answers lookups on it for the current account. A
 * reply is turned into a JSON object, then each entry is inserted, replaced, deleted or skipped
 * inside one transaction. The reply's getdate is written to every row inserted, and getLastDate()
 * later returns the highest one, from which CalendarController makes its next request. An entry is
 * identified by account, organisation and msgid together.
 */
#include "calendartablemodel.h"

#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "sqltransaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

QString text(const QJsonObject &entry, const char *key)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    // A number or a missing value gives an empty text instead of being converted.
    return value.isString() ? value.toString() : QString();
}

int number(const QJsonObject &entry, const char *key)
{
    return EkJsonNumber::toInt(entry.value(QLatin1String(key)));
}

// The "id" values of an array of objects joined by ";"; a value of another type gives fallback.
QString joinedIds(const QJsonObject &entry, const char *key, bool numeric)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    QStringList ids;
    // A value that is no array gives an empty text. An element without a text id still keeps its
    // place: ids "7", none and "9" give "7;;9" when numeric is false.
    for (const QJsonValue &item : value.toArray()) {
        const QJsonValue id = item.toObject().value(QStringLiteral("id"));
        if (numeric)
            ids << EkJsonNumber::idText(id);
        else
            ids << (id.isString() ? id.toString() : QString());
    }
    return ids.join(QLatin1Char(';'));
}

QJsonObject replyObject(const QVariant &variant)
{
    // The reply may come as a JSON object, a document, raw text or a map. Text that cannot be
    // parsed ends as an empty object, and updateCalendar() then finds no entries to merge.
    if (variant.userType() == QMetaType::QJsonObject)
        return variant.toJsonObject();
    if (variant.userType() == QMetaType::QJsonDocument)
        return variant.toJsonDocument().object();
    if (variant.userType() == QMetaType::QByteArray || variant.userType() == QMetaType::QString)
        return QJsonDocument::fromJson(variant.toByteArray()).object();
    return QJsonObject::fromVariantMap(variant.toMap());
}

} // namespace

CalendarTableModel::CalendarTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("calendar"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("CalendarTableModel") }, EKSDK_NAMESPACE::Trace);
}

CalendarTableModel::~CalendarTableModel() = default;

QHash<int, QByteArray> CalendarTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { MsgIdRole, "msgid" }, { CreateEkidRole, "createekid" },
        { CreateDateRole, "createdate" }, { LastDateRole, "lastdate" }, { StartDateRole, "startdate" },
        { EndDateRole, "enddate" }, { ContentRole, "content" }, { ShareTypeRole, "sharetype" },
        { ShareListRole, "sharelist" }, { ExtraRole, "extra" }, { EditStatusRole, "editstatus" },
        { ImportantRole, "important" }, { WarnRole, "warn" } };
    return names;
}

QMap<int, QVariant> CalendarTableModel::entryRow(const QJsonObject &entry)
{
    // The service's "status" becomes editstatus; its "edittype" only steers the merge and is not
    // stored. Share ids are taken as texts, reminder ids as numbers.
    return { { CreateEkidRole, EkJsonNumber::idText(entry.value(QStringLiteral("createekid"))) },
        { CreateDateRole, text(entry, "createdate") }, { StartDateRole, text(entry, "startdate") },
        { EndDateRole, text(entry, "enddate") }, { ContentRole, text(entry, "content") },
        { ShareTypeRole, number(entry, "sharetype") }, { ShareListRole, joinedIds(entry, "sharelist", false) },
        { ExtraRole, QString(QLatin1String("")) }, { EditStatusRole, number(entry, "status") },
        { ImportantRole, number(entry, "important") }, { WarnRole, joinedIds(entry, "warn", true) } };
}

void CalendarTableModel::updateCalendar(QString orgid, QVariant variant)
{
    const QJsonObject reply = replyObject(variant);
    const QString getdate = reply.value(QStringLiteral("getdate")).toString();
    // Opened before the first lookup, so testing, deleting and inserting belong together and take
    // effect with the one commit at the end.
    SqlTransaction transaction(databaseFile());
    for (const QJsonValue &value : reply.value(QStringLiteral("data")).toArray()) {
        const QJsonObject entry = value.toObject();
        // The service calls the entry's id "schedule"; the table keeps it as msgid.
        const QMap<int, QVariant> key { { LoginEkidRole, ownEkid() }, { OrgIdRole, orgid },
            { MsgIdRole, text(entry, "schedule") } };
        const bool stored = !selectOneRow({ IdRole }, key).isEmpty();
        const int editType = number(entry, "edittype");
        // An entry already stored is left alone unless it is an edit (1) or a deletion (2), so
        // receiving a creation twice does not duplicate it.
        if (stored && editType != 1 && editType != 2)
            continue;
        // An edit is a delete followed by a fresh insert, so no column of the old row survives. An
        // edit of an entry not stored yet is simply inserted.
        if (stored)
            deleteOneRow(key);
        // For a deletion the work is done by now; one of an unknown entry changes nothing.
        if (editType == 2)
            continue;
        QMap<int, QVariant> row = entryRow(entry);
        row.insert(key);
        row.insert(LastDateRole, getdate);
        insertOneRow(row);
    }
    transaction.commit();
}

QString CalendarTableModel::getLastDate(QString orgid)
{
    // Sorted descending, the first value is the newest; empty when the organisation has no rows
    // yet, which asks for no particular starting point.
    return firstValue(
        QStringLiteral("select lastdate from calendar where loginekid = ? and orgid = ? order by lastdate DESC"),
        { ownEkid(), orgid })
        .toString();
}

QVariantMap CalendarTableModel::getCalendarbyMsgid(QString orgid, QString msgid)
{
    // The map is keyed by column name, the same names an edit uses, so updateStatus() can send it
    // back. It is empty when no row matches.
    return firstRowByName(QStringLiteral("select * from calendar where loginekid = ? and orgid = ? and msgid = ? "),
        { ownEkid(), orgid, msgid });
}

QString CalendarTableModel::getLastCalShareList()
{
    // Only entries the user created count. The result is the stored text with ids joined by ";",
    // which getUserList() splits.
    return firstValue(QStringLiteral("select sharelist from calendar where loginekid = ? and orgid = ? and createekid "
                                     "= loginekid order by lastdate DESC"),
        { ownEkid(), DataManager::getInstance()->orgId() })
        .toString();
}

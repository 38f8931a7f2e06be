/*
 * Stores the handling entries of plans and schedules and turns them into work-board items. An
 * answer replaces the entries of one record inside one transaction, so old and new entries never
 * stand mixed after the commit. Both day queries reduce their text to a numeric time range and
 * share one select. Each row found is then joined by hand with its plan or schedule, whose caption
 * becomes the item's content. Rows belong to the logged-in account; writes take the organisation
 * from the answer, while reads use the current one.
 */
#include "workinfotablemodel.h"

#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "ekutils.h"
#include "sqltransaction.h"
#include "workboardfeed.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkJsonNumber;

WorkInfoTableModel::WorkInfoTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("workinformation"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("WorkInfoTableModel") }, EKSDK_NAMESPACE::Trace);
}

WorkInfoTableModel::~WorkInfoTableModel() = default;

QHash<int, QByteArray> WorkInfoTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { TypeRole, "type" }, { MsgIdRole, "msgid" }, { UserIdRole, "userid" },
        { ReferRole, "refer" }, { CompletionRateRole, "completionrate" }, { ReferDateRole, "referdate" },
        { IsDiaryRole, "isdiary" }, { ExtraRole, "extra" } };
    return names;
}

void WorkInfoTableModel::updateWorkInfo(QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    const int orgid = EkJsonNumber::toInt(answer.value(QStringLiteral("orgid")));
    const int type = EkJsonNumber::toInt(answer.value(QStringLiteral("type")));
    const QString msgid = answer.value(QStringLiteral("msgid")).toString();
    SqlTransaction transaction(databaseFile());
    // Deleting first lets the same answer arrive twice: three entries stay three rows instead of
    // becoming six. An answer whose list is empty or missing leaves the record without entries.
    delWorkInfo(orgid, type, msgid);
    for (const QVariant &item : answer.value(QStringLiteral("referlist")).toList()) {
        const QVariantMap entry = item.toMap();
        insertOneRow({ { LoginEkidRole, ownEkid() }, { OrgIdRole, QString::number(orgid) }, { TypeRole, type },
            { MsgIdRole, msgid }, { UserIdRole, entry.value(QStringLiteral("userid")).toString() },
            { ReferRole, entry.value(QStringLiteral("refer")).toString() },
            { CompletionRateRole, EkJsonNumber::toInt(entry.value(QStringLiteral("completionrate"))) },
            { ReferDateRole, entry.value(QStringLiteral("referdate")).toDouble() },
            { IsDiaryRole, EkJsonNumber::toInt(entry.value(QStringLiteral("isdiary"))) },
            { ExtraRole, QStringLiteral("") } });
    }
    transaction.commit();
}

// Opens no transaction of its own, so updateWorkInfo can make it one step of the replacement.
void WorkInfoTableModel::delWorkInfo(int orgid, int type, const QString &msgid)
{
    writeStatement(QStringLiteral("delete from workinformation where loginekid = ? and orgid = ? and type = ? and "
                                  "msgid = ?"),
        { ownEkid(), QString::number(orgid), type, msgid });
}

QVariantList WorkInfoTableModel::getDayWorkInfos(QString userid, QString date)
{
    // A text that is no valid day gives an invalid time here and so an empty list, before any
    // query runs.
    const QDateTime day(QDate::fromString(date, QStringLiteral("yyyyMMdd")), QTime(0, 0));
    if (!day.isValid())
        return {};
    // Adding a day moves the calendar date and keeps the local clock time, so the range ends at
    // the next midnight even when the clocks change in between.
    return itemsBetween(userid, EKSDK_NAMESPACE::EkUtils::datetimeToDouble(day),
        EKSDK_NAMESPACE::EkUtils::datetimeToDouble(day.addDays(1)));
}

QVariantList WorkInfoTableModel::getDayWorkInfosAfter(QString userid, QString date)
{
    const QDateTime moment = QDateTime::fromString(date, QStringLiteral("yyyyMMdd hh:mm:ss"));
    if (!moment.isValid())
        return {};
    return itemsBetween(userid, EKSDK_NAMESPACE::EkUtils::datetimeToDouble(moment),
        EKSDK_NAMESPACE::EkUtils::datetimeToDouble(moment.addDays(1)));
}

// The start is included and the end is not: an entry at exactly midnight belongs to the day that
// begins then, never to two days.
QVariantList WorkInfoTableModel::itemsBetween(const QString &userid, double start, double end)
{
    // The bounds go in as numbers, at their full precision.
    const QVariantList rows = rowsByName(
        QStringLiteral("select type, msgid, referdate, refer from workinformation where loginekid = ? and orgid = ? "
                       "and userid = ? and cast(referdate as real) >= ? and cast(referdate as real) < ? "),
        { ownEkid(), DataManager::getInstance()->orgId(), userid, start, end });
    QVariantList items;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        const QVariantMap found = item(row.value(QStringLiteral("type")).toInt(),
            row.value(QStringLiteral("msgid")).toString(), row.value(QStringLiteral("referdate")).toDouble(),
            row.value(QStringLiteral("refer")).toString());
        // An empty map marks an entry of another type, or one whose plan or schedule is not
        // stored.
        if (!found.isEmpty())
            items.append(found);
    }
    return items;
}

QVariantMap WorkInfoTableModel::item(int type, const QString &msgid, double referdate, const QString &refer)
{
    QString sql;
    int funcType = 0;
    QString picture;
    QString kind;
    if (type == PlanEntries) {
        sql = QStringLiteral("select caption from plan where loginekid = ? and orgid = ? and planid = ? ");
        funcType = 1;
        picture = QStringLiteral("../views/images/planalert.png");
        kind = QStringLiteral("plan");
    } else if (type == ScheduleEntries) {
        sql = QStringLiteral("select caption from schedule where loginekid = ? and orgid = ? and msgid = ? ");
        funcType = 2;
        picture = QStringLiteral("../views/images/schedulealert.png");
        kind = QStringLiteral("schedule");
    } else {
        return {};
    }
    // Plans are found by planid and schedules by msgid, but both statements take the same three
    // values in the same order, so one call serves both.
    const QVariant caption = firstValue(sql, { ownEkid(), DataManager::getInstance()->orgId(), msgid.toInt() });
    if (!caption.isValid())
        return {};
    const QString feature = WorkBoardFeed::featureName(funcType);
    // The item shows only the clock time of the entry; the closing 0 marks the id as a number, not
    // a text.
    QVariantMap found = WorkBoardFeed::item(feature + tr("-办理"), caption, msgid.toInt(),
        EKSDK_NAMESPACE::EkUtils::doubleToDateTime(referdate).toString(QStringLiteral("hh:mm")), picture, kind, 0);
    // Two keys beyond those of the other work-board items: the entry's own text, and the feature
    // name without the suffix the caption has.
    found.insert(QStringLiteral("refer"), refer);
    found.insert(QStringLiteral("worktype"), feature);
    return found;
}

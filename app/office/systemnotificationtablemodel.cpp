/*
 * Turns pushed notices into rows of systemnotification and answers the queries of the alert views.
 * A push goes through updateSystemNotification, which has noticeRow build each row, with
 * customerNotice taking over for customer notices, and inserts the results in one transaction. The
 * sentence to show is composed at that moment, so later reads need no name lookup. The reading,
 * marking and deleting statements share two building blocks: ownScope limits them to the current
 * account and organisation, and groupCondition narrows them to a group of categories.
 */
#include "systemnotificationtablemodel.h"

#include "cdatabase.h"
#include "core.h"
#include "datamanager.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "funclisttablemodel.h"
#include "sqltransaction.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// The year comes first and the fields are zero-padded, so sorting editdate as text sorts it by
// time, and its first ten characters are the day. The list queries rely on both.
const QString kStoredFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A text of the notice, null when it is absent or not a text.
QVariant textOf(const QJsonObject &notice, const char *name)
{
    const QJsonValue value = notice.value(key(name));
    return value.isString() ? QVariant(value.toString()) : QVariant(QVariant::String);
}

int numberOf(const QJsonObject &notice, const char *name)
{
    return EkJsonNumber::toInt(notice.value(key(name)));
}

QString numberText(const QJsonObject &notice, const char *name)
{
    return EkJsonNumber::idText(notice.value(key(name)));
}

// Gives an empty name when the funclist model is not there; the sentence is then built without the
// word.
QString functionName(int funcType)
{
    auto *functions = qobject_cast<FuncListTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("funclist")));
    return functions ? functions->getFunctionName(funcType) : QString();
}

} // namespace

SystemNotificationTableModel::SystemNotificationTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("systemnotification"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("SystemNotificationTableModel") }, EKSDK_NAMESPACE::Trace);
}

SystemNotificationTableModel::~SystemNotificationTableModel() = default;

QHash<int, QByteArray> SystemNotificationTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" }, { LoginEkidRole, "loginekid" },
        { ReadRole, "read" }, { CategoryRole, "category" }, { CreateEkidRole, "createekid" },
        { ObjectIdRole, "objectid" }, { ContentRole, "content" }, { EditTypeRole, "edittype" },
        { UserTypeRole, "usertype" }, { CreateDateRole, "createdate" }, { EditDateRole, "editdate" },
        { StartDateRole, "startdate" }, { EndDateRole, "enddate" }, { PackIdRole, "packid" }, { CaptionRole, "caption" },
        { CrmUserNameRole, "crmusername" } };
    return names;
}

void SystemNotificationTableModel::updateSystemNotification(QVariant variant)
{
    // A datajson that is missing or no object turns into an empty object, so the list of notices
    // is empty and nothing is inserted.
    const QJsonObject push = QJsonValue::fromVariant(variant.toMap().value(key("datajson"))).toObject();
    const int category = numberOf(push, "type");
    const QJsonArray notices = push.value(key("data")).toArray();
    // Opened before the loop and committed after it, so the rows of one push are written as a
    // unit.
    SqlTransaction transaction(databaseFile());
    EkLog_Trace(logModule(), QStringLiteral("updateSystemNotification"));
    for (const QJsonValue &notice : notices) {
        const QMap<int, QVariant> row = noticeRow(category, notice.toObject());
        // An empty row is noticeRow's sign that the notice is not to be stored.
        if (!row.isEmpty())
            insertOneRow(row);
    }
    EkLog_Trace(logModule(), QStringLiteral("updateSystemNotification over"));
    transaction.commit();
}

// Builds the row in three steps: the values common to all categories, then those of the category,
// then the sentence. Customer notices leave after the second step because customerNotice writes
// their sentence.
QMap<int, QVariant> SystemNotificationTableModel::noticeRow(int category, const QJsonObject &notice) const
{
    const int userType = numberOf(notice, "usertype");
    // For a customer notice of usertype 3 the acting person is the reviewer, so the name in the
    // sentence and createekid come from reviewekid.
    const QString creator
        = numberText(notice, category == CustomerNotice && userType == 3 ? "reviewekid" : "createekid");
    const QString name = Core::getInstance()->getNameByEkid(creator, QString());
    // Object id and content start as null texts, so both columns have a value even when no later
    // step sets them; inserting the same role again replaces the null.
    QMap<int, QVariant> row { { OrgIdRole, DataManager::getInstance()->orgId() }, { LoginEkidRole, ownEkid() },
        { ReadRole, 0 }, { CategoryRole, category }, { CreateEkidRole, creator }, { UserTypeRole, userType },
        { CreateDateRole, textOf(notice, "createdate") }, { EditDateRole, textOf(notice, "editdate") },
        { StartDateRole, textOf(notice, "startdate") }, { EndDateRole, textOf(notice, "enddate") },
        { ObjectIdRole, QVariant(QVariant::String) }, { ContentRole, QVariant(QVariant::String) } };
    QString word;
    int editType = numberOf(notice, "edittype");
    switch (category) {
    case ScheduleNotice:
        word = functionName(2);
        row.insert(ObjectIdRole, numberText(notice, "jobid"));
        row.insert(CaptionRole, textOf(notice, "sname"));
        break;
    case PlanNotice:
        word = functionName(1);
        row.insert(ObjectIdRole, numberText(notice, "projectid"));
        // Plan notices carry their edit type in etype, so the value read from edittype above is
        // replaced.
        editType = numberOf(notice, "etype");
        row.insert(CaptionRole, textOf(notice, "sname"));
        break;
    case CalendarNotice:
        word = tr("日程Todo");
        // Taken only when it is a text, unlike the ids of schedules and plans, which go through
        // numberText.
        row.insert(ObjectIdRole, textOf(notice, "schedule"));
        row.insert(CaptionRole, textOf(notice, "content"));
        break;
    case CustomerNotice: {
        // Set here because this case returns before the common insert below.
        row.insert(EditTypeRole, editType);
        bool stored = true;
        customerNotice(notice, creator, name, &row, &stored);
        return stored ? row : QMap<int, QVariant>();
    }
    default:
        // No sentence rule below matches -1, so a notice of another category is stored with null
        // content.
        editType = -1;
        break;
    }
    row.insert(EditTypeRole, editType);
    QString sentence;
    // The rules are tried in order and the first match wins. For example, usertype 0 with edittype
    // 0 in category 2 reads "指派", in category 0 "共享"; usertype 1 with edittype 0 asks for a look.
    // Both values go into one arg call, which replaces them in a single pass, so a "%2" inside a
    // name stays as it is.
    if (userType == 0 && editType == 0)
        sentence = (category == CalendarNotice ? QStringLiteral("%1共享一个%2给你") : QStringLiteral("%1指派一个%2给你"))
                       .arg(name, word);
    else if (userType == 1 && editType == 0)
        sentence = QStringLiteral("%1请你查阅一个%2").arg(name, word);
    else if (userType != -1 && editType == 1)
        sentence = QStringLiteral("%1更新了一个%2").arg(name, word);
    // Null means that no rule matched. The content then keeps the null set at the start.
    if (!sentence.isNull())
        row.insert(ContentRole, sentence);
    return row;
}

// Adds the customer columns to the row begun by noticeRow. The usertype picks the caption and the
// family of sentences, the edittype the sentence itself. Setting stored to false makes the caller
// drop the whole row, whatever was filled in before.
void SystemNotificationTableModel::customerNotice(const QJsonObject &notice, const QString &creator,
    const QString &name, QMap<int, QVariant> *row, bool *stored) const
{
    const int userType = numberOf(notice, "usertype");
    const int editType = numberOf(notice, "edittype");
    const QString customer = notice.value(key("name")).toString();
    row->insert(ObjectIdRole, textOf(notice, "userid"));
    row->insert(PackIdRole, textOf(notice, "packid"));
    row->insert(CrmUserNameRole, textOf(notice, "name"));
    QString sentence;
    switch (userType) {
    case 0:
        row->insert(CaptionRole, QStringLiteral("[%1]").arg(customer));
        // If the account itself added the customer, the sentence says "我" instead of looking like
        // someone else's act.
        if (editType == 0)
            sentence = creator == ownEkid() ? QStringLiteral("我添加了一个客户") : QStringLiteral("%1添加了一个客户").arg(name);
        else if (editType == 1)
            sentence = QStringLiteral("%1更新了%2的信息").arg(name, customer);
        else if (editType == 2)
            sentence = QStringLiteral("%1删除了%2的信息").arg(name, customer);
        break;
    case 1:
        row->insert(CaptionRole, QStringLiteral("[%1]").arg(customer));
        // The end of a share is not stored at all. An edittype of 1 is stored, but without a
        // sentence.
        if (editType == 2)
            *stored = false;
        else if (editType == 0)
            sentence = QStringLiteral("%1共享一个客户给你").arg(name);
        break;
    case 2:
        // Here the caption is the text of the record, not the customer's name in brackets; the
        // name appears in the sentence instead.
        row->insert(CaptionRole, textOf(notice, "msg"));
        if (editType == 0)
            sentence = QStringLiteral("%1新建了%2的记录").arg(name, customer);
        else if (editType == 1)
            sentence = QStringLiteral("%1更新了%2的记录").arg(name, customer);
        else if (editType == 2)
            sentence = QStringLiteral("%1删除了%2的记录").arg(name, customer);
        break;
    case 3:
        // Written for every edittype, and no caption is set.
        sentence = QStringLiteral("%1点评了你的拜访记录").arg(name);
        break;
    default:
        break;
    }
    if (!sentence.isNull())
        row->insert(ContentRole, sentence);
}

// Each condition begins with " and" so that it can be appended to a where clause, and it holds no
// placeholder, so the bound values stay the same for every group. The parentheses of group 0
// matter: "and" binds tighter than "or", and without them rows of other accounts would match.
QString SystemNotificationTableModel::groupCondition(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral(" and (category = 0 or category = 1 or category = 2)");
    case 1:
        return QStringLiteral(" and category = 3");
    case 2:
        return QStringLiteral(" and category = 4");
    default:
        return QString();
    }
}

// The order must match the placeholders, loginekid first and orgid second. Callers append further
// values behind these two.
QVariantList SystemNotificationTableModel::ownScope() const
{
    return { ownEkid(), DataManager::getInstance()->orgId() };
}

void SystemNotificationTableModel::readSysNotifyMsgRecord(int type)
{
    // -1 also has an empty condition but is let through on purpose, as it marks every notice of
    // the scope. Any other unknown group must stop here, or the update would do the same for it.
    if (type != -1 && groupCondition(type).isEmpty())
        return;
    writeStatement(
        QStringLiteral("update systemnotification set read = 1 where loginekid = ? and orgid = ? and read = 0")
            + groupCondition(type),
        ownScope());
}

int SystemNotificationTableModel::getUnReadCount(int type)
{
    // Unlike marking as read, counting has no meaning for -1: it gives 0.
    if (groupCondition(type).isEmpty())
        return 0;
    return firstValue(
        QStringLiteral("select count(*) from systemnotification where loginekid = ? and orgid = ? and read = 0")
            + groupCondition(type),
        ownScope())
        .toInt();
}

// Copies each row into a map with fixed types: flags and kinds as numbers, the rest as text, so a
// null column arrives as 0 or an empty text. Only editdate is reworded: the clock time for the
// view of one day, otherwise the shorter form that depends on today.
QVariantList SystemNotificationTableModel::noticeMaps(const QString &sql, const QVariantList &values, bool byDay) const
{
    QVariantList notices;
    for (const QVariant &item : rowsByName(sql, values)) {
        const QVariantMap stored = item.toMap();
        QVariantMap notice;
        for (const char *name : { "id", "read", "category", "edittype", "usertype" })
            notice.insert(key(name), stored.value(key(name)).toInt());
        for (const char *name : { "createekid", "objectid", "content", "startdate", "enddate", "createdate", "packid",
                 "caption", "crmusername" })
            notice.insert(key(name), stored.value(key(name)).toString());
        const QString editDate = stored.value(key("editdate")).toString();
        notice.insert(key("editdate"), byDay ? getDateTime(editDate) : getDisplayTime(editDate));
        notices.append(notice);
    }
    return notices;
}

QVariantList SystemNotificationTableModel::getSysNotifyList(int type)
{
    if (groupCondition(type).isEmpty())
        return {};
    return noticeMaps(QStringLiteral("select * from systemnotification where loginekid = ? and orgid = ?")
            + groupCondition(type) + QStringLiteral(" order by editdate DESC"),
        ownScope(), false);
}

QVariantList SystemNotificationTableModel::getSysNotifyDateList(int type)
{
    QVariantList days;
    if (groupCondition(type).isEmpty())
        return days;
    for (const QVariant &item :
        rowsByName(QStringLiteral("select editdate from systemnotification where loginekid = ? and orgid = ?")
                + groupCondition(type) + QStringLiteral(" order by editdate DESC"),
            ownScope())) {
        const QString day = QDateTime::fromString(item.toMap().value(key("editdate")).toString(), kStoredFormat)
                                .toString(QStringLiteral("yyyy-MM-dd"));
        // Rows come newest first, so keeping the first sight of each day leaves the days in that
        // order. Three notices on two days give two entries.
        if (!days.contains(day))
            days.append(day);
    }
    return days;
}

QVariantList SystemNotificationTableModel::getSysNotifyListByDate(int type, QString strDate)
{
    if (groupCondition(type).isEmpty())
        return {};
    QVariantList values = ownScope();
    // The day is the third value because its placeholder follows those of the scope.
    values << strDate;
    return noticeMaps(QStringLiteral("select * from systemnotification where loginekid = ? and orgid = ?")
            + groupCondition(type) + QStringLiteral(" and substr(editdate, 1, 10) = ? order by editdate DESC"),
        values, true);
}

bool SystemNotificationTableModel::delSysNotifyMsgById(int id)
{
    // The scope is bound along with the id, so an id belonging to another account or organisation
    // deletes nothing.
    QVariantList values = ownScope();
    values << id;
    return writeStatement(
        QStringLiteral("delete from systemnotification where loginekid = ? and orgid = ? and id = ?"), values);
}

bool SystemNotificationTableModel::delSysNotifyMsgByType(int type)
{
    // Without this check an unknown group, or -1, would add no condition and the statement would
    // delete every notice of the scope.
    if (groupCondition(type).isEmpty())
        return false;
    return writeStatement(
        QStringLiteral("delete from systemnotification where loginekid = ? and orgid = ?") + groupCondition(type),
        ownScope());
}

// The type chooses the column that packid is compared with. Type 2 with "88" deletes the rows of
// category 2 whose objectid is 88; type 5 with "88" deletes those of category 4 whose packid is
// 88. Other types, 3 among them, return false without a statement.
bool SystemNotificationTableModel::delMultiSysNotifyMsgById(QString packid, int type)
{
    QString condition;
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 4:
        condition = QStringLiteral(" and category = %1 and objectid = ?").arg(type);
        break;
    case 5:
        condition = QStringLiteral(" and category = 4 and packid = ?");
        break;
    default:
        return false;
    }
    QVariantList values = ownScope();
    values << packid;
    return writeStatement(QStringLiteral("delete from systemnotification where loginekid = ? and orgid = ?") + condition,
        values);
}

QString SystemNotificationTableModel::getDisplayTime(QString editDate, const QDateTime &now)
{
    const QDateTime time = QDateTime::fromString(editDate, kStoredFormat);
    if (!time.isValid())
        return QString();
    // Counts calendar days, not spans of 24 hours: a notice of 23:59 seen at 00:01 is one day old
    // and shows "昨天". A date after today gives a negative number and falls through to "MM-dd".
    const qint64 days = time.date().daysTo(now.date());
    if (days == 1)
        return QStringLiteral("昨天");
    if (days == 0)
        return time.toString(QStringLiteral("hh:mm"));
    return time.toString(QStringLiteral("MM-dd"));
}

// Leaves out the day, because its caller lists the notices of a single day.
QString SystemNotificationTableModel::getDateTime(QString editDate)
{
    const QDateTime time = QDateTime::fromString(editDate, kStoredFormat);
    return time.isValid() ? time.toString(QStringLiteral("hh:mm")) : QString();
}

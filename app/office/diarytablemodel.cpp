/*
 * Keeps diaries per account, organisation and list, and marks the user's unsent changes with
 * unupload. saveMyDiaryInfo writes a change with the mark set, uploadDiaryFormLocal gathers marked
 * rows, and updateOneDiary or endUpload clears the mark once the service has answered. updateDiary
 * merges lists from the service and passes over own rows still marked. These writes find their row
 * through keyOf, and those with several steps run in a SqlTransaction that is committed at the
 * end.
 */
#include "diarytablemodel.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "ekutils.h"
#include "functionenclosuretablemodel.h"
#include "sqltransaction.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// The value may be a JSON object, JSON text or a map, and each ends up as the same object type.
// Text that does not parse gives an empty object, so a dailylogid read from it is empty too.
QJsonObject extraOf(const QVariant &value)
{
    if (value.userType() == QMetaType::QJsonObject)
        return value.toJsonObject();
    if (value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray)
        return QJsonDocument::fromJson(value.toByteArray()).object();
    return QJsonObject::fromVariantMap(value.toMap());
}

// Going through toVariant lets groupid be a number or a text: ids 12 and "15" give "12:15".
QString circleList(const QJsonObject &extra)
{
    QStringList ids;
    for (const QJsonValue &group : extra.value(QStringLiteral("grouplist")).toArray())
        ids << group.toObject().value(QStringLiteral("groupid")).toVariant().toString();
    // An empty list is stored as the empty text, not NULL.
    return ids.isEmpty() ? QString(QLatin1String("")) : ids.join(QLatin1Char(':'));
}

} // namespace

DiaryTableModel::DiaryTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("diary"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("DiaryTableModel") }, EKSDK_NAMESPACE::Trace);
}

DiaryTableModel::~DiaryTableModel() = default;

QHash<int, QByteArray> DiaryTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { DiaryIdRole, "diaryid" }, { PhoneRole, "phone" }, { CreateDateRole, "createdate" },
        { LastDateRole, "lastdate" }, { MsgTypeRole, "msgtype" }, { CaptionRole, "caption" },
        { ContentRole, "content" }, { StatusRole, "status" }, { SelfReferRole, "selfrefer" },
        { ReferCountRole, "refercount" }, { ReferRole, "refer" }, { UserListRole, "userlist" },
        { DataSrcRole, "datasrc" }, { DailyLogIdRole, "dailylogid" }, { DailyLogTypeRole, "dailylogtype" },
        { LongitudeRole, "longitude" }, { LatitudeRole, "latitude" }, { HightRole, "hight" }, { AddrRole, "addr" },
        { EditTypeRole, "edittype" }, { UnUploadRole, "unupload" }, { CircleListRole, "circlelist" } };
    return names;
}

QString DiaryTableModel::ownPhone()
{
    return DataManager::getInstance()->getMyself()->phone;
}

// datasrc is part of the key, so a diary can stand in several lists at once, and a write to one
// leaves the others alone.
QMap<int, QVariant> DiaryTableModel::keyOf(const QString &orgid, const QString &dailylogid, int datasrc) const
{
    return { { LoginEkidRole, ownEkid() }, { OrgIdRole, orgid }, { DailyLogIdRole, dailylogid },
        { DataSrcRole, datasrc } };
}

double DiaryTableModel::getLastDate(QString orgid, QString phone, int datasrc)
{
    return firstValue(QStringLiteral("select lastdate from diary where loginekid = ? and orgid = ? and phone = ? and "
                                     "datasrc = ? order by lastdate DESC"),
        { ownEkid(), orgid, phone, datasrc })
        .toDouble();
}

// Empties one list without looking at unupload, so with datasrc Own the changes not yet sent go
// too.
void DiaryTableModel::clearDiary(int orgid, int datasrc)
{
    writeStatement(QStringLiteral("delete from diary where loginekid = ? and orgid = ? and datasrc = ?"),
        { ownEkid(), QString::number(orgid), datasrc });
}

// Merges diaries from the service entry by entry. An edittype of 2 deletes the stored copy, an own
// row with an unsent change is left alone, and other entries are written as a new row over the
// old. Stored diaries that the list does not mention stay as they are.
void DiaryTableModel::updateDiary(int orgid, int datasrc, QVariant variant)
{
    const QString org = QString::number(orgid);
    auto *enclosures = qobject_cast<FunctionEnClosureTableModel *>(
        CDatabase::getInstance()->getModel(QStringLiteral("functionenclosure")));
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : variant.toList()) {
        const QVariantMap entry = item.toMap();
        const QJsonObject extra = extraOf(entry.value(key("extra")));
        const QString dailylogid = extra.value(QStringLiteral("dailylogid")).toString();
        const QMap<int, QVariant> where = keyOf(org, dailylogid, datasrc);
        // Empty when the diary is not stored yet; unupload then reads as 0 and the entry is taken.
        const QMap<int, QVariant> stored = selectOneRow({ IdRole, UnUploadRole }, where);
        if (EkJsonNumber::toInt(entry.value(key("edittype"))) == 2) {
            if (!stored.isEmpty())
                deleteOneRow(where);
            continue;
        }
        // A change of the user's that the server has not acknowledged yet wins over its old copy.
        if (datasrc == Own && stored.value(UnUploadRole).toInt() == 1)
            continue;
        QMap<int, QVariant> row = where;
        const QList<QPair<int, const char *>> copied { { DiaryIdRole, "diaryid" }, { CreateDateRole, "createdate" },
            { LastDateRole, "lastdate" }, { MsgTypeRole, "msgtype" }, { CaptionRole, "caption" },
            { ContentRole, "content" }, { SelfReferRole, "selfrefer" }, { ReferRole, "refer" },
            { StatusRole, "status" }, { ReferCountRole, "refercount" }, { UserListRole, "userlist" } };
        for (const auto &column : copied)
            row.insert(column.first, entry.value(QLatin1String(column.second)));
        // Own entries get the account's phone whatever the entry says, since saveMyDiaryInfo asks
        // getLastDate for own diaries by that phone.
        row.insert(PhoneRole, datasrc == Own ? ownPhone() : entry.value(key("phone")).toString());
        row.insert(DailyLogTypeRole, EkJsonNumber::toInt(extra.value(QStringLiteral("dailylogtype"))));
        row.insert(LongitudeRole, extra.value(QStringLiteral("longitude")).toDouble());
        row.insert(LatitudeRole, extra.value(QStringLiteral("latitude")).toDouble());
        row.insert(HightRole, extra.value(QStringLiteral("hight")).toDouble());
        row.insert(AddrRole, extra.value(QStringLiteral("addr")).toString());
        row.insert(CircleListRole, circleList(extra));
        // Without attachments in the entry nothing is written, so enclosures stored earlier for
        // this diary stay.
        const QJsonArray attachments = extra.value(QStringLiteral("enclosure")).toArray();
        if (!attachments.isEmpty() && enclosures)
            enclosures->updateFunctionEnClosureInfo(0, dailylogid, attachments.toVariantList());
        replaceOneRow(row);
    }
    transaction.commit();
}

// Applies the answer to a single change; a row that is gone is not recreated. A deletion stays
// stored as a marked row until this answer removes it. For other changes the row takes the
// service's diaryid and creation date and loses its mark. lastdate is not among the updated
// columns, so an acknowledgement does not raise getLastDate.
void DiaryTableModel::updateOneDiary(int orgid, int datasrc, QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    const QString dailylogid = extraOf(answer.value(key("extra"))).value(QStringLiteral("dailylogid")).toString();
    const QMap<int, QVariant> where = keyOf(QString::number(orgid), dailylogid, datasrc);
    SqlTransaction transaction(databaseFile());
    if (!selectOneRow({ IdRole }, where).isEmpty()) {
        if (EkJsonNumber::toInt(answer.value(key("edittype"))) == 2) {
            deleteOneRow(where);
        } else {
            updateOneRow(
                { { DiaryIdRole, answer.value(key("diaryid")) }, { CreateDateRole, answer.value(key("createdate")) },
                    { MsgTypeRole, answer.value(key("msgtype")) }, { EditTypeRole, answer.value(key("edittype")) },
                    { UnUploadRole, 0 }, { StatusRole, 0 } },
                where);
        }
    }
    transaction.commit();
}

QJsonObject DiaryTableModel::extraRecord(const QVariant &value)
{
    return extraOf(value);
}

// Clears the mark and leaves the rest of the refused change in place; the row keeps that content
// until updateDiary replaces it.
void DiaryTableModel::endUpload(int orgid, QString dailylogid)
{
    updateOneRow({ { UnUploadRole, 0 } }, keyOf(QString::number(orgid), dailylogid, Own));
}

// Replaces the stored row with the user's version and sets unupload to 1. lastdate is not the time
// of saving: an existing row keeps its own and a new one takes the newest in the list, so local
// saves do not raise getLastDate. With stored values 100 and 200, a new diary gets 200 and an edit
// of the first keeps 100.
void DiaryTableModel::saveMyDiaryInfo(QVariant diary, QVariant extra)
{
    const QVariantMap d = diary.toMap();
    const QVariantMap x = extra.toMap();
    const QString org = DataManager::getInstance()->orgId();
    const QMap<int, QVariant> where = keyOf(org, x.value(key("dailylogid")).toString(), Own);
    SqlTransaction transaction(databaseFile());
    const QMap<int, QVariant> stored = selectOneRow({ LastDateRole }, where);
    double lastdate = 0;
    if (!stored.isEmpty()) {
        lastdate = stored.value(LastDateRole).toDouble();
        deleteOneRow(where);
    } else {
        lastdate = getLastDate(org, ownPhone(), Own);
    }
    QMap<int, QVariant> row = where;
    row.insert(DiaryIdRole, d.value(key("diaryid")));
    row.insert(PhoneRole, ownPhone());
    // Set anew on each save, so an edited diary moves up in lists ordered by createdate until the
    // answer brings the service's date.
    row.insert(CreateDateRole, EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime::currentDateTime()));
    row.insert(LastDateRole, lastdate);
    row.insert(MsgTypeRole, d.value(key("msgtype")));
    row.insert(CaptionRole, d.value(key("caption")));
    row.insert(ContentRole, d.value(key("content")));
    row.insert(UserListRole, d.value(key("userlist")));
    row.insert(CircleListRole, d.value(key("circlelist")));
    row.insert(DailyLogTypeRole, EkJsonNumber::toInt(x.value(key("dailylogtype"))));
    row.insert(LongitudeRole, x.value(key("longitude")).toDouble());
    row.insert(LatitudeRole, x.value(key("latitude")).toDouble());
    row.insert(HightRole, x.value(key("hight")).toDouble());
    row.insert(AddrRole, x.value(key("addr")));
    row.insert(EditTypeRole, EkJsonNumber::toInt(d.value(key("edittype"))));
    row.insert(UnUploadRole, 1);
    replaceOneRow(row);
    transaction.commit();
}

// Returns the marked rows in the shape the controller sends: diary fields on top, and id, type and
// position under "extra". edittype is the stored one, so a resend repeats the same kind of change.
// Rows of another organisation wait until it is the current one.
QVariantList DiaryTableModel::uploadDiaryFormLocal()
{
    const QString org = DataManager::getInstance()->orgId();
    const QVariantList rows = rowsByName(
        QStringLiteral("select * from diary where orgid = ? and loginekid = ? and unupload > 0 "), { org, ownEkid() });
    QVariantList changes;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        QVariantMap change { { key("orgid"), org }, { key("edittype"), row.value(key("edittype")).toInt() } };
        for (const char *name : { "diaryid", "msgtype", "caption", "content", "userlist", "circlelist" })
            change.insert(QLatin1String(name), row.value(QLatin1String(name)));
        QVariantMap extra;
        for (const char *name : { "dailylogid", "dailylogtype", "longitude", "latitude", "hight", "addr" })
            extra.insert(QLatin1String(name), row.value(QLatin1String(name)));
        change.insert(key("extra"), extra);
        changes.append(change);
    }
    return changes;
}

// The order is by lastdate, not by creation as in the list behind DiaryController::getLastDiary.
// Without a row the map is empty, with no keys at all.
QVariantMap DiaryTableModel::getLastDiaryFromLocal()
{
    const QVariantMap row = firstRowByName(
        QStringLiteral("select * from diary where loginekid = ? and orgid = ? and datasrc = 3 order by lastdate DESC"),
        { ownEkid(), DataManager::getInstance()->orgId() });
    QVariantMap last;
    if (row.isEmpty())
        return last;
    for (const char *name :
        { "caption", "content", "selfrefer", "refer", "status", "refercount", "userlist", "circlelist" })
        last.insert(QLatin1String(name), row.value(QLatin1String(name)));
    return last;
}

// Asks without datasrc; if the diary stands in several lists, the copy with the newest lastdate
// gives the circles.
QString DiaryTableModel::getCircleListById(QString dailylogid)
{
    return firstValue(
        QStringLiteral("select circlelist from diary where loginekid = ? and orgid = ? and dailylogid = ? "
                       "order by lastdate DESC"),
        { ownEkid(), DataManager::getInstance()->orgId(), dailylogid })
        .toString();
}

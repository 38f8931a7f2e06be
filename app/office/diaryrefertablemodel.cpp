/*
 * Stores and reads the comments on diaries, with the account's ekid as part of each row and each
 * query. updateDiaryRefers writes a service reply under the reply's organisation, while the two
 * readers look under the current one. The diary's author is identified by ekid and the commenter
 * by phone, and the commenter's name is looked up at reading time instead of being stored.
 */
#include "diaryrefertablemodel.h"

#include "cardcontroller.h"
#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "ekutils.h"
#include "sqltransaction.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

DiaryReferTableModel::DiaryReferTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("diaryrefer"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("DiaryReferTableModel") }, EKSDK_NAMESPACE::Trace);
}

DiaryReferTableModel::~DiaryReferTableModel() = default;

QHash<int, QByteArray> DiaryReferTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { DiaryEkidRole, "diaryekid" }, { DiaryIdRole, "diaryid" }, { ReferPhoneRole, "referphone" },
        { ReferContentRole, "refercontent" }, { ReferDateRole, "referdate" }, { ExtraRole, "extra" },
        { CreateTypeRole, "createtype" }, { LoginEkidRole, "loginekid" } };
    return names;
}

// The columns the comments share are set once and the loop overwrites the other five each time, so
// nothing carries over from one comment to the next. An empty referlist writes nothing and leaves
// stored comments in place.
void DiaryReferTableModel::updateDiaryRefers(QVariant variant)
{
    const QVariantMap reply = variant.toMap();
    QMap<int, QVariant> row { { LoginEkidRole, ownEkid() },
        { OrgIdRole, EkJsonNumber::idText(reply.value(key("orgid"))) },
        { DiaryEkidRole, EkJsonNumber::idText(reply.value(key("ekid"))) },
        { DiaryIdRole, EkJsonNumber::toInt(reply.value(key("diaryid"))) } };
    SqlTransaction transaction(databaseFile());
    for (const QVariant &item : reply.value(key("referlist")).toList()) {
        const QVariantMap comment = item.toMap();
        row.insert(ReferPhoneRole, comment.value(key("phone")).toString());
        row.insert(ReferContentRole, comment.value(key("refer")).toString());
        row.insert(ReferDateRole, comment.value(key("referdate")).toDouble());
        row.insert(ExtraRole, comment.value(key("extra")).toString());
        row.insert(CreateTypeRole, 0);
        replaceOneRow(row);
    }
    transaction.commit();
}

// Uses the same four conditions as getDiaryRefersByEkid, so the count agrees with the list; a
// change to one belongs in both.
int DiaryReferTableModel::getDiaryReferCountByEkid(QString ekid, int diaryid)
{
    return firstValue(
        QStringLiteral("select count(*) from diaryrefer where loginekid = ? and orgid = ? and diaryekid = "
                       "? and diaryid = ? "),
        { ownEkid(), DataManager::getInstance()->orgId(), ekid, diaryid })
        .toInt();
}

// Sorts by the stored number, before the date is turned into text. Each comment costs a directory
// lookup for the name, made in the current organisation.
QVariantList DiaryReferTableModel::getDiaryRefersByEkid(QString ekid, int diaryid)
{
    const QString orgid = DataManager::getInstance()->orgId();
    const QVariantList rows
        = rowsByName(QStringLiteral("select * from diaryrefer where loginekid = ? and orgid = ? and "
                                    "diaryekid = ? and diaryid = ? order by referdate DESC"),
            { ownEkid(), orgid, ekid, diaryid });
    QVariantList comments;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        const QString phone = row.value(key("referphone")).toString();
        // For phone "1001" a directory answer of "1001" ends as an empty name, while a different
        // text is kept.
        const QString name = CardController::getInstance()->valueByPhone(phone, orgid, key("name"));
        comments.append(QVariantMap {
            // The directory answers an unknown phone with the phone itself as the name.
            { key("name"), name == phone ? QString() : name },
            { key("diaryekid"), row.value(key("diaryekid")).toString() }, { key("phone"), phone },
            { key("diaryid"), row.value(key("diaryid")).toInt() },
            { key("refer"), row.value(key("refercontent")).toString() },
            { key("referdate"),
                EKSDK_NAMESPACE::EkUtils::doubleToDateTime(row.value(key("referdate")).toDouble())
                    .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } });
    }
    return comments;
}

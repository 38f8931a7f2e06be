/*
 * Stores the logged-in account's circles and reconciles them with the lists the service sends. A
 * merge has a fixed order: updateCircle marks the rows of one kind with flag 0, mergeEntry
 * rewrites or inserts each listed circle with flag 1, and deleteCircleByFlag removes what is still
 * 0, together with its members through the shared CircleUserTableModel. The flag column is the
 * state these steps share. A first insert also emits the signals that name the new circle. The
 * look-ups below read the account and the organisation again at each call.
 */
#include "circletablemodel.h"

#include "cdatabase.h"
#include "circleusertablemodel.h"
#include "datamanager.h"
#include "ekjsonnumber.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "ekutils.h"
#include "sqltransaction.h"

#include <QDateTime>

#include <algorithm>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

const QString Module = QStringLiteral("CircleTableModel");

// Entry keys written into the columns of the same names.
const QStringList EntryColumns { QStringLiteral("circlename"), QStringLiteral("createekid"), QStringLiteral("creater"),
    QStringLiteral("createtime"), QStringLiteral("circletype"), QStringLiteral("circleproperty"),
    QStringLiteral("circleprofile"), QStringLiteral("usertype"), QStringLiteral("usercount") };

// Gives the look-ups the same form of the id that updateCircle stores: a null string becomes the
// empty text, so with no organisation id they search the own circles.
QString orgId()
{
    const QString id = DataManager::getInstance()->orgId();
    return id.isNull() ? QStringLiteral("") : id;
}

// A missing key is written as NULL.
QVariant entryValue(const QVariantMap &entry, const QString &key)
{
    const auto found = entry.constFind(key);
    if (found == entry.constEnd())
        return QVariant(QVariant::String);
    // The creator's account is bound as text whatever type the entry carries, so a numeric 1001
    // and the text 1001 are stored alike.
    if (key == QLatin1String("createekid"))
        return found->toString();
    return *found;
}

} // namespace

CircleTableModel::CircleTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("circle"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { Module }, EKSDK_NAMESPACE::Trace);
}

CircleTableModel::~CircleTableModel() = default;

QHash<int, QByteArray> CircleTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" }, { CircleIdRole, "circleid" }, { CircleNameRole, "circlename" },
        { CreateEkidRole, "createekid" }, { CreaterRole, "creater" }, { CreateTimeRole, "createtime" },
        { CircleTypeRole, "circletype" }, { CirclePropertyRole, "circleproperty" },
        { CircleProfileRole, "circleprofile" }, { UserTypeRole, "usertype" }, { UserCountRole, "usercount" },
        { VersionRole, "version" }, { FlagRole, "flag" }, { CircleNoticeRole, "circlenotice" },
        { NoticeTimeRole, "noticetime" } };
    return names;
}

// The merge holds the database's writer lock for its whole transaction (taken first, before
// any model's lock), so two merges run one after the other.
void CircleTableModel::updateCircle(QString strOrgId, QVariant variant)
{
    // Own circles are stored with the empty text, never NULL (which no condition matches).
    if (strOrgId.isNull())
        strOrgId = QStringLiteral("");
    SqlTransaction transaction(databaseFile());
    EkLog_Trace(Module, QStringLiteral("CircleTableModel::updateCircle: updatecircle"));
    // The empty circleid marks all of the account's rows under strOrgId. Rows of other
    // organisations keep their flag of 1, which is what saves them from the sweep, as that does
    // not look at orgid.
    updateCircleFlag(0, strOrgId, QString());
    for (const QVariant &entry : variant.toList())
        mergeEntry(strOrgId, entry.toMap());
    // Only now does flag 0 mean that the list left the circle out. An empty list therefore removes
    // every circle of this kind.
    deleteCircleByFlag();
    EkLog_Trace(Module, QStringLiteral("CircleTableModel::updateCircle: updatecircle over"));
    if (!transaction.commit())
        EkLog_Error(Module, QStringLiteral("CircleTableModel::updateCircle: not committed"));
}

void CircleTableModel::mergeEntry(const QString &orgid, const QVariantMap &entry)
{
    const QString circleid = entry.value(QStringLiteral("circleid")).toString();
    const int version = EkJsonNumber::toInt(entry.value(QStringLiteral("circleversion")));
    const QString own = ownEkid();
    // Account, organisation and circle together form the key, so each account on the machine has a
    // row of its own for the same circle.
    const bool stored
        = firstValue(QStringLiteral("select id from circle where loginekid = ? and orgid = ? and circleid = ?"),
            { own, orgid, circleid })
              .isValid();
    QVariantList values;
    // The order of values serves both statements: the nine entry columns, the version, then
    // account, organisation and circle. The update builds its column list from EntryColumns, but
    // the insert has ten question marks written out before the flag, so a new column needs one
    // more there.
    for (const QString &column : EntryColumns)
        values << entryValue(entry, column);
    values << version;
    if (stored) {
        QStringList sets;
        for (const QString &column : EntryColumns)
            sets << column + QStringLiteral(" = ?");
        writeStatement(QStringLiteral("update circle set %1, version = ?, flag = 1 where loginekid = ? and orgid = ? "
                                      "and circleid = ?")
                           .arg(sets.join(QStringLiteral(", "))),
            values << own << orgid << circleid);
    } else {
        const bool inserted
            = writeStatement(QStringLiteral("insert into circle(%1, version, flag, loginekid, orgid, circleid) "
                                            "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)")
                                 .arg(EntryColumns.join(QStringLiteral(", "))),
                values << own << orgid << circleid);
        // An update emits nothing, even when the version changed. The signals leave on the merging
        // thread inside updateCircle's transaction, so a directly connected slot runs before the
        // commit.
        if (inserted) {
            emit getCircleUser(circleid);
            emit getCircleNotice(circleid);
        }
    }
    // This runs for updated circles too, so early messages stored since the previous merge are
    // also removed.
    purgeEarlyMessages(circleid, entry.value(QStringLiteral("createtime")));
}

// createtime counts days, the time of day being the fraction, and is scaled to milliseconds to be
// compared with the messages' times: 2.5 becomes 216000000.
void CircleTableModel::purgeEarlyMessages(const QString &circleid, const QVariant &createtime)
{
    bool isNumber = false;
    const double days = createtime.toString().toDouble(&isNumber);
    const std::optional<qint64> created = EkJsonNumber::toInteger<qint64>(days * 24 * 3600 * 1000);
    if (!isNumber || !created)
        return;
    const QVariantList rows
        = rowsByName(QStringLiteral("select id, datetime from circlemsg where circleid = ? and loginekid = ?"),
            { circleid, ownEkid() });
    for (const QVariant &row : rows) {
        const QDateTime sent = row.toMap().value(QStringLiteral("datetime")).toDateTime();
        // A time that cannot be read keeps its row.
        if (sent.isValid() && EKSDK_NAMESPACE::EkUtils::datetimeToInt64(sent) <= *created)
            writeStatement(
                QStringLiteral("delete from circlemsg where id = ?"), { row.toMap().value(QStringLiteral("id")) });
    }
}

// An empty circleid widens the update to all circles of orgid, which updateCircle needs for its
// mark. The values must be appended in the order of the placeholders.
void CircleTableModel::updateCircleFlag(int flag, QString orgid, QString circleid)
{
    QString sql = QStringLiteral("update circle set flag = ? where loginekid = ? and orgid = ?");
    QVariantList values { flag, ownEkid(), orgid };
    if (!circleid.isEmpty()) {
        sql += QStringLiteral(" and circleid = ?");
        values << circleid;
    }
    writeStatement(sql, values);
}

// An unknown circle gives an invalid value and so 0, which cannot be told from a stored version of
// 0.
int CircleTableModel::getCircleVersion(QString orgid, QString circleid)
{
    return firstValue(QStringLiteral("select version from circle where loginekid = ? and orgid = ? and circleid = ?"),
        { ownEkid(), orgid, circleid })
        .toInt();
}

// The condition covers the whole account, not one organisation, so whatever should stay must carry
// a flag other than 0 before the call.
void CircleTableModel::deleteCircleByFlag()
{
    SqlTransaction transaction(databaseFile());
    auto *members
        = qobject_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circleuser")));
    // The ids are read before the circles are deleted, since afterwards nothing would tell whose
    // members have to go.
    const QVariantList swept
        = rowsByName(QStringLiteral("select circleid from circle where loginekid = ? and flag = 0"), { ownEkid() });
    for (const QVariant &row : swept) {
        if (members)
            members->deleteCircleUser(row.toMap().value(QStringLiteral("circleid")).toString());
    }
    writeStatement(QStringLiteral("delete from circle where loginekid = ? and flag = 0"), { ownEkid() });
    transaction.commit();
}

// Only rows under the current organisation id are searched, so a circle stored under another orgid
// is not found even when its circleid matches.
QVariantMap CircleTableModel::getCircleFromLocal(QString strCircleId)
{
    return firstRowByName(QStringLiteral("select orgid, circleid, circlename, createekid, creater, circletype, "
                                         "circleproperty, circleprofile, usertype, usercount from circle "
                                         "where loginekid = ? and orgid = ? and circleid = ?"),
        { ownEkid(), orgId(), strCircleId });
}

QString CircleTableModel::getCircleNameById(QString strCircleId)
{
    const QVariant name
        = firstValue(QStringLiteral("select circlename from circle where loginekid = ? and orgid = ? and circleid = ?"),
            { ownEkid(), orgId(), strCircleId });
    return name.isValid() ? name.toString() : QString();
}

QVariantList CircleTableModel::getCircleInfos()
{
    // The circles of the organisation the user belongs to (member or administrator); the
    // organisation's list also names circles he is no member of.
    QVariantList infos = rowsByName(QStringLiteral("select circleid, circlename from circle where loginekid = ? and "
                                                   "orgid = ? and usertype in (0, 1)"),
        { ownEkid(), orgId() });
    // QString compares by character code, not by locale, so "Zebra" comes before "apple". A circle
    // whose usertype is NULL is not in the list, as NULL fails the condition above.
    std::sort(infos.begin(), infos.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("circlename")).toString()
            < b.toMap().value(QStringLiteral("circlename")).toString();
    });
    return infos;
}

// Writes two columns that mergeEntry leaves alone, so a notice outlasts later merges for as long
// as the circle stays listed. A circle that is not stored yet gets no row here.
void CircleTableModel::updateCircleNotice(QString strOrgId, QString strCircleId, QString strNotice, QString strTime)
{
    // An own circle has an empty orgid, so its notice is not written here.
    if (strOrgId.isEmpty() || strCircleId.isEmpty())
        return;
    writeStatement(QStringLiteral("update circle set circlenotice = ?, noticetime = ? where loginekid = ? and "
                                  "orgid = ? and circleid = ?"),
        { strNotice, strTime, ownEkid(), strOrgId, strCircleId });
}

// Removes the circle row alone; unlike deleteCircleByFlag it leaves the member rows in place.
void CircleTableModel::deleteCircleById(QString strCircleId)
{
    writeStatement(QStringLiteral("delete from circle where loginekid = ? and orgid = ? and circleid = ?"),
        { ownEkid(), orgId(), strCircleId });
}

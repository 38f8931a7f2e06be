/*
 * Keeps the member rows of the logged-in account's circles. updateCircleUser replaces a circle's
 * rows as a whole, updateCircleUserStat changes only the presence between such merges, and the
 * delete methods take out single members or a whole circle. The readers that return member maps
 * share memberMaps, which cuts name and phone out of the card text. Each statement is bound to the
 * account through ownEkid, so the rows of other accounts on the machine are left alone.
 */
#include "circleusertablemodel.h"

#include "ekloggermanager.h"
#include "sqltransaction.h"
#include "utils.h"

#include <algorithm>

namespace {
const int Administrator = 1;
const int OffLine = 1;
} // namespace

CircleUserTableModel::CircleUserTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("circleuser"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("CircleUserTableModel") }, EKSDK_NAMESPACE::Trace);
}

CircleUserTableModel::~CircleUserTableModel() = default;

QHash<int, QByteArray> CircleUserTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { CircleIdRole, "circleid" },
        { UserEkidRole, "userekid" },
        { UserNameRole, "username" },
        { UserTypeRole, "usertype" },
        { UserStatRole, "userstat" },
    };
    return names;
}

// The delete and the inserts are one transaction under the writer lock, so two merges of one
// circle never both delete before either inserts.
void CircleUserTableModel::updateCircleUser(QString circleid, QVariant list)
{
    QVariantList members = list.toList();
    // The partition is stable, so the service's order survives within each group: usertypes 0, 1,
    // 0, 1 are stored as the second, fourth, first and third entry. The insert order matters
    // because the readers sort by id.
    std::stable_partition(members.begin(), members.end(), [](const QVariant &entry) {
        const QVariant type = entry.toMap().value(QStringLiteral("usertype"));
        return type.isValid() && type.toInt() == Administrator;
    });
    SqlTransaction transaction(databaseFile());
    // With an empty list only this delete takes effect, and the circle ends up without members.
    deleteCircleUser(circleid);
    const QString own = ownEkid();
    for (const QVariant &value : qAsConst(members)) {
        const QVariantMap entry = value.toMap();
        // A missing key is bound as a null string and stored as NULL, while a value that is
        // present goes in as it came.
        auto column = [&entry](const char *key) {
            const auto found = entry.constFind(QLatin1String(key));
            return found == entry.constEnd() ? QVariant(QVariant::String) : *found;
        };
        const QVariant state = entry.value(QStringLiteral("userstat"), OffLine);
        insertOneRow({ { LoginEkidRole, own }, { CircleIdRole, circleid }, { UserEkidRole, column("userekid") },
            { UserNameRole, column("username") }, { UserTypeRole, column("usertype") }, { UserStatRole, state } });
    }
    transaction.commit();
}

// CircleTableModel's sweep calls this too, inside its own transaction, so that a circle and its
// members disappear together.
void CircleUserTableModel::deleteCircleUser(QString circleid)
{
    writeStatement(
        QStringLiteral("delete from circleuser where loginekid = ? and circleid = ?"), { ownEkid(), circleid });
}

// Each matching member row gives one map; an account that is in none of the circles gives an empty
// list.
QVariantList CircleUserTableModel::selectcircleid(QString ekid)
{
    QVariantList circles;
    const auto rows = selectMultiRow({ CircleIdRole }, { { UserEkidRole, ekid }, { LoginEkidRole, ownEkid() } });
    for (const QMap<int, QVariant> &row : rows)
        circles.append(QVariantMap { { QStringLiteral("circleid"), row.value(CircleIdRole).toString() } });
    return circles;
}

// The condition names no circle, so one call covers the member's rows in all of them. The next
// updateCircleUser for a circle overwrites the state with the list's "userstat".
bool CircleUserTableModel::updateCircleUserStat(QString ekid, int state)
{
    return updateOneRow({ { UserStatRole, state } }, { { UserEkidRole, ekid }, { LoginEkidRole, ownEkid() } });
}

QVariantMap CircleUserTableModel::getUserName(QString circleid, QString ekid)
{
    const QVariant card = firstValue(
        QStringLiteral("select username from circleuser where loginekid = ? and circleid = ? and userekid = ?"),
        { ownEkid(), circleid, ekid });
    return card.isValid() ? Utils::getInstance()->parseCard(card.toString()) : QVariantMap();
}

// The rows are read by column name, so the statement must select userekid, username, usertype and
// userstat; the callers do so with select *.
QVariantList CircleUserTableModel::memberMaps(const QString &sql, const QVariantList &values)
{
    QVariantList members;
    for (const QVariant &value : rowsByName(sql, values)) {
        const QVariantMap row = value.toMap();
        const QString card = row.value(QStringLiteral("username")).toString();
        // Field 0 is the name and field 5 the phone: "Ann:::::555" gives "Ann" and "555". value()
        // returns an empty text past the end, so a card with fewer fields gives an empty phone
        // instead of an invalid access.
        const QStringList fields = card.split(QLatin1Char(':'));
        members.append(QVariantMap { { QStringLiteral("userekid"), row.value(QStringLiteral("userekid")) },
            { QStringLiteral("name"), fields.value(0) }, { QStringLiteral("phone"), fields.value(5) },
            { QStringLiteral("username"), card }, { QStringLiteral("usertype"), row.value(QStringLiteral("usertype")) },
            { QStringLiteral("userstat"), row.value(QStringLiteral("userstat")) } });
    }
    return members;
}

QVariantList CircleUserTableModel::getUserFromLocal(QString circleid)
{
    return memberMaps(QStringLiteral("select * from circleuser where loginekid = ? and circleid = ? order by id"),
        { ownEkid(), circleid });
}

// The pattern is matched against the whole card text, so the input may hit the phone or another
// field as well as the name. An empty input becomes "%%" and finds every member that has a card.
// The escape character in the statement has to agree with the one likeEscaped puts in.
QVariantList CircleUserTableModel::getCircleUserByInputed(QString circleid, QString text)
{
    return memberMaps(
        QStringLiteral("select * from circleuser where loginekid = ? and circleid = ? and username like ? "
                       "escape '\\' order by id"),
        { ownEkid(), circleid, QLatin1Char('%') + likeEscaped(text) + QLatin1Char('%') });
}

// Should several rows match, the one with the lowest id is returned; without a match the map is
// empty.
QVariantMap CircleUserTableModel::getUserInfoByEkid(QString circleid, QString ekid)
{
    const QVariantList found = memberMaps(
        QStringLiteral("select * from circleuser where loginekid = ? and circleid = ? and userekid = ? order by id"),
        { ownEkid(), circleid, ekid });
    return found.isEmpty() ? QVariantMap() : found.first().toMap();
}

bool CircleUserTableModel::getIsExistEkid(QString circleid, QString ekid)
{
    return firstValue(QStringLiteral("select id from circleuser where loginekid = ? and circleid = ? and userekid = ?"),
        { ownEkid(), circleid, ekid })
        .isValid();
}

// The result is the raw usertype, 1 for an administrator. As 0 also stands for a member who is not
// stored, getIsExistEkid is needed to tell the two apart.
int CircleUserTableModel::loginEkidIsAdministrator(QString circleid, QString ekid)
{
    return firstValue(
        QStringLiteral("select usertype from circleuser where loginekid = ? and circleid = ? and userekid = ?"),
        { ownEkid(), circleid, ekid })
        .toInt();
}

// The phone is matched as a whole card field, so neither an empty phone nor a part of a longer
// number removes anyone.
void CircleUserTableModel::deleteCircleUserByPhone(QString circleid, QString phone)
{
    // A card with fewer than six fields yields an empty phone, which would equal an empty argument
    // and delete that member.
    if (phone.isEmpty())
        return;
    // The phone is only a part of the card text, so the rows are read and compared here and then
    // deleted by id. Every member with that phone goes, not just the first.
    const QVariantList rows
        = rowsByName(QStringLiteral("select id, username from circleuser where loginekid = ? and circleid = ?"),
            { ownEkid(), circleid });
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        if (row.value(QStringLiteral("username")).toString().split(QLatin1Char(':')).value(5) == phone)
            writeStatement(QStringLiteral("delete from circleuser where id = ?"), { row.value(QStringLiteral("id")) });
    }
}

void CircleUserTableModel::deleteCircleUserByEkid(QString circleid, QString ekid)
{
    writeStatement(QStringLiteral("delete from circleuser where loginekid = ? and circleid = ? and userekid = ?"),
        { ownEkid(), circleid, ekid });
}

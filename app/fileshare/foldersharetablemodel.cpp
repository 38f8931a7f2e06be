/*
 * Stores the folder tree of the share spaces as flat rows and answers questions about it with SQL.
 * updateFolderShare feeds each reported entry to storeFolder or removes it, and the read methods
 * then select from the same table, with folderMap or namedFolder shaping the rows. Each query is
 * limited to the current account and organisation, so switching either one changes what is found
 * without the rows being touched. Nesting exists only through parentid pointing at another row's
 * shareid, which folderPath follows upward one query at a time.
 */
#include "foldersharetablemodel.h"

#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "filesharetablemodel.h"
#include "sqltransaction.h"

#include <QJsonArray>
#include <QSet>
#include <QSqlRecord>

#include <algorithm>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

// Asked for on each call instead of being remembered, so a change of organisation takes effect
// with the next query.
QString organisation()
{
    return DataManager::getInstance()->orgId();
}

// A JSON string, or no value (NULL) for anything else.
QVariant textOrNull(const QJsonValue &value)
{
    return value.isString() ? QVariant(value.toString()) : QVariant(QVariant::String);
}

} // namespace

FolderShareTableModel::FolderShareTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("foldershare"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FolderShareTableModel") }, EKSDK_NAMESPACE::Trace);
}

FolderShareTableModel::~FolderShareTableModel() = default;

QHash<int, QByteArray> FolderShareTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" },
        { ParentIdRole, "parentid" },
        { ShareIdRole, "shareid" },
        { FolderNameRole, "foldername" },
        { ShareTypeRole, "sharetype" },
        { ShareEkidRole, "shareekid" },
        { UserRole, "user" },
        { CategoryRole, "category" },
    };
    return names;
}

bool FolderShareTableModel::updateFolderShare(QJsonObject object)
{
    SqlTransaction transaction(databaseFile());
    const QJsonArray entries = object.value(QStringLiteral("data")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        // The parent is left out of this key so that a removal entry needs only the folder's
        // server id.
        const RoleMap key { { LoginEkidRole, ownEkid() }, { OrgIdRole, organisation() },
            { ShareIdRole, textOrNull(entry.value(QStringLiteral("id"))) } };
        if (EkJsonNumber::toWhole<int>(entry.value(QStringLiteral("edittype"))) == 2) {
            deleteOneRow(key);
            continue;
        }
        const QJsonValue parent = entry.value(QStringLiteral("parentid"));
        RoleMap row = key;
        // A folder at the top is stored with an empty parentid, not NULL, because the lookups
        // compare with "parentid = ?" and NULL would never match.
        row.insert(ParentIdRole, parent.isString() ? parent.toString() : QString(QLatin1String("")));
        row.insert(FolderNameRole, textOrNull(entry.value(QStringLiteral("path"))));
        row.insert(ShareTypeRole, EkJsonNumber::toWhole<int>(entry.value(QStringLiteral("sharetype"))));
        row.insert(ShareEkidRole, textOrNull(entry.value(QStringLiteral("shareekid"))));
        row.insert(UserRole, textOrNull(entry.value(QStringLiteral("user"))));
        storeFolder(row);
    }
    return transaction.commit();
}

bool FolderShareTableModel::storeFolder(const RoleMap &row)
{
    // The parent belongs to the key here: a folder reported under P and later under Q ends up with
    // two rows, until an entry with edittype 2 removes both.
    const RoleMap key { { LoginEkidRole, row.value(LoginEkidRole) }, { OrgIdRole, row.value(OrgIdRole) },
        { ParentIdRole, row.value(ParentIdRole) }, { ShareIdRole, row.value(ShareIdRole) } };
    // A row without a shareid cannot be recognised again, so it skips the lookup and is inserted.
    if (!row.value(ShareIdRole).isNull() && !selectOneRow({ IdRole }, key).isEmpty())
        return updateOneRow(row, key);
    return insertOneRow(row);
}

void FolderShareTableModel::cleanFolderData()
{
    deleteOneRow({ { LoginEkidRole, ownEkid() }, { OrgIdRole, organisation() } });
}

QVariantMap FolderShareTableModel::folderMap(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QVariantMap folder;
    for (int column = 0; column < record.count(); ++column) {
        const QString name = record.fieldName(column);
        // These two columns come back as numbers and the others as text, including the local id,
        // so a caller has to convert "id" before using it as an int.
        if (name == QLatin1String("sharetype") || name == QLatin1String("category"))
            folder.insert(name, query.value(column).toInt());
        else
            folder.insert(name, query.value(column).toString());
    }
    return folder;
}

QVariantList FolderShareTableModel::getFolderShareInfoByPath(QString user, int sharetype, QString parentid)
{
    QVariantList folders;
    QSqlQuery query = newQuery();
    if (!execQuery(query,
            QStringLiteral("select * from foldershare where loginekid = ? and orgid = ? and user = ? and sharetype = ? "
                           "and parentid = ? and category = 1 "),
            { ownEkid(), organisation(), FileShareTableModel::nonNull(user), sharetype, FileShareTableModel::nonNull(parentid) }))
        return folders;
    while (query.next()) {
        // Rows stored without a server id are left out, since nothing could name them as a parent.
        if (query.value(QStringLiteral("shareid")).toString().isEmpty())
            continue;
        folders << folderMap(query);
    }
    // QString's < compares character codes, so capitals come before small letters: "B" is listed
    // ahead of "a". Folders with equal names have no fixed order between them.
    std::sort(folders.begin(), folders.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("foldername")).toString()
            < b.toMap().value(QStringLiteral("foldername")).toString();
    });
    return folders;
}

// The id and server id of the first folder of that name under parentid in a space; empty when none.
QVariantMap FolderShareTableModel::namedFolder(
    const QString &user, int sharetype, const QString &folderName, const QString &parentid)
{
    // Ordering by id makes the result repeatable when several folders share the name: the one with
    // the lowest local id is taken.
    return firstRowByName(QStringLiteral("select id, shareid from foldershare where loginekid = ? and orgid = ? and "
                                         "user = ? and sharetype = ? and parentid = ? and category = 1 and foldername = ? "
                                         "order by id "),
        { ownEkid(), organisation(), FileShareTableModel::nonNull(user), sharetype, FileShareTableModel::nonNull(parentid), folderName });
}

bool FolderShareTableModel::existFolder(QString user, int sharetype, QString folderName, QString parentid)
{
    // Tests for a row, not for a server id, so a folder stored without a shareid can exist here
    // while shareIdOf returns an empty text.
    return !namedFolder(user, sharetype, folderName, parentid).isEmpty();
}

QString FolderShareTableModel::shareIdOf(
    const QString &user, int sharetype, const QString &folderName, const QString &parentid)
{
    return namedFolder(user, sharetype, folderName, parentid).value(QStringLiteral("shareid")).toString();
}

QVariantMap FolderShareTableModel::getFolderInfoById(int id)
{
    QSqlQuery query = newQuery();
    // The account and organisation are checked along with the id, so a local id left over from
    // another account finds nothing.
    if (execQuery(query, QStringLiteral("select * from foldershare where id = ? and loginekid = ? and orgid = ? "),
            { id, ownEkid(), organisation() })
        && query.next())
        return folderMap(query);
    return {};
}

QString FolderShareTableModel::folderPath(const QString &shareid)
{
    QStringList names;
    QSet<QString> visited;
    QString current = shareid;
    // Climbs from the folder to the top, putting each name in front. For "b" inside "a" the list
    // grows from b to a, b and gives "a/b". If a's parent is b again, the visited set ends the
    // loop with the same "a/b".
    while (!visited.contains(current)) {
        visited.insert(current);
        QSqlQuery query = newQuery();
        if (!execQuery(query,
                QStringLiteral("select foldername, parentid from foldershare where loginekid = ? and orgid = ? and "
                               "shareid = ? "),
                { ownEkid(), organisation(), FileShareTableModel::nonNull(current) })
            || !query.next()) {
            // A parent that is not stored leaves the leading "/" of an unknown outer part.
            if (current != shareid)
                names.prepend(QString());
            break;
        }
        names.prepend(query.value(0).toString());
        current = query.value(1).toString();
        // Stops at the top of the space; looking up the empty id as well would find no row and add
        // a false leading "/".
        if (current.isEmpty())
            break;
    }
    return names.join(QLatin1Char('/'));
}

int FolderShareTableModel::countFolders(const QString &user, int sharetype, const QString &parentid)
{
    // Counts rows of any category and those without a shareid, so the number can be higher than
    // the length of the getFolderShareInfoByPath list.
    return firstValue(QStringLiteral("select count(*) from foldershare where loginekid = ? and orgid = ? and user = ? "
                                     "and sharetype = ? and parentid = ? "),
        { ownEkid(), organisation(), FileShareTableModel::nonNull(user), sharetype, FileShareTableModel::nonNull(parentid) })
        .toInt();
}

QString FolderShareTableModel::getDirName(QString base, QString path)
{
    // Base "a/b" and path "a/b/c/d" leave "c/d", hence "c"; a path equal to base gives an empty
    // text. The prefix is cut by length without being compared, so path must really start with
    // base, and base must not end in "/".
    const QString rest = base.isEmpty() ? path : path.mid(base.size() + 1);
    return rest.split(QLatin1Char('/')).value(0);
}

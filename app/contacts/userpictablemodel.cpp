/*
 * Keeps one row per organisation and account in table userpic and answers look-ups from memory
 * where it can. picRow remembers the rows it reads for as long as the table's count of writes
 * stands still. storePic, markChanged and removeEmpPic each take the write mutex, note the count,
 * write, and end with forgetWritten, which drops their own row and carries the others over to the
 * new count. updateEmpPic writes a whole list in one transaction instead and leaves the known rows
 * to go stale by the count.
 */
#include "userpictablemodel.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekloggermanager.h"
#include "sqlconnections.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

const char *const UserPicTableModel::DefaultPicUrl
    = "qrc:///qml/ekvo/components/images/userpic/default-userpic-person.png";

namespace {
// Also the name under which SqlConnections counts the writes, so picRow and forgetWritten compare
// the same count.
const char *const kTable = "userpic";
// Past this many rows known, the ones known are forgotten.
const int MostKnownRows = 5000;
} // namespace

UserPicTableModel::UserPicTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("userpic"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("UserPicTableModel") }, EKSDK_NAMESPACE::Trace);
}

UserPicTableModel::~UserPicTableModel() = default;

QHash<int, QByteArray> UserPicTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { OrgIdRole, "orgid" },
        { EkidRole, "ekid" },
        { UserPicRole, "userpic" },
        { LastDateRole, "lastdate" },
        { VersionRole, "version" },
    };
    return names;
}

// An account without a row is remembered too, as an empty map, so asking for it again needs no
// select until the table changes.
QMap<int, QVariant> UserPicTableModel::picRow(const QString &orgid, const QString &ekid)
{
    // Asked for every picture a view shows, and by every picture after each change of one.
    const Account account { orgid, ekid };
    {
        QMutexLocker known(&m_knownMutex);
        const auto found = m_knownRows.constFind(account);
        if (found != m_knownRows.constEnd() && m_knownWrites == SqlConnections::writesTo(kTable))
            return found.value();
    }
    // Noted before the select: a write that lands while the row is read shows as a different count
    // below, and the row, perhaps old already, is returned but not remembered.
    quint64 writes = 0;
    const bool settled = SqlConnections::settledWritesTo(kTable, databaseFile(), &writes);
    // The statement is kept prepared.
    QMap<int, QVariant> row;
    eachRow(QStringLiteral("select id, orgid, ekid, userpic, lastdate, version from userpic where orgid = ? and ekid = ?"),
        { orgid, ekid }, [&row](const QSqlQuery &query) {
            if (!row.isEmpty())
                return;
            // The roles follow the order of the selected columns, so role - IdRole is the column:
            // UserPicRole gives 3, userpic. Change one order and the other must follow.
            for (const int role : { IdRole, OrgIdRole, EkidRole, UserPicRole, LastDateRole, VersionRole })
                row.insert(role, query.value(role - IdRole));
        });
    if (settled && SqlConnections::writesTo(kTable) == writes) {
        QMutexLocker known(&m_knownMutex);
        // Rows read at another count cannot stand beside this one, so they go first. The limit
        // works the same way: with 5000 rows known, the next one starts over as the only one.
        if (m_knownWrites != writes || m_knownRows.size() >= MostKnownRows) {
            m_knownRows.clear();
            m_knownWrites = writes;
        }
        m_knownRows.insert(account, row);
    }
    return row;
}

// With before at 7 and the caller's write counted, now is 8 and the rows known at 7 stay, under 8.
// Were now 9, something else wrote as well: m_knownWrites stays 7 and picRow reads everything
// anew.
void UserPicTableModel::forgetWritten(const Account &account, quint64 before)
{
    QMutexLocker known(&m_knownMutex);
    m_knownRows.remove(account);
    const quint64 now = SqlConnections::writesTo(kTable);
    if (m_knownWrites == before && now <= before + 1)
        m_knownWrites = now;
}

// The location is not among the values, so a stored picture can still be shown until the new one
// comes; a new row starts with an empty location.
void UserPicTableModel::updateEmpPic(int orgid, QVariant variant)
{
    const QVariantMap answer = variant.toMap();
    const QString lastDate = answer.value(QStringLiteral("lastdate")).toString();
    const QString org = QString::number(orgid);
    CDatabase *database = CDatabase::getInstance();
    QMutexLocker writer(&database->m_mutex);
    database->transaction();
    for (const QVariant &account : answer.value(QStringLiteral("ekidlist")).toList()) {
        const QString ekid = account.toString();
        const QMap<int, QVariant> where { { OrgIdRole, org }, { EkidRole, ekid } };
        const QMap<int, QVariant> values { { OrgIdRole, org }, { EkidRole, ekid }, { LastDateRole, lastDate },
            { VersionRole, 1 } };
        if (!selectOneRow({ IdRole }, where).isEmpty()) {
            updateOneRow(values, where);
        } else {
            QMap<int, QVariant> row = values;
            row.insert(UserPicRole, QStringLiteral(""));
            insertOneRow(row);
        }
    }
    database->commit();
}

QString UserPicTableModel::getUpdateLastDate()
{
    QSqlQuery query = newQuery();
    // max() yields a row even when nothing matches, with a null that becomes the empty string, so
    // a failed query and an organisation without dates give the same answer.
    if (!execQuery(query, QStringLiteral("select max(lastdate) from userpic where orgid = ?"),
            { DataManager::getInstance()->orgId() })
        || !query.next())
        return QString();
    return query.value(0).toString();
}

QString UserPicTableModel::getLoginUserPic()
{
    QSqlQuery query = newQuery();
    if (!execQuery(query, QStringLiteral("select userpic from userpic where orgid = ? and ekid = ?"),
            { DataManager::getInstance()->orgId(), DataManager::getInstance()->myselfText() })
        || !query.next())
        return QLatin1String(DefaultPicUrl);
    return query.value(0).toString();
}

// Look-up and write happen under one lock, so two threads cannot both find no row and both insert.
// lastdate is left out: an update keeps the date that getUpdateLastDate relies on.
void UserPicTableModel::storePic(const QString &orgid, const QString &ekid, const QString &location)
{
    const QMap<int, QVariant> where { { OrgIdRole, orgid }, { EkidRole, ekid } };
    const QMap<int, QVariant> values { { OrgIdRole, orgid }, { EkidRole, ekid }, { UserPicRole, location },
        { VersionRole, 0 } };
    QMutexLocker writer(&CDatabase::getInstance()->m_mutex);
    const quint64 before = SqlConnections::writesTo(kTable);
    if (!picRow(orgid, ekid).isEmpty())
        updateOneRow(values, where);
    else
        insertOneRow(values);
    forgetWritten({ orgid, ekid }, before);
}

bool UserPicTableModel::markChanged(const QString &orgid, const QString &ekid)
{
    QMutexLocker writer(&CDatabase::getInstance()->m_mutex);
    const quint64 before = SqlConnections::writesTo(kTable);
    const bool stored = !picRow(orgid, ekid).isEmpty();
    // Not stored yet: a row to fetch, as a change list makes it.
    const bool written = stored
        ? updateOneRow({ { VersionRole, 1 } }, { { OrgIdRole, orgid }, { EkidRole, ekid } })
        : insertOneRow({ { OrgIdRole, orgid }, { EkidRole, ekid }, { UserPicRole, QStringLiteral("") }, { VersionRole, 1 } });
    forgetWritten({ orgid, ekid }, before);
    return written;
}

bool UserPicTableModel::removeEmpPic(const QString &orgid, const QString &ekid)
{
    QMutexLocker writer(&CDatabase::getInstance()->m_mutex);
    const quint64 before = SqlConnections::writesTo(kTable);
    // The location has to be read before the row goes. Without a row it is empty, and
    // removeCachedFile returns at once.
    removeCachedFile(picRow(orgid, ekid).value(UserPicRole).toString());
    const bool removed = deleteOneRow({ { OrgIdRole, orgid }, { EkidRole, ekid } });
    forgetWritten({ orgid, ekid }, before);
    return removed;
}

void UserPicTableModel::removeCachedFile(const QString &location)
{
    if (!location.startsWith(QLatin1String("file:///")))
        return;
    // Only a file of the picture cache is ours to delete, whatever the row says.
    const QFileInfo file(QUrl(location).toLocalFile());
    // Canonical paths resolve links and "..": with the cache at /a/img, the file /a/img/../x.png
    // lies in /a and stays. Files in a subfolder stay as well. The path is empty when the folder
    // does not exist.
    const QString cache = QDir(DataManager::getInstance()->getImageDir()).canonicalPath();
    if (!cache.isEmpty() && file.exists() && file.isFile() && file.absoluteDir().canonicalPath() == cache)
        QFile::remove(file.absoluteFilePath());
}

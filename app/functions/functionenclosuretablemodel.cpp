/*
 * Stores and reads back the attachment rows of office records. Queries are limited to the
 * organisation and account current at the time of the call, so rows of another login are neither
 * read nor changed. Replacing a record's list clears the old rows and inserts the new ones within
 * one transaction; afterwards a single attachment is found, given a new path or deleted by record
 * id and MD5. Deletes and path updates go through write(), while the lookups share rows() and
 * entryOf().
 */
#include "functionenclosuretablemodel.h"

#include "datamanager.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "sqlconnections.h"
#include "sqltransaction.h"

#include <QMutexLocker>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

// Asked anew on each call and not kept in the model, so a change of organisation takes effect with
// the next query.
QString currentOrg()
{
    return DataManager::getInstance()->orgId();
}

QString currentAccount()
{
    return DataManager::getInstance()->myselfText();
}

} // namespace

FunctionEnClosureTableModel::FunctionEnClosureTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("functionenclosure"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("FunctionEnClosureTableModel") }, EKSDK_NAMESPACE::Trace);
}

FunctionEnClosureTableModel::~FunctionEnClosureTableModel() = default;

QHash<int, QByteArray> FunctionEnClosureTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { FunctionIdRole, "functionid" }, { FunctionTypeRole, "functiontype" },
        { EnclosureTypeRole, "enclosuretype" }, { EnclosureNameRole, "enclosurename" },
        { EnclosurePathRole, "enclosurepath" }, { EnclosureMd5Role, "enclosuremd5" }, { CreateDateRole, "createdate" },
        { SuffixRole, "suffix" }, { EnclosureSizeRole, "enclosuresize" }, { UploadRole, "upload" },
        { ExtraRole, "extra" } };
    return names;
}

// Without a dot lastIndexOf gives -1, so mid starts at 0 and returns the whole name: "README"
// stays "README", while "plan.tar.gz" gives "gz". A name ending in a dot gives an empty suffix.
QString FunctionEnClosureTableModel::suffixOf(const QString &name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

// Runs one changing statement under the shared write mutex, which is released on return. The
// values fill the question marks by position, so a caller's list must follow the order in its SQL
// text.
bool FunctionEnClosureTableModel::write(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = newQuery();
    QMutexLocker writer(&SqlConnections::writeMutex());
    return execQuery(query, sql, values);
}

void FunctionEnClosureTableModel::updateFunctionEnClosureInfo(int funcType, QString funcId, QVariant variant)
{
    SqlTransaction transaction(databaseFile());
    // Clears by record id alone, whatever the function type, so rows kept for this id under
    // another type go too. With an empty list this is the only change made.
    clearEnclosureFilesByFuncid(funcId);
    for (const QVariant &item : variant.toList()) {
        const QVariantMap entry = item.toMap();
        QMap<int, QVariant> row { { OrgIdRole, currentOrg() }, { LoginEkidRole, currentAccount() },
            { EnclosureMd5Role, entry.value(QStringLiteral("enclosuremd5")).toString() }, { FunctionIdRole, funcId },
            { FunctionTypeRole, funcType } };
        // The record was just cleared, so a hit here is an earlier entry of the same list with
        // this MD5, and the later one is skipped. The lookup must run before the other columns are
        // added to row; otherwise a repeat under a different name would not match.
        if (!selectOneRow({ IdRole }, row).isEmpty())
            continue;
        const QString name = entry.value(QStringLiteral("enclosurename")).toString();
        QString suffix = entry.value(QStringLiteral("suffix")).toString();
        if (suffix.isEmpty())
            suffix = suffixOf(name);
        row.insert(EnclosureTypeRole, EkJsonNumber::toInt(entry.value(QStringLiteral("enclosuretype"))));
        row.insert(EnclosureNameRole, name);
        row.insert(EnclosurePathRole, entry.value(QStringLiteral("enclosurepath")).toString());
        row.insert(CreateDateRole, entry.value(QStringLiteral("createdate")).toString());
        row.insert(SuffixRole, suffix);
        row.insert(EnclosureSizeRole, entry.value(QStringLiteral("enclosuresize")).toString());
        row.insert(UploadRole, EkJsonNumber::toInt(entry.value(QStringLiteral("upload"))));
        row.insert(ExtraRole, QString(QLatin1String("")));
        replaceOneRow(row);
    }
    transaction.commit();
}

bool FunctionEnClosureTableModel::clearEnclosureFilesByFuncid(const QString &funcId)
{
    return write(QStringLiteral("delete from functionenclosure where orgid = ? and loginekid = ? and functionid = ?"),
        { currentOrg(), currentAccount(), funcId });
}

QList<QMap<int, QVariant>> FunctionEnClosureTableModel::rows(const QString &funcId, const QString &md5)
{
    QMap<int, QVariant> where { { OrgIdRole, currentOrg() }, { LoginEkidRole, currentAccount() },
        { FunctionIdRole, funcId } };
    // A null MD5 means no condition, which selects the whole record; an empty but non-null one is
    // still compared.
    if (!md5.isNull())
        where.insert(EnclosureMd5Role, md5);
    return selectMultiRow({}, where);
}

// Uses the keys that updateFunctionEnClosureInfo reads, but leaves out createdate and the record
// id.
QVariantMap FunctionEnClosureTableModel::entryOf(const QMap<int, QVariant> &row)
{
    return { { QStringLiteral("enclosuremd5"), row.value(EnclosureMd5Role).toString() },
        { QStringLiteral("enclosurename"), row.value(EnclosureNameRole).toString() },
        { QStringLiteral("enclosurepath"), row.value(EnclosurePathRole).toString() },
        { QStringLiteral("suffix"), row.value(SuffixRole).toString() },
        { QStringLiteral("enclosuresize"), row.value(EnclosureSizeRole).toString() },
        { QStringLiteral("enclosuretype"), row.value(EnclosureTypeRole).toInt() },
        { QStringLiteral("upload"), row.value(UploadRole).toInt() } };
}

QVariantList FunctionEnClosureTableModel::getEnClosureByFuncid(const QString &funcId)
{
    QVariantList list;
    for (const QMap<int, QVariant> &row : rows(funcId)) {
        QVariantMap entry = entryOf(row);
        entry.insert(QStringLiteral("functionid"), funcId);
        list.append(entry);
    }
    return list;
}

QVariantMap FunctionEnClosureTableModel::getEnclosureInfo(const QString &funcId, const QString &md5)
{
    // A null MD5 is replaced first, because rows() would drop the condition and hand back an
    // arbitrary attachment of the record.
    const QList<QMap<int, QVariant>> found = rows(funcId, md5.isNull() ? QString(QLatin1String("")) : md5);
    return found.isEmpty() ? QVariantMap() : entryOf(found.first());
}

bool FunctionEnClosureTableModel::updatePathInfo(const QString &funcId, const QString &md5, const QString &path)
{
    return write(QStringLiteral("update functionenclosure set enclosurepath = ? where orgid = ? and loginekid = ? and "
                                "functionid = ? and enclosuremd5 = ?"),
        { path, currentOrg(), currentAccount(), funcId, md5 });
}

// Empty when there is no such attachment, since the lookup then gives an empty map.
QString FunctionEnClosureTableModel::getFilePath(const QString &funcId, const QString &md5)
{
    return getEnclosureInfo(funcId, md5).value(QStringLiteral("enclosurepath")).toString();
}

// Deletes the table row only; the file at the stored path is not touched here.
bool FunctionEnClosureTableModel::delEnclosureFile(const QString &funcId, const QString &md5)
{
    return write(QStringLiteral("delete from functionenclosure where orgid = ? and loginekid = ? and functionid = ? "
                                "and enclosuremd5 = ?"),
        { currentOrg(), currentAccount(), funcId, md5 });
}

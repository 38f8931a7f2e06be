/*
 * Reads and updates organisation rows in the enterprise table, each statement narrowed to the
 * account that ownEkid() gives. An organisation list enters through addEnterprise, which changes
 * stored rows only where the list is newer, and getEnterprise reads them back. The date getters
 * and setters share cursor() and setCursor(), which take the organisation from DataManager at the
 * moment of the call, so the session's organisation has to be set before they are used.
 */
#include "enterprisetablemodel.h"

#include "datamanager.h"
#include "eklog.h"
#include "ekloggermanager.h"
#include "sqltransaction.h"

EnterpriseTableModel::EnterpriseTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("enterprise"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("EnterpriseTableModel") }, EKSDK_NAMESPACE::Trace);
}

EnterpriseTableModel::~EnterpriseTableModel() = default;

QHash<int, QByteArray> EnterpriseTableModel::roleNames() const
{
    // Where the SQL text in this file names a column, it uses the spelling given here, so a
    // renamed column has to change in both places.
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { OrgIdRole, "orgid" },
        { ShortNameRole, "shortname" },
        { NameRole, "name" },
        { VersionRole, "version" },
        { PasswordRole, "password" },
        { LastDateRole, "lastdate" },
        { ExtraRole, "extra" },
        { CrmLastDateRole, "crmlastdate" },
        { FileShareLastDateRole, "filesharelastdate" },
        { FolderShareLastDateRole, "foldersharelastdate" },
    };
    return names;
}

void EnterpriseTableModel::addEnterprise(QVariant variant)
{
    EkLog_Trace(logModule(), QStringLiteral("addEnterprise"));
    // Held over the whole loop, so that the updates of one list are committed together; a variant
    // that is no list gives no entries and still reaches commit().
    SqlTransaction transaction(databaseFile());
    const QVariantList entries = variant.toList();
    for (const QVariant &item : entries) {
        const QVariantMap entry = item.toMap();
        const QMap<int, QVariant> where { { LoginEkidRole, ownEkid() },
            { OrgIdRole, entry.value(QStringLiteral("orgid")).toString() } };
        // With version 7 stored, an entry of version 7 or 5 changes nothing and one of 8 is
        // written; an entry without a version counts as 0. The row is read again for each entry,
        // so a repeated organisation is measured against what the earlier entry left.
        const QMap<int, QVariant> stored = selectOneRow({}, where);
        // A new organisation is not added here, and an entry not newer than the stored one is skipped.
        if (stored.isEmpty()
            || stored.value(VersionRole).toInt() >= entry.value(QStringLiteral("version")).toInt())
            continue;
        // The version is written with the names, so the same list coming again is skipped. The
        // date columns are not in the set, which keeps a merge from moving any cursor.
        updateOneRow({ { ShortNameRole, entry.value(QStringLiteral("shortname")) },
                         { VersionRole, entry.value(QStringLiteral("version")).toInt() },
                         { ExtraRole, entry.value(QStringLiteral("extra")) } },
            where);
    }
    EkLog_Trace(logModule(), QStringLiteral("addEnterprise over"));
    transaction.commit();
}

QVariantList EnterpriseTableModel::getEnterprise()
{
    QVariantList list;
    QSqlQuery query = newQuery();
    // A failed query gives the same empty list as an account without organisations.
    if (!execQuery(query, QStringLiteral("select orgid, shortname from enterprise where loginekid = ? order by extra"),
            { ownEkid() }))
        return list;
    while (query.next())
        list << QVariantMap { { QStringLiteral("orgid"), query.value(0) }, { QStringLiteral("shortname"), query.value(1) } };
    return list;
}

QString EnterpriseTableModel::getPassword(QString orgId)
{
    return firstValue(
        QStringLiteral("select password from enterprise where loginekid = ? and orgid = ? "), { ownEkid(), orgId })
        .toString();
}

// A column name cannot be bound as a value, so it is put into the SQL text; pass only a fixed
// column name, as the getters below do. A failed query or a missing row gives an invalid QVariant.
QVariant EnterpriseTableModel::cursor(const QString &column)
{
    QSqlQuery query = newQuery();
    if (execQuery(query,
            QStringLiteral("select %1 from enterprise where loginekid = ? and orgid = ? ").arg(column),
            { ownEkid(), DataManager::getInstance()->orgId() })
        && query.next())
        return query.value(0);
    return QVariant();
}

bool EnterpriseTableModel::setCursor(int role, double date)
{
    // The date is not compared with the stored one here, so a caller can also move a cursor back.
    return updateOneRow(
        { { role, date } }, { { LoginEkidRole, ownEkid() }, { OrgIdRole, DataManager::getInstance()->orgId() } });
}

QVariant EnterpriseTableModel::getCrmLastDate()
{
    const QVariant value = cursor(QStringLiteral("crmlastdate"));
    return value.isValid() ? value : QVariant(0);
}

bool EnterpriseTableModel::updateCrmLastDate(double date)
{
    return setCursor(CrmLastDateRole, date);
}

double EnterpriseTableModel::getFileShareLastDate()
{
    // An invalid value converts to 0, so a missing row reads like a cursor that was never moved.
    return cursor(QStringLiteral("filesharelastdate")).toDouble();
}

bool EnterpriseTableModel::updateFileShareLastDate(double date)
{
    return setCursor(FileShareLastDateRole, date);
}

double EnterpriseTableModel::getFolderShareLastDate()
{
    return cursor(QStringLiteral("foldersharelastdate")).toDouble();
}

bool EnterpriseTableModel::updateFolderShareLastDate(double date)
{
    return setCursor(FolderShareLastDateRole, date);
}

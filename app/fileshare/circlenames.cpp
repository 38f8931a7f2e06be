/*
 * Reads the circle tables with direct SQL on CDatabase's connection for the logged-in account.
 * Each call queries the database anew and keeps nothing between calls.
 */
#include "circlenames.h"

#include "cdatabase.h"
#include "datamanager.h"

#include <QSqlQuery>
#include <QVariantMap>

namespace {

QSqlQuery run(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    // A failed query is returned like a good one: its next() answers false, so the callers give an
    // empty list, a null name or false.
    query.exec();
    return query;
}

QString account()
{
    return QString::number(DataManager::getInstance()->getMyself()->ekid);
}

} // namespace

QVariantList CircleNames::circles()
{
    QSqlQuery query = run(QStringLiteral("select circleid, circlename from circle where loginekid = ? and orgid = ? "),
        { account(), DataManager::getInstance()->orgId() });
    QVariantList list;
    while (query.next())
        list << QVariantMap { { QStringLiteral("circleid"), query.value(0).toString() },
            { QStringLiteral("circlename"), query.value(1).toString() } };
    return list;
}

QString CircleNames::nameById(const QString &circleid)
{
    QSqlQuery query
        = run(QStringLiteral("select circlename from circle where loginekid = ? and orgid = ? and circleid = ? "),
            { account(), DataManager::getInstance()->orgId(), circleid });
    return query.next() ? query.value(0).toString() : QString();
}

bool CircleNames::isAdministrator(const QString &circleid)
{
    // The account is bound twice, once as the login the stored rows belong to and once as the
    // member looked up; a missing member row counts as not an administrator.
    QSqlQuery query = run(
        QStringLiteral("select usertype from circleuser where loginekid = ? and circleid = ? and userekid = ? "),
        { account(), circleid, account() });
    return query.next() && query.value(0).toInt() == 1;
}

#pragma once

#include "cdatabase.h"
#include "datamanager.h"

#include <QSqlQuery>
#include <QString>

#include <initializer_list>

// The program's database in the test's temporary HOME, for tests of its tables: who is logged
// in, emptying the tables a test fills, counting their rows. Table names are the test's own.
class TableFixture
{
public:
    // The account and organisation the tables confine their rows to.
    static void logInAs(quint32 ekid, const QString &orgId = QStringLiteral("1001"))
    {
        EKSDK_NAMESPACE::EkContact me;
        me.ekid = ekid;
        DataManager::getInstance()->setMyself(me);
        DataManager::getInstance()->setOrgId(orgId);
    }

    // Empties the tables, then logs in as 10001 of organisation 1001.
    static void reset(std::initializer_list<const char *> tables)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        for (const char *table : tables)
            query.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        logInAs(10001);
    }

    // The rows of a table; -1 when it cannot be read.
    static int count(const QString &table)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec(QStringLiteral("select count(*) from %1").arg(table));
        return query.next() ? query.value(0).toInt() : -1;
    }
};

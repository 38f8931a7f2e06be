#pragma once

#include "cdatabase.h"
#include "datamanager.h"
#include "ekasynctask.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTest>

#include <initializer_list>
#include <memory>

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

    // The first value of every row a statement gives.
    static QStringList column(const QString &sql)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec(sql);
        QStringList found;
        while (query.next())
            found << query.value(0).toString();
        return found;
    }

    // Starts a merge task and waits for its end. The end is queued to this thread, so that a task
    // ending before the wait begins is not missed.
    static bool runToEnd(EKSDK_NAMESPACE::EkAsyncTask *task, int timeoutMs = 10000)
    {
        auto ended = std::make_shared<bool>(false);
        QObject::connect(
            task, &QThread::finished, qApp, [ended] { *ended = true; }, Qt::QueuedConnection);
        task->start();
        return QTest::qWaitFor([ended] { return *ended; }, timeoutMs);
    }
};

#pragma once

#include "cdatabase.h"

#include <QSqlQuery>
#include <QTest>

// Plain statements on the test's database for the circle table tests (reading: TableFixture).
namespace CircleTestSql {

inline void exec(const QString &sql)
{
    QVERIFY2(QSqlQuery(CDatabase::getInstance()->connection()).exec(sql), qPrintable(sql));
}

} // namespace CircleTestSql

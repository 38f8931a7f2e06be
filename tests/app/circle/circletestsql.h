#pragma once

#include "cdatabase.h"

#include <QSqlQuery>
#include <QStringList>
#include <QTest>

// Plain statements on the test's database for the circle table tests.
namespace CircleTestSql {

// The first column of every row.
inline QStringList column(const QString &sql)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    QStringList values;
    if (query.exec(sql)) {
        while (query.next())
            values << query.value(0).toString();
    }
    return values;
}

inline void exec(const QString &sql)
{
    QVERIFY2(QSqlQuery(CDatabase::getInstance()->connection()).exec(sql), qPrintable(sql));
}

} // namespace CircleTestSql

/*
 * Sets up the starting state that the catalogue tests share and builds replies in the shape the
 * controller's slots and the table models take. The default account of catalogueReply() is the one
 * those tests log in with in init(), 10001 of organisation 1001, so a reply made without naming an
 * account counts as their own.
 */
#pragma once

#include "cdatabase.h"
#include "datamanager.h"
#include "ekcontact.h"

#include <QJsonObject>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>

// Fixtures of the catalogue and notepad tests: the logged-in account, emptied tables and the
// service's catalogue entries.
namespace FunctionTest {

// Gives null when the model registered under that name is not a Model, so name and type have to be
// chosen as a pair.
template <typename Model> Model *table(const char *name)
{
    return qobject_cast<Model *>(CDatabase::getInstance()->getModel(QLatin1String(name)));
}

// Sets the account locally, with no service involved. A test may call it again halfway to look at
// the tables as another account.
inline void logInAs(quint32 ekid, const QString &orgId)
{
    EKSDK_NAMESPACE::EkContact me;
    me.ekid = ekid;
    DataManager::getInstance()->setMyself(me);
    DataManager::getInstance()->setOrgId(orgId);
}

// SQL cannot bind a table name as a value, so it is joined into the statement; callers pass fixed
// names.
inline void clearTables(const QStringList &tables)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    for (const QString &name : tables)
        query.exec(QStringLiteral("delete from ") + name);
}

// Gives -1 when no count could be read, which keeps a failed query apart from an empty table's 0.
inline int count(const QString &name)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.exec(QStringLiteral("select count(*) from ") + name);
    return query.next() ? query.value(0).toInt() : -1;
}

// One catalogue entry as the library delivers it; category 1 unless functype says a title row.
inline QVariantMap entry(
    int id, const QString &caption, const QString &icon, int itype, int functype, double datetime = 45000.0)
{
    // An istatus of 1 is a function on offer; tests of withdrawn functions overwrite it with 2.
    return { { "id", id }, { "caption", caption }, { "jpgname", icon }, { "itype", itype }, { "functype", functype },
        { "datetime", datetime }, { "istatus", 1 }, { "mode", 0 }, { "url", "" }, { "memo", "" },
        { "parameter", QJsonObject { { "funtypecode", 1 }, { "funtypename", "办公" }, { "funtypeorder", 1 } } } };
}

inline QVariantMap catalogueReply(const QVariantList &entries, int orgId = 1001, int ekid = 10001)
{
    return { { "orgid", orgId }, { "ekid", ekid }, { "type", 0 }, { "result", 0 }, { "funclist", entries } };
}

} // namespace FunctionTest

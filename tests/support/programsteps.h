#pragma once

#include "cdatabase.h"
#include "devserverprocess.h"
#include "ekglobal.h"
#include "orgarchcontroller.h"
#include "sdkdatamanager.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QVariantMap>

// Steps of tests that run the program's own controllers in the test process (they link ekvoapp).
namespace ProgramSteps {

// The program's organisation log-in against the stand-in; the loginOrgResult map, empty when none
// came in time.
inline QVariantMap logIn(const DevServerProcess &server, const QString &userNo, const QString &password,
    const QString &orgId = QStringLiteral("1001"), int timeoutMs = 20000)
{
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->initGlobalContext(QStringLiteral("test"));
    EKSDK_NAMESPACE::DataManager::getInstance()->loginHost = QStringLiteral("127.0.0.1");
    EKSDK_NAMESPACE::DataManager::getInstance()->loginPort = server.loginPort();
    QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
    OrgArchController::getInstance()->loginOrg(
        QVariantMap { { QStringLiteral("userno"), userNo }, { QStringLiteral("orgid"), orgId },
            { QStringLiteral("password"), password }, { QStringLiteral("rememberpassword"), false },
            { QStringLiteral("autologin"), false }, { QStringLiteral("clearAll"), true } });
    if (!answers.wait(timeoutMs))
        return {};
    return answers.first().first().toMap();
}

// The first column of a statement's first row as a number; -1 when it has none.
inline int count(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

} // namespace ProgramSteps

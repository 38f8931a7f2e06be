/*
 * Finds the organisation id for accounts typed without one: the log-in file's value, or the
 * built-in id when that value is empty.
 */
#include "loginlogic.h"

#include "logincontroller.h"

#include <QCoreApplication>

const char *const LoginLogic::ServiceDefaultOrgId = "81000001";

QString LoginLogic::defaultOrgId() const
{
    return defaultOrgIdIn(QCoreApplication::applicationDirPath());
}

QString LoginLogic::defaultOrgIdIn(const QString &folder)
{
    const QString orgId = LoginController::loginFileValue(folder, QStringLiteral("DefaultOrgId"));
    return orgId.isEmpty() ? QLatin1String(ServiceDefaultOrgId) : orgId;
}

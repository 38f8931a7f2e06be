#pragma once

#include <QString>

// The log-in form's default organisation: DefaultOrgId of ekvologin.xml beside the program, else
// the service's default organisation.
class LoginLogic
{
public:
    QString defaultOrgId() const;
    static QString defaultOrgIdIn(const QString &folder);

    static const char *const ServiceDefaultOrgId;
};

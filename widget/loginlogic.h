#pragma once

#include <QString>

class AccountTableModel;

// The log-in form's default organisation: DefaultOrgId of ekvologin.xml beside the program, else
// the service's default organisation.
class LoginLogic
{
public:
    explicit LoginLogic(AccountTableModel *accounts);

    QString defaultOrgId() const;
    static QString defaultOrgIdIn(const QString &folder);

    static const char *const ServiceDefaultOrgId;

private:
    AccountTableModel *m_accounts;
};

#pragma once

#include <QString>

// One remembered account as the widget log-in window reads it, without its password; the defaults
// mark a record that no row filled.
struct ACCOUNT_INFO
{
    int id = -1;
    int orgid = -1;
    QString userid;
    // A password is kept in the keyring (AccountTableModel::readPassword reads it).
    bool rememberPassword = false;
    QString orgname;
    int ekid = -1;
    bool autologin = false;
};

#pragma once

#include <QString>

// One remembered account as the widget log-in window reads it; the defaults mark a record that no
// row filled.
struct ACCOUNT_INFO
{
    int id = -1;
    int orgid = -1;
    QString userid;
    QString password;
    QString orgname;
    int ekid = -1;
    bool autologin = false;
};

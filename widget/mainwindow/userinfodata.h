#pragma once

#include <QString>

// The logged-in user as the main window hands it to its left column.
struct USER_INFO_DATA
{
    QString ekid;
    QString loginName;
    QString orgId;
    QString shortName;
    QString phone;
};

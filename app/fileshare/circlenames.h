#pragma once

#include <QString>
#include <QVariantList>

// What the shared folders read of the circle tables: the account's circles in the current
// organisation, a circle's name, and whether the account administers a circle.
class CircleNames
{
public:
    // {"circleid", "circlename"} per circle, in the table's order.
    static QVariantList circles();
    // A null text when the circle is not stored.
    static QString nameById(const QString &circleid);
    // The account's member row of that circle has usertype 1.
    static bool isAdministrator(const QString &circleid);
};

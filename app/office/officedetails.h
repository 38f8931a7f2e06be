#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

class QAbstractItemModel;

// What the plan and schedule controllers do alike: edit maps on the wire, the records of a list
// that run on a day, and the two maps made of a details answer.
class OfficeDetails
{
public:
    // "startdate" and "enddate" of an edit map ("yyyy-MM-dd hh:mm:ss") as day numbers; both keys
    // are set even when the map lacks them.
    static QVariantMap withDayNumbers(QVariantMap edit);
    // Whether a record from start to end (list texts "yyyy-MM-dd hh:mm:ss") runs on the day.
    static bool covers(const QVariant &start, const QVariant &end, const QDate &day);
    // The day of a "yyyyMMdd" text; invalid otherwise.
    static QDate day(const QString &text);
    // The rows of a list that run on a day: the values of idRole (and "orgid") per row, in order.
    static QList<QVariantMap> rowsOnDay(const QAbstractItemModel *model, const QDate &day, int idRole,
        const QString &idKey, int orgRole, int startRole, int endRole);
    // A details answer for the views: every entry with its author's "name" and "referdate" as text.
    static QVariantMap shown(QVariantMap answer);
    // The values of a list row for the given keys, each read from the role of that name.
    static QVariantMap record(const QAbstractItemModel *model, int row, const QStringList &keys);
    // The first row whose idRole value equals id; -1 when none.
    static int rowOfId(const QAbstractItemModel *model, int idRole, int id);
};

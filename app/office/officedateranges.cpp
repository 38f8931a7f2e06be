/*
 * Works out calendar periods with QDate arithmetic and returns them as pairs of texts. planType()
 * and quick() pick a first and a last day from the date part of now, and days() formats them, so
 * the time of day given does not affect the result. A type or name without a branch gives an empty
 * map.
 */
#include "officedateranges.h"

QVariantMap OfficeDateRanges::days(const QDate &first, const QDate &last)
{
    return { { QStringLiteral("startdate"), QDateTime(first, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) },
        { QStringLiteral("enddate"), QDateTime(last, QTime(23, 59, 59)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } };
}

QDate OfficeDateRanges::nextMonday(const QDate &today)
{
    // Qt numbers Monday 1 to Sunday 7, so the step runs from 7 days down to 1: on a Monday the
    // result is the Monday after, never today.
    return today.addDays(8 - today.dayOfWeek());
}

QDate OfficeDateRanges::lastOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), day.daysInMonth());
}

QVariantMap OfficeDateRanges::planType(int type, const QDateTime &now)
{
    const QDate today = now.date();
    switch (type) {
    case 0: {
        // The second half of the year begins in June.
        const QDate first(today.year(), today.month() <= 5 ? 1 : 6, 1);
        return days(first, QDate(today.year(), first.month() == 1 ? 6 : 12, first.month() == 1 ? 30 : 31));
    }
    case 1:
        return days(nextMonday(today), nextMonday(today).addDays(6));
    case 2: {
        // addMonths() clips the day to the target month, so 31 January moves into February and not
        // past it.
        const QDate moved = today.addMonths(1);
        const QDate first(moved.year(), moved.month(), 1);
        return days(first, lastOfMonth(first));
    }
    case 3: {
        const int quarter = (today.month() - 1) / 3;
        // In May quarter is (5 - 1) / 3 = 1 and the start month 1 * 3 + 4 = 7, so 1 July to 30
        // September. From October quarter is 3 and the formula would give month 13, hence next
        // year's January.
        const QDate first = quarter == 3 ? QDate(today.year() + 1, 1, 1) : QDate(today.year(), quarter * 3 + 4, 1);
        return days(first, lastOfMonth(first.addMonths(2)));
    }
    case 4:
        return days(QDate(today.year() + 1, 1, 1), QDate(today.year() + 1, 12, 31));
    case 5:
        return days(today.addDays(1), today.addDays(1));
    default:
        return {};
    }
}

QVariantMap OfficeDateRanges::quick(const QString &name, const QDateTime &now)
{
    const QDate today = now.date();
    if (name == QStringLiteral("今天"))
        return days(today, today);
    if (name == QStringLiteral("明天"))
        return days(today.addDays(1), today.addDays(1));
    if (name == QStringLiteral("本周")) {
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return days(monday, monday.addDays(6));
    }
    if (name == QStringLiteral("下周"))
        return days(nextMonday(today), nextMonday(today).addDays(6));
    if (name == QStringLiteral("本月"))
        return days(QDate(today.year(), today.month(), 1), lastOfMonth(today));
    if (name == QStringLiteral("下月")) {
        const QDate moved = today.addMonths(1);
        const QDate first(moved.year(), moved.month(), 1);
        return days(first, lastOfMonth(first));
    }
    return {};
}

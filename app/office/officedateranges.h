#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// The periods the plan and schedule editors fill in: {"startdate", "enddate"} as
// "yyyy-MM-dd hh:mm:ss", from the moment given. Weeks run Monday to Sunday.
class OfficeDateRanges
{
public:
    // By plan type: 0 the half-year (from 1 January in January to May, else from 1 June; to the end
    // of June or of December), 1 next week, 2 next month, 3 next quarter, 4 next year, 5 tomorrow.
    static QVariantMap planType(int type, const QDateTime &now);
    // By quick range: "今天", "明天", "本周", "下周", "本月", "下月"; empty for any other.
    static QVariantMap quick(const QString &name, const QDateTime &now);

private:
    static QVariantMap days(const QDate &first, const QDate &last);
    static QDate nextMonday(const QDate &today);
    static QDate lastOfMonth(const QDate &day);
};

#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What the customer register's editors accept, for the views of both interfaces: the customer
// editor's fields with their input rules and the checks of its save, and the checks of a visit
// record's save. The views only show the fields and the texts these give.
class OrgCrmFormCheck
{
public:
    // Minutes before the appointment of the six reminder choices, in the order of "warnlist".
    static const QList<int> &warnMinutes();

    // The customer editor's fields in their order, each {"key", "label", "hint", "most", "rule"}:
    // "most" the longest input, "rule" the pattern the whole input must match ("" for none).
    static QVariantList customerFields();
    // The editor's fields filled from a customer map (getOrgCrmUserInfoByUserId): key to text.
    static QVariantMap customerFieldValues(const QVariantMap &customer);
    // Why the editor's fields (key to text) may not be saved; the empty text when they may.
    static QString customerProblem(const QVariantMap &fields);

    // The checks of a visit record's save, with the six reminder choices ticked as in warnlist:
    // {"message": why it may not be saved, or "", "warnlist": the choices left ticked}. A chosen
    // reminder whose moment has passed is unticked and named; an appointment before now is
    // refused (with the new record's or the edit's text) while a reminder is chosen.
    static QVariantMap recordProblem(const QString &crmuserid, const QString &runtime, const QVariantList &warnlist,
        bool isNew, const QDateTime &now = QDateTime::currentDateTime());
};

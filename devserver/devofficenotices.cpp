/*
 * Tells the people named in a plan or a schedule about a change to it. Each of the two entry
 * points builds one JSON entry from the record, turns the record's text lists into account numbers
 * and pushes the entry to each account in turn. The account that made the change is left out.
 */
#include "devofficenotices.h"

#include "devrequest.h"
#include "devstate.h"
#include "devsystemnotices.h"
#include "ekutils.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

// Sent as the type of the pushed object, which tells the client what kind of record the entry
// describes.
const int kPlanNotice = 1;
const int kScheduleNotice = 2;

QString dateText(double dayNumber)
{
    return EKSDK_NAMESPACE::EkUtils::doubleToDateTime(dayNumber).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The accounts a list of user numbers, account numbers or phones names, but the actor.
QList<quint32> named(const DevState &state, quint32 orgId, const QByteArray &list, quint32 actor)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    QList<quint32> accounts;
    for (const QString &item : QString::fromUtf8(list).split(separators, Qt::SkipEmptyParts)) {
        const DevAccount *account = state.findEmployee(orgId, item.trimmed());
        // Unknown names, the actor and repeats drop out, and the order stays. If 12 and 34 are
        // colleagues, "12; 34,12" gives each of them once.
        if (account && account->ekid != actor && !accounts.contains(account->ekid))
            accounts.append(account->ekid);
    }
    return accounts;
}

template <typename Record> QJsonObject notice(const Record &record, quint32 actor)
{
    // One template serves both records because they share these field names. The createekid is the
    // account making this change.
    return { { QStringLiteral("createekid"), double(actor) }, { QStringLiteral("sname"), QString::fromUtf8(record.caption) },
        { QStringLiteral("createdate"), dateText(record.created) }, { QStringLiteral("editdate"), dateText(record.changed) },
        { QStringLiteral("startdate"), dateText(record.start) }, { QStringLiteral("enddate"), dateText(record.end) } };
}

void push(const DevRequest &request, quint32 orgId, quint32 ekid, int type, const QJsonObject &entry)
{
    DevSystemNotices::pushNotice(request.server(), ekid, orgId,
        QJsonObject { { QStringLiteral("type"), type }, { QStringLiteral("data"), QJsonArray { entry } } });
}

} // namespace

void DevOfficeNotices::plan(const DevRequest &request, const DevAccount &actor, const DevPlan &plan, int editType)
{
    QJsonObject entry = notice(plan, actor.ekid);
    entry.insert(QStringLiteral("projectid"), plan.id);
    entry.insert(QStringLiteral("etype"), editType);
    // Kept in a variable because the reviewers are checked against it below.
    const QList<quint32> executors = named(request.state(), actor.orgId, plan.users, actor.ekid);
    for (quint32 ekid : executors) {
        // Inserting replaces the value under the key, so one entry object can serve both roles.
        entry.insert(QStringLiteral("usertype"), 0);
        push(request, actor.orgId, ekid, kPlanNotice, entry);
    }
    for (quint32 ekid : named(request.state(), actor.orgId, plan.reviewers, actor.ekid)) {
        // Someone on both lists gets a single notice, as executor.
        if (executors.contains(ekid))
            continue;
        entry.insert(QStringLiteral("usertype"), 1);
        push(request, actor.orgId, ekid, kPlanNotice, entry);
    }
}

void DevOfficeNotices::schedule(
    const DevRequest &request, const DevAccount &actor, const DevSchedule &schedule, int editType)
{
    QJsonObject entry = notice(schedule, actor.ekid);
    entry.insert(QStringLiteral("jobid"), schedule.id);
    // The key is edittype here, while a plan's entry uses etype.
    entry.insert(QStringLiteral("edittype"), editType);
    entry.insert(QStringLiteral("usertype"), 0);
    for (quint32 ekid : named(request.state(), actor.orgId, schedule.users, actor.ekid))
        push(request, actor.orgId, ekid, kScheduleNotice, entry);
}

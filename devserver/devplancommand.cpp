/*
 * Handles project plans: it resolves the acting account, reads the common head, and passes the
 * remaining body to the function for the sub-command. Each of these reads all its fields before
 * acting, so an incomplete body changes nothing. Access by plan number goes through one look-up
 * that yields null for a plan the account may not see. Changes and progress reports update the
 * stored plan, and the lists then find it by its change date. Plans stay in the organisation's
 * store after deletion, so code that writes to one has to test for that mark itself.
 */
#include "devplancommand.h"

#include "devlog.h"
#include "devofficechange.h"
#include "devofficenotices.h"
#include "devofficestore.h"
#include "devofficewire.h"
#include "devrequest.h"
#include "devstate.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

enum SubCommand : quint8 { Manage = 0, OwnPlans = 1, OtherPlans = 2, Details = 3, Refer = 4, Read = 5 };
// [124][orgid][ekid][sub][2 bytes], before the count
const int kListHeadSize = 12;
// [124][orgid][ekid][3][planid], before the count
const int kDetailsHeadSize = 14;
// The answer to a change of a plan whose end has passed.
const quint8 kExpired = 2;

// The creator is matched by account number alone; executors are matched through the text list of
// the plan.
bool isOwn(const DevPlan &plan, const DevAccount &account)
{
    return plan.creator == account.ekid || DevOfficeWire::names(plan.users, account);
}

// Leaving out own plans keeps the two lists apart: a creator who is also named as reviewer finds
// the plan in list 1 and not in list 2.
bool isReviewed(const DevPlan &plan, const DevAccount &account)
{
    return !isOwn(plan, account) && DevOfficeWire::names(plan.reviewers, account);
}

// [edittype][planid][plantype][createekid u32][caption t8][content t16][startdate][enddate]
// [srclist t16][userlist t16][referlist t16][completionrate][editstatus][createdate][lastdate]
// [referstatus][extra t32]; the rate and state are those of the latest report, the report status
// 1 once there is one.
QByteArray planEntry(const DevPlan &plan)
{
    // Reports are appended as they are filed, so the last one is the latest. Without reports, the
    // rate and state come from a default report.
    const DevOfficeReport latest = plan.reports.isEmpty() ? DevOfficeReport() : plan.reports.last();
    return EkWireWriter()
        .u8(plan.editType)
        .i32(plan.id)
        .u8(plan.type)
        .u32(plan.creator)
        .text8(plan.caption)
        .text16(plan.content)
        .f64(plan.start)
        .f64(plan.end)
        .text16(plan.sources)
        .text16(plan.users)
        .text16(plan.reviewers)
        .u8(latest.rate)
        .u8(latest.status)
        .f64(plan.created)
        .f64(plan.changed)
        .u8(plan.reports.isEmpty() ? 0 : 1)
        .text32(plan.extra)
        .packet();
}

// The plan of that number in the organisation that the account may see; null otherwise.
DevPlan *visible(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, qint32 id)
{
    // The plans are taken from the actor's organisation, not from the number in the request, so a
    // mismatch has to be rejected here or the wrong organisation's plan could be returned.
    if (!DevOfficeWire::sameOrganisation(head, actor))
        return nullptr;
    DevPlan *plan = DevOfficeStore::find(request.state().office().plans(actor.orgId), id);
    // Deleted plans are returned too, and so are plans the actor may merely review. Callers that
    // need more than the right to read must test for it.
    return plan && (isOwn(*plan, actor) || isReviewed(*plan, actor)) ? plan : nullptr;
}

void reply(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, const EkWireWriter &fields)
{
    request.reply(DevOfficeWire::start(head, actor.ekid).bytes(fields.packet()).packet());
}

// Applies a creation or the creator's edit or deletion; the result byte. A plan whose end has
// passed is not changed any more (kExpired).
quint8 applyChange(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, DevPlan &change)
{
    if (!DevOfficeWire::sameOrganisation(head, actor))
        return DevOfficeWire::kRefused;
    DevOfficeStore &store = request.state().office();
    DevPlan *stored = visible(request, head, actor, change.id);
    // Only the creator's edit of a plan not yet deleted can give this result; a deletion goes on
    // even after the end. With an end of 45000.5, an edit at 45000.5 still passes and one at
    // 45000.6 is expired. Edits by others fall through to the general change rules, so they do not
    // learn that the plan has ended.
    if (change.editType == DevOfficeStore::Edited && stored && stored->creator == actor.ekid
        && stored->editType != DevOfficeStore::Deleted && stored->end < store.stamp())
        return kExpired;
    // The head size and the entry builder go along so that the record can be measured as a list
    // would carry it. The final callback is empty: plans have nothing to do at that step.
    return DevOfficeChange::apply(
        store, store.plans(actor.orgId), stored, actor.ekid, change, kListHeadSize, planEntry, [](DevPlan &, const DevPlan &) {});
}

// [edittype][planid][plantype][caption t8][content t16][startdate][enddate][srclist t16]
// [userlist t16][referlist t16][extra t32] -> [edittype][planid][result]
void manage(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    DevPlan change;
    change.editType = body.u8();
    change.id = body.i32();
    change.type = body.u8();
    change.caption = body.text8();
    change.content = body.text16();
    change.start = body.f64();
    change.end = body.f64();
    change.sources = body.text16();
    change.users = body.text16();
    change.reviewers = body.text16();
    change.extra = body.text32();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    const quint8 result = applyChange(request, head, actor, change);
    DevLog::write(QStringLiteral("plan ekid=%1 edit=%2 planid=%3 result=%4")
                      .arg(actor.ekid)
                      .arg(change.editType)
                      .arg(change.id)
                      .arg(result));
    // The number is read from the change after it was applied, so that a new plan's number reaches
    // the client.
    reply(request, head, actor, EkWireWriter().u8(change.editType).i32(change.id).u8(result));
    // A second look-up is needed because a new plan had no stored record before the change. The
    // notice is built from the stored plan, not from the request's fields.
    const DevPlan *stored = DevOfficeStore::find(request.state().office().plans(actor.orgId), change.id);
    if (result == DevOfficeWire::kOk && stored)
        DevOfficeNotices::plan(request, actor, *stored, change.editType);
}

// [lastdate][page u16][count] -> [0 u16][count u16][plans]
void list(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const double after = body.f64();
    const quint16 page = body.u16();
    const quint8 count = body.u8();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    // These pointers lead into the store, so no plan may be added or removed until the entries
    // have been built.
    QList<const DevPlan *> listed;
    // A request for another organisation gets a normal answer with no entries instead of a
    // refusal.
    if (DevOfficeWire::sameOrganisation(head, actor)) {
        for (const DevPlan &plan : request.state().office().plans(actor.orgId)) {
            // Deleted plans are not filtered out; this is how a client learns that a plan it knows
            // has gone.
            if (head.subCommand == OwnPlans ? isOwn(plan, actor) : isReviewed(plan, actor))
                listed.append(&plan);
        }
    }
    QList<QByteArray> entries;
    for (const DevPlan *plan : DevOfficeWire::changedAfter(listed, after, page, count))
        entries.append(planEntry(*plan));
    EkWireWriter answer = DevOfficeWire::start(head, actor.ekid);
    answer.u16(0);
    DevOfficeWire::appendEntries(answer, entries);
    // Seventeen significant digits are enough to write a double without loss, so the logged date
    // can be compared exactly with a plan's change date.
    DevLog::write(QStringLiteral("plan list ekid=%1 sub=%2 count=%3 after=%4")
                      .arg(actor.ekid)
                      .arg(head.subCommand)
                      .arg(entries.size())
                      .arg(after, 0, 'g', 17));
    request.reply(answer.packet());
}

// [planid][lastdate][extra t32] -> [planid][count u16][reports]
void details(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const qint32 id = body.i32();
    const double after = body.f64();
    body.text32();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    const DevPlan *plan = visible(request, head, actor, id);
    // A plan that is unknown or hidden passes null in place of its reports; the client still gets
    // an answer with the number it asked for.
    request.reply(DevOfficeWire::reportsAnswer(head, actor.ekid, id, plan ? &plan->reports : nullptr, after));
}

// [planid][userid t8][refer t16][completionrate][isstatus][isdiary][extra t32] -> [planid][result]
void refer(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const qint32 id = body.i32();
    DevOfficeReport report = DevOfficeWire::readReport(body, actor);
    if (!DevOfficeWire::finished(request, head, body))
        return;
    DevPlan *plan = visible(request, head, actor, id);
    quint8 result = DevOfficeWire::kRefused;
    // Seeing the plan is not enough, since reviewers see it as well: only the creator and
    // executors may report. A report must also fit alone into a details answer, otherwise it could
    // be stored but never be listed.
    if (plan && isOwn(*plan, actor) && plan->editType != DevOfficeStore::Deleted
        && DevOfficeWire::fitting(kDetailsHeadSize, { DevOfficeWire::reportEntry(report) }) == 1) {
        report.date = request.state().office().stamp();
        plan->reports.append(report);
        // The report counts as an edit of the plan. If it is filed at 45000.25, a client that last
        // asked at 45000.2 gets the plan again, with the new rate and state.
        plan->editType = DevOfficeStore::Edited;
        plan->changed = report.date;
        result = DevOfficeWire::kOk;
    }
    DevLog::write(QStringLiteral("plan report ekid=%1 planid=%2 result=%3").arg(actor.ekid).arg(id).arg(result));
    reply(request, head, actor, EkWireWriter().i32(id).u8(result));
}

// [planid][userid t8][extra t32] -> [planid][result]
void read(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const qint32 id = body.i32();
    // The user named in the request is skipped; the mark goes to the acting account.
    body.text8();
    body.text32();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    DevPlan *plan = visible(request, head, actor, id);
    // The change date stays as it is, so reading a plan does not bring it back into the change
    // lists.
    if (plan)
        plan->readers.insert(actor.ekid);
    reply(request, head, actor, EkWireWriter().i32(id).u8(plan ? DevOfficeWire::kOk : DevOfficeWire::kRefused));
}

} // namespace

void DevPlanCommand::handle(const DevRequest &request)
{
    const DevAccount *actor = DevOfficeWire::actor(request);
    DevOfficeHead head;
    // The reader starts empty and is handed to readHead, which must succeed before a sub-command
    // may read from it.
    EkWireReader body { QByteArray() };
    if (!actor || !DevOfficeWire::readHead(request, head, body))
        return;
    switch (head.subCommand) {
    case Manage:
        manage(request, head, *actor, body);
        break;
    case OwnPlans:
    case OtherPlans:
        list(request, head, *actor, body);
        break;
    case Details:
        details(request, head, *actor, body);
        break;
    case Refer:
        refer(request, head, *actor, body);
        break;
    case Read:
        read(request, head, *actor, body);
        break;
    default:
        DevOfficeWire::dropUnknown(request, head);
        break;
    }
}

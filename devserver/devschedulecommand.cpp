/*
 * Keeps an organisation's schedules for its members: changes, lists, progress reports and read
 * marks. DevScheduleCommand::handle() finds the acting account, reads the packet head and passes
 * the rest of the body to one function per sub-command. Each of these reads its fields in wire
 * order, stops if DevOfficeWire::finished() says no, and only then looks at or alters the office
 * store. Access to a stored schedule goes through concerns(), which compares it with the acting
 * account and not with what the packet names.
 */
#include "devschedulecommand.h"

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

// A read mark arrives as 5 and is answered as 4; a request that itself carries 4 ends in the
// default branch of handle() and is dropped.
enum SubCommand : quint8 { Manage = 0, List = 1, Details = 2, Refer = 3, ReadAnswer = 4, Read = 5 };
// [125][orgid][ekid][sub][2 bytes], before the count
const int kListHeadSize = 12;
// [125][orgid][ekid][2][msgid], before the count
const int kDetailsHeadSize = 14;

// The caption came with a two-byte length; the list has one byte for it, so a longer one is cut
// at a character boundary.
// [msgid][createekid u32][caption t8][content t16][startdate][enddate][srclist t16][userlist t16]
// [editstatus][createdate][lastdate][edittype][important][warn1][warn2][warn3][extra t32]
QByteArray scheduleEntry(const DevSchedule &schedule)
{
    return EkWireWriter()
        .i32(schedule.id)
        .u32(schedule.creator)
        .text8Cut(schedule.caption)
        .text16(schedule.content)
        .f64(schedule.start)
        .f64(schedule.end)
        .text16(schedule.sources)
        .text16(schedule.users)
        .u8(schedule.state)
        .f64(schedule.created)
        .f64(schedule.changed)
        .u8(schedule.editType)
        .u8(schedule.important)
        .u8(schedule.warn[0])
        .u8(schedule.warn[1])
        .u8(schedule.warn[2])
        .text32(schedule.extra)
        .packet();
}

bool concerns(const DevSchedule &schedule, const DevAccount &account)
{
    return schedule.creator == account.ekid || DevOfficeWire::names(schedule.users, account);
}

// The schedule of that number in the organisation that concerns the account; null otherwise.
DevSchedule *concerning(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, qint32 id)
{
    // The search below uses the actor's organisation, not the one in the packet. Without this
    // check, number 7 asked for under another organisation would find the actor's own schedule 7.
    if (!DevOfficeWire::sameOrganisation(head, actor))
        return nullptr;
    DevSchedule *schedule = DevOfficeStore::find(request.state().office().schedules(actor.orgId), id);
    return schedule && concerns(*schedule, actor) ? schedule : nullptr;
}

void reply(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, quint8 subCommand,
    const EkWireWriter &fields)
{
    request.reply(DevOfficeWire::start(head, actor.ekid, subCommand).bytes(fields.packet()).packet());
}

// Applies a creation or the creator's edit or deletion; the result byte.
quint8 applyChange(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, DevSchedule &change)
{
    if (!DevOfficeWire::sameOrganisation(head, actor))
        return DevOfficeWire::kRefused;
    DevOfficeStore &store = request.state().office();
    // The target is looked up by change.id; null there means no schedule of that number concerns
    // the actor. The callback carries the stored state over, because an edit request has no field
    // for it and refer() is what sets it. kListHeadSize is 1 + 4 + 4 + 1 + 2 = 12 bytes.
    return DevOfficeChange::apply(store, store.schedules(actor.orgId), concerning(request, head, actor, change.id),
        actor.ekid, change, kListHeadSize, scheduleEntry,
        [](DevSchedule &updated, const DevSchedule &stored) { updated.state = stored.state; });
}

// [edittype][msgid][caption t16][content t16][startdate][enddate][srclist t16][userlist t16]
// [important][warn1][warn2][warn3][extra t32] -> [edittype][msgid][result]
void manage(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    DevSchedule change;
    change.editType = body.u8();
    change.id = body.i32();
    change.caption = body.text16();
    change.content = body.text16();
    change.start = body.f64();
    change.end = body.f64();
    change.sources = body.text16();
    change.users = body.text16();
    change.important = body.u8();
    for (quint8 &warn : change.warn)
        warn = body.u8();
    change.extra = body.text32();
    // Nothing has been stored so far, so leaving here drops the change whole.
    if (!DevOfficeWire::finished(request, head, body))
        return;
    const quint8 result = applyChange(request, head, actor, change);
    DevLog::write(QStringLiteral("schedule ekid=%1 edit=%2 msgid=%3 result=%4")
                      .arg(actor.ekid)
                      .arg(change.editType)
                      .arg(change.id)
                      .arg(result));
    reply(request, head, actor, Manage, EkWireWriter().u8(change.editType).i32(change.id).u8(result));
    // The actor has been answered before the others are told. The notice is made from the stored
    // record, found by change.id, and goes out only for an accepted change.
    const DevSchedule *stored = DevOfficeStore::find(request.state().office().schedules(actor.orgId), change.id);
    if (result == DevOfficeWire::kOk && stored)
        DevOfficeNotices::schedule(request, actor, *stored, change.editType);
}

// [lastdate][page u16][count] -> [0 u16][count u16][schedules]
void list(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const double after = body.f64();
    const quint16 page = body.u16();
    const quint8 count = body.u8();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    // Holds pointers into the store's list, which must not grow or shrink until the entries are
    // built. For another organisation it stays empty, and the client gets an answer with no
    // schedules rather than none at all.
    QList<const DevSchedule *> concerning;
    if (DevOfficeWire::sameOrganisation(head, actor)) {
        for (const DevSchedule &schedule : request.state().office().schedules(actor.orgId)) {
            if (concerns(schedule, actor))
                concerning.append(&schedule);
        }
    }
    QList<QByteArray> entries;
    for (const DevSchedule *schedule : DevOfficeWire::changedAfter(concerning, after, page, count))
        entries.append(scheduleEntry(*schedule));
    EkWireWriter answer = DevOfficeWire::start(head, actor.ekid);
    answer.u16(0);
    DevOfficeWire::appendEntries(answer, entries);
    DevLog::write(QStringLiteral("schedule list ekid=%1 count=%2 after=%3")
                      .arg(actor.ekid)
                      .arg(entries.size())
                      .arg(after, 0, 'g', 17));
    request.reply(answer.packet());
}

// [msgid][lastdate][extra t32] -> [msgid][count u16][reports]
void details(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const qint32 id = body.i32();
    const double after = body.f64();
    // Read only to move past it, so that the end of the body can be checked.
    body.text32();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    // A schedule that is not found becomes a null report list; this answer has no result byte for
    // a refusal.
    const DevSchedule *schedule = concerning(request, head, actor, id);
    request.reply(DevOfficeWire::reportsAnswer(head, actor.ekid, id, schedule ? &schedule->reports : nullptr, after));
}

// [msgid][userid t8][refer t16][completionrate][isstatus][isdiary][extra t32] -> [msgid][result]
void refer(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const qint32 id = body.i32();
    DevOfficeReport report = DevOfficeWire::readReport(body, actor);
    if (!DevOfficeWire::finished(request, head, body))
        return;
    DevSchedule *schedule = concerning(request, head, actor, id);
    // Stays refused unless the schedule concerns the account, is not deleted, and the report alone
    // fits behind the 14 bytes (1 + 4 + 4 + 1 + 4) of a details answer; one too big could be
    // stored but not listed.
    quint8 result = DevOfficeWire::kRefused;
    if (schedule && schedule->editType != DevOfficeStore::Deleted
        && DevOfficeWire::fitting(kDetailsHeadSize, { DevOfficeWire::reportEntry(report) }) == 1) {
        // One stamp dates both the report and the schedule, so a client that asks for changes
        // after an earlier date gets the schedule in its list and the report in its details.
        report.date = request.state().office().stamp();
        schedule->reports.append(report);
        schedule->state = report.status;
        schedule->editType = DevOfficeStore::Edited;
        schedule->changed = report.date;
        result = DevOfficeWire::kOk;
    }
    DevLog::write(QStringLiteral("schedule report ekid=%1 msgid=%2 result=%3").arg(actor.ekid).arg(id).arg(result));
    reply(request, head, actor, Refer, EkWireWriter().i32(id).u8(result));
}

// [msgid][userid t8] -> under 4: [msgid][result]
void read(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const qint32 id = body.i32();
    body.text8();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    DevSchedule *schedule = concerning(request, head, actor, id);
    // The changed date is left alone: reading is no change for the list.
    if (schedule)
        schedule->readers.insert(actor.ekid);
    const quint8 result = schedule ? DevOfficeWire::kOk : DevOfficeWire::kRefused;
    reply(request, head, actor, ReadAnswer, EkWireWriter().i32(id).u8(result));
}

} // namespace

void DevScheduleCommand::handle(const DevRequest &request)
{
    const DevAccount *actor = DevOfficeWire::actor(request);
    DevOfficeHead head;
    EkWireReader body { QByteArray() };
    // The actor is checked first, so a packet without one is not parsed. On success body stands at
    // the sub-command's fields.
    if (!actor || !DevOfficeWire::readHead(request, head, body))
        return;
    switch (head.subCommand) {
    case Manage:
        manage(request, head, *actor, body);
        break;
    case List:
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

/*
 * Keeps a calendar for each organisation in memory and answers two sub-commands on it. handle()
 * checks the caller, passes the request to manage() or entries(), and turns the outcome into a
 * reply, followed by the notices if it was accepted. manage() stores a change and names the
 * colleagues to tell; entries() returns what the caller may see. Deleted entries stay in the list,
 * marked by their edit type, so that a later fetch by date can still report the deletion.
 */
#include "devcalendarcommands.h"

#include "devcrmcommands.h"
#include "devcrmwire.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devrequest.h"
#include "devsession.h"
#include "devstate.h"
#include "devsystemnotices.h"

#include <QDateTime>

#include <algorithm>
#include <memory>

namespace {

// Edit types; 1, in between, changes an entry.
const int kAdd = 0;
const int kDelete = 2;
const int kNoticeCalendar = 0;
const quint8 kAccepted = 0;
const quint8 kRefused = 1;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Used for the caller and for the colleagues of a share list alike: a deactivated or deleted
// account does not count as a member.
bool isMember(const DevState &state, quint32 orgId, quint32 ekid)
{
    const DevAccount *account = state.findAccount(ekid);
    return account && account->orgId == orgId && account->active && !account->deleted;
}

} // namespace

void DevCalendarCommands::addTo(DevEnterpriseCommand &command)
{
    // Both handlers hold this one object, so what one sub-command stores the other finds; it lives
    // as long as either handler does.
    auto calendar = std::make_shared<DevCalendarCommands>();
    for (quint8 sub : { kManage, kGet }) {
        command.add(
            sub, [calendar, sub](const DevRequest &r, const QByteArray &body) { calendar->handle(r, body, sub); });
    }
}

void DevCalendarCommands::handle(const DevRequest &request, const QByteArray &body, quint8 subCommand)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("calendar request"));
    if (ekid == 0)
        return;
    DevCrmWire::Body parsed;
    if (!DevCrmWire::readCalendar(body, parsed)) {
        DevLog::write(QStringLiteral("malformed calendar sub=%1 from ekid=%2, dropped").arg(subCommand).arg(ekid));
        return;
    }
    const quint32 orgId = request.session() ? request.session()->organisation() : 0;
    DevCrmOutcome outcome;
    // The organisation named in the body must be the one of the session, so a client cannot reach
    // another organisation's calendar by naming it. Without a session orgId is 0, which is
    // refused.
    if (orgId == 0 || quint32(parsed.orgId) != orgId || !isMember(request.state(), orgId, ekid))
        outcome = DevCrmOutcome::refused(QStringLiteral("not logged in to organisation %1").arg(parsed.orgId));
    else if (DevCrmCommands::refusalSwitchedOn(subCommand))
        outcome = DevCrmOutcome::refused(QStringLiteral("refusal switched on"));
    else if (subCommand == kManage)
        outcome = manage(request.state(), orgId, ekid, parsed.document);
    else
        outcome = entries(orgId, ekid, parsed.document);

    QByteArray reply;
    if (outcome.accepted()) {
        reply = DevCrmWire::calendarReply(ekid, subCommand, orgId, kAccepted, outcome.document);
        // An empty reply stands for an answer that did not fit. Setting the refusal here makes the
        // next check send the refused status instead.
        if (reply.isEmpty())
            outcome.refusal = QStringLiteral("answer too large for its length field");
    }
    if (!outcome.accepted()) {
        DevLog::write(
            QStringLiteral("calendar sub=%1 ekid=%2 refused: %3").arg(subCommand).arg(ekid).arg(outcome.refusal));
        request.reply(DevCrmWire::calendarReply(ekid, subCommand, orgId, kRefused, QJsonObject()));
        return;
    }
    DevLog::write(QStringLiteral("calendar sub=%1 ekid=%2 org=%3 ok").arg(subCommand).arg(ekid).arg(orgId));
    request.reply(reply);
    for (const DevCrmNotice &notice : qAsConst(outcome.notices))
        DevSystemNotices::pushNotice(request.server(), notice.ekid, orgId, notice.json);
}

DevCrmOutcome DevCalendarCommands::manage(
    const DevState &state, quint32 orgId, quint32 actor, const QJsonObject &request)
{
    const QString schedule = request.value(QStringLiteral("schedule")).toString();
    const int editType = request.value(QStringLiteral("edittype")).toInt();
    if (schedule.isEmpty() || editType < kAdd || editType > kDelete)
        return DevCrmOutcome::refused(QStringLiteral("entry without identifier or edit type"));
    QList<quint32> shared;
    // The list is checked in full before anything is stored, so one bad id refuses the whole
    // request and leaves the entries untouched. Ids must be text: a JSON number gives an empty
    // string here and is refused too.
    for (const QJsonValue &value : request.value(QStringLiteral("sharelist")).toArray()) {
        bool isNumber = false;
        const quint32 colleague = value.toObject().value(QStringLiteral("id")).toString().toUInt(&isNumber);
        if (!isNumber || !isMember(state, orgId, colleague))
            return DevCrmOutcome::refused(QStringLiteral("share list names a non-member"));
        // Drops the actor and repeated ids, so that nobody is notified twice: from actor 7, a list
        // of 7, 8, 8 becomes just 8.
        if (colleague != actor && !shared.contains(colleague))
            shared.append(colleague);
    }

    Organisation &organisation = m_organisations[orgId];
    auto found
        = std::find_if(organisation.entries.begin(), organisation.entries.end(), [&schedule](const Entry &entry) {
              return entry.fields.value(QStringLiteral("schedule")).toString() == schedule;
          });
    // A deleted entry still holds its identifier: adding it again is refused as taken, while
    // changing or deleting it is refused as no such entry.
    const bool known = found != organisation.entries.end() && found->editType != kDelete;
    if (editType == kAdd && found != organisation.entries.end())
        return DevCrmOutcome::refused(QStringLiteral("identifier taken"));
    if (editType != kAdd && !known)
        return DevCrmOutcome::refused(QStringLiteral("no such entry"));
    // The check above has returned for a missing entry, so found can be dereferenced here.
    if (editType != kAdd && found->creator != actor)
        return DevCrmOutcome::refused(QStringLiteral("not the entry's creator"));

    const QString now = DevCrmWire::nowText();
    if (editType == kAdd) {
        Entry entry;
        entry.id = organisation.nextId++;
        entry.creator = actor;
        entry.createDate = now;
        organisation.entries.append(entry);
        // Appending can move the list's storage and invalidate iterators, so found is taken anew.
        found = organisation.entries.end() - 1;
    }
    // Colleagues taken off the list hear of the change as well: with 8, 9 before and 9, 10 now,
    // told becomes 8, 9, 10 while the entry keeps 9, 10. A deletion tells those it was last shared
    // with.
    QList<quint32> told = found->shared;
    found->editType = editType;
    // A deletion leaves the fields alone, so its notice and later fetches still carry the last
    // content.
    if (editType != kDelete) {
        found->fields = request;
        found->shared = shared;
        for (quint32 colleague : shared) {
            if (!told.contains(colleague))
                told.append(colleague);
        }
    }
    found->editDate = now;
    // Edit dates are compared in whole seconds; the counter keeps the order of changes made within
    // the same second.
    found->stamp = ++m_stamp;

    // Works on a copy, so that the wider list serves the notices only and does not let former
    // sharers see the stored entry.
    Entry notified = *found;
    notified.shared = told;
    DevCrmOutcome outcome
        = DevCrmOutcome::reply({ { QStringLiteral("id"), found->id }, { QStringLiteral("edittype"), editType },
            { QStringLiteral("createdate"), found->createDate }, { QStringLiteral("schedule"), schedule } });
    outcome.notices = notices(notified, actor, editType);
    return outcome;
}

QList<DevCrmNotice> DevCalendarCommands::notices(const Entry &entry, quint32 actor, int editType)
{
    QList<DevCrmNotice> list;
    // The account id goes in as a double because QJsonValue has no unsigned type; a double holds
    // every 32-bit value exactly.
    const QJsonObject notice { { QStringLiteral("usertype"), 0 }, { QStringLiteral("createekid"), double(actor) },
        { QStringLiteral("schedule"), entry.fields.value(QStringLiteral("schedule")) },
        { QStringLiteral("edittype"), editType },
        { QStringLiteral("content"), entry.fields.value(QStringLiteral("content")) },
        { QStringLiteral("createdate"), entry.createDate }, { QStringLiteral("editdate"), entry.editDate },
        { QStringLiteral("startdate"), entry.fields.value(QStringLiteral("startdate")) },
        { QStringLiteral("enddate"), entry.fields.value(QStringLiteral("enddate")) } };
    for (quint32 colleague : entry.shared) {
        list.append({ colleague,
            QJsonObject {
                { QStringLiteral("type"), kNoticeCalendar }, { QStringLiteral("data"), QJsonArray { notice } } } });
    }
    return list;
}

// Takes only the listed keys from the client's last request, and the id, creator and dates from
// the server's own record. A key the client did not send is left out, as inserting an undefined
// value adds nothing.
QJsonObject DevCalendarCommands::entryJson(const Entry &entry)
{
    QJsonObject json;
    for (const char *key :
        { "schedule", "content", "startdate", "enddate", "sharetype", "sharelist", "status", "important", "warn" })
        json.insert(QLatin1String(key), entry.fields.value(QLatin1String(key)));
    json.insert(QStringLiteral("id"), entry.id);
    json.insert(QStringLiteral("edittype"), entry.editType);
    json.insert(QStringLiteral("createekid"), double(entry.creator));
    json.insert(QStringLiteral("createdate"), entry.createDate);
    json.insert(QStringLiteral("editdate"), entry.editDate);
    return json;
}

DevCrmOutcome DevCalendarCommands::entries(quint32 orgId, quint32 actor, const QJsonObject &request) const
{
    const QDateTime since = QDateTime::fromString(request.value(QStringLiteral("startdate")).toString(), kDateFormat);
    const int asked = request.value(QStringLiteral("limit")).toInt();
    // A missing, zero or negative limit gives 20, a limit of 5 stays 5, and 50 is cut to 20.
    const int limit = asked > 0 ? qMin(asked, kDefaultLimit) : kDefaultLimit;
    QList<Entry> found;
    for (const Entry &entry : m_organisations.value(orgId).entries) {
        const bool sees = entry.creator == actor || entry.shared.contains(actor);
        // With a valid date, deletions are reported too, and a change in that very second is
        // included. Without one, only entries not deleted are returned.
        const bool changed
            = since.isValid() ? QDateTime::fromString(entry.editDate, kDateFormat) >= since : entry.editType != kDelete;
        if (sees && changed)
            found.append(entry);
    }
    // Sorted before the cut: of 30 matches with a limit of 20, the 20 oldest changes are sent and
    // the 10 newest held back.
    std::sort(found.begin(), found.end(), [](const Entry &a, const Entry &b) { return a.stamp < b.stamp; });
    QJsonArray data;
    for (int i = 0; i < found.size() && i < limit; ++i)
        data.append(entryJson(found.at(i)));
    return DevCrmOutcome::reply(
        { { QStringLiteral("getdate"), DevCrmWire::nowText() }, { QStringLiteral("data"), data } });
}

/*
 * Creates, changes and dissolves circles held in the shared circle store. addTo() registers one
 * static handler per command number, and the handlers follow one path: settle the acting account,
 * read the request, work out a Result, log it, reply, then notify the members. A malformed request
 * is logged and gets no reply, while a refused one is answered with its Result. Changes to an
 * existing circle raise its version. The helpers at the top look up the circle and check rights,
 * and a handler may use the circle pointer only once the result is Ok.
 */
#include "devcircleeditcommands.h"

#include "devcirclestore.h"
#include "devcirclewire.h"
#include "devcommandregistry.h"
#include "devlog.h"
#include "devrequest.h"
#include "devserver.h"
#include "devstate.h"
#include "ekutils.h"
#include "ekwirereader.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkUtils;
using EKSDK_NAMESPACE::EkWireReader;

namespace {

const quint8 kSaveCircle = 91;
const quint8 kManageMembers = 92;
const quint8 kQuitCircle = 96;
const quint8 kManageCircle = 99;
const quint8 kCancelCircle = 112;
const quint8 kOrganisationCircle = 1;
const quint8 kRename = 0;

// These are the values on the wire, compared with the request's byte and sent back in replies and
// notices, so they can't be renumbered. Remove has to stay the highest, since manageMembers()
// refuses anything above it.
enum Change : quint8 { Add = 0, Edit = 1, Remove = 2 };

// The circle of that number when it belongs to the organisation; null otherwise.
DevCircle *circleOf(const DevRequest &request, qint32 circleId)
{
    DevCircle *circle = request.state().circles().find(circleId);
    // A circle of another organisation gives null just like an unknown number, so callers report
    // NoCircle for both.
    return circle && circle->orgId == request.organisation() ? circle : nullptr;
}

void dropMalformed(const QString &what)
{
    DevLog::write(QStringLiteral("malformed %1, dropped").arg(what));
}

// Whether the account may change the circle: only its administrator.
DevCircleEditCommands::Result administeredBy(const DevCircle *circle, quint32 ekid)
{
    // Null is tested here, so an Ok from this function also tells the caller that the circle
    // exists.
    if (!circle)
        return DevCircleEditCommands::NoCircle;
    return circle->isAdministrator(ekid) ? DevCircleEditCommands::Ok : DevCircleEditCommands::NotAllowed;
}

// [command][ekid][0][circle i32]: the acting account and the circle; false (logged) when there is
// no acting account or the request is cut short.
bool readCircleRequest(const DevRequest &request, const QString &what, quint32 &ekid, qint32 &circleId)
{
    ekid = request.actingAccount(what);
    if (ekid == 0)
        return false;
    EkWireReader reader(request.payload(), 5);
    // The byte before the circle number is skipped without a check on its value.
    reader.u8();
    circleId = reader.i32();
    if (reader.failed()) {
        dropMalformed(what);
        return false;
    }
    return true;
}

// [position][ekid i32][role][name t32] each, nothing left over.
bool readMembers(const QByteArray &block, int count, QList<DevCircleMember> &members)
{
    EkWireReader reader(block);
    // The count comes from the client; stopping at the first failed read keeps a huge count with a
    // short block from looping on. The half-read member already appended does no harm, because the
    // false result makes the caller drop the list.
    for (int i = 0; i < count && !reader.failed(); ++i) {
        reader.u8();
        DevCircleMember member;
        member.ekid = quint32(reader.i32());
        member.role = reader.u8();
        member.name = QString::fromUtf8(reader.text32());
        members.append(member);
    }
    // Count and block must agree: a count of 1 with two members in the block leaves bytes over and
    // fails, and so does a count of 3.
    return !reader.failed() && reader.atEnd();
}

// Every member is an account of that organisation.
bool allOfOrganisation(const DevRequest &request, const QList<DevCircleMember> &members)
{
    // One account that is unknown, inactive, deleted or of another organisation fails the whole
    // list. An empty list passes.
    for (const DevCircleMember &member : members) {
        const DevAccount *account = request.state().findAccount(member.ekid);
        if (!account || account->orgId != request.organisation() || !account->active || account->deleted)
            return false;
    }
    return true;
}

} // namespace

void DevCircleEditCommands::addTo(DevCommandRegistry &commands)
{
    commands.add(kSaveCircle, &DevCircleEditCommands::saveCircle);
    commands.add(kManageMembers, &DevCircleEditCommands::manageMembers);
    commands.add(kQuitCircle, &DevCircleEditCommands::quitCircle);
    commands.add(kManageCircle, &DevCircleEditCommands::manageCircle);
    commands.add(kCancelCircle, &DevCircleEditCommands::cancelCircle);
}

// [91][ekid][kind][block32: name t8, type, property, orgid i32 when the kind is 1]
// -> [91][ekid][kind][result][circle i32][version i32]
void DevCircleEditCommands::saveCircle(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("circle creation"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 5);
    const quint8 kind = reader.u8();
    // The inner block gets a reader of its own, so its fields can't run on into the rest of the
    // payload. Either reader can come up short, which is why both are checked below.
    EkWireReader fields(reader.text32());
    DevCircle values;
    values.name = QString::fromUtf8(fields.text8());
    values.type = fields.u8();
    values.property = fields.u8();
    // The organisation is on the wire only for kind 1; reading it for another kind would fail on a
    // block that rightly ends earlier.
    const quint32 orgId = kind == kOrganisationCircle ? quint32(fields.i32()) : 0;
    if (reader.failed() || fields.failed()) {
        dropMalformed(QStringLiteral("circle creation"));
        return;
    }
    Result result = Ok;
    qint32 circleId = 0;
    qint32 version = 0;
    // Only circles of the caller's own organisation are created. Any other kind or organisation is
    // answered with NotAllowed, circle 0 and version 0.
    if (kind != kOrganisationCircle || orgId != request.organisation()) {
        result = NotAllowed;
    } else {
        values.orgId = orgId;
        values.createTime = EkUtils::datetimeToDouble(QDateTime::currentDateTime());
        // The creator goes in as the first member with the administrator role, which the later
        // commands on this circle check for.
        const DevCircle &circle = request.state().circles().create(
            values, { ekid, DevCircleMember::Administrator, DevCircleWire::memberCard(request.state(), ekid) });
        circleId = circle.id;
        version = circle.version;
    }
    DevLog::write(QStringLiteral("circle create ekid=%1 circle=%2 result=%3").arg(ekid).arg(circleId).arg(result));
    request.reply(DevCircleWire::start(kSaveCircle, ekid).u8(kind).u8(result).i32(circleId).i32(version).packet());
}

// [92][ekid][change][circle i32][N i32][block32: N members] -> [92][ekid][change][circle][result]
void DevCircleEditCommands::manageMembers(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("circle members"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 5);
    const quint8 change = reader.u8();
    const qint32 circleId = reader.i32();
    const qint32 count = reader.i32();
    QList<DevCircleMember> members;
    // The order matters: text32() runs inside the condition, so reader.failed() is asked again
    // afterwards to catch a block that was cut short. Without that, a count of 0 could hide the
    // missing block. A negative count is refused up front because the loop in readMembers() would
    // treat it as 0.
    if (reader.failed() || count < 0 || !readMembers(reader.text32(), count, members) || reader.failed()) {
        dropMalformed(QStringLiteral("circle members"));
        return;
    }
    DevCircle *circle = circleOf(request, circleId);
    Result result = administeredBy(circle, ekid);
    // Checked only for the administrator, so other callers get NoCircle or NotAllowed first. The
    // whole list is checked before the first change, so a bad entry never leaves the circle half
    // changed.
    if (result == Ok && (change > Remove || !allOfOrganisation(request, members)))
        result = Unknown;
    // The store can be set to refuse member changes; an otherwise valid request then ends as
    // Unknown with nothing changed.
    if (result == Ok && request.state().circles().membersRefused())
        result = Unknown;
    QList<QByteArray> notices;
    if (result == Ok) {
        for (const DevCircleMember &member : members) {
            if (member.ekid == ekid && change != Edit)
                continue; // the administrator neither adds nor removes itself
            // Removing an account that is not in the circle is skipped without an error, so it
            // causes no notice and no new version.
            if (change == Remove && !circle->removeMember(member.ekid))
                continue;
            // Edit never adds: an account outside the circle is skipped, while Add goes straight
            // on to setMember().
            if (change == Edit && !circle->member(member.ekid))
                continue;
            // The member has already left the circle here, so the notices sent through the circle
            // at the end would miss it; it is told directly instead.
            if (change == Remove) {
                // The removed member hears of it too.
                request.server().sendToAccount(
                    member.ekid, DevCircleWire::membershipNotice(request.state(), member.ekid, change, circleId));
            } else {
                circle->setMember(member);
            }
            notices.append(DevCircleWire::membershipNotice(request.state(), member.ekid, change, circleId));
        }
        // The version rises once per request, however many members changed: three members added at
        // version 4 give version 5 and three notices. A request in which every entry was skipped
        // leaves it alone.
        if (!notices.isEmpty())
            ++circle->version;
    }
    // The logged count is that of changes made, not asked for: removing three accounts of which
    // one is no member logs 2.
    DevLog::write(QStringLiteral("circle members ekid=%1 circle=%2 change=%3 count=%4 result=%5")
                      .arg(ekid)
                      .arg(circleId)
                      .arg(change)
                      .arg(notices.size())
                      .arg(result));
    request.reply(DevCircleWire::start(kManageMembers, ekid).u8(change).i32(circleId).u8(result).packet());
    // Notices exist only when the result was Ok, so circle is not null when this loop runs.
    for (const QByteArray &notice : notices)
        DevCircleWire::toMembers(request.server(), *circle, notice, request.session());
}

// [96][ekid][0][circle i32] -> [96][ekid][0][circle][result]; the others get [96][ekid][1][circle][0]
void DevCircleEditCommands::quitCircle(const DevRequest &request)
{
    quint32 ekid = 0;
    qint32 circleId = 0;
    if (!readCircleRequest(request, QStringLiteral("circle leave"), ekid, circleId))
        return;
    DevCircle *circle = circleOf(request, circleId);
    Result result = Ok;
    // The null test must stay first, as the administrator test below relies on a circle being
    // there. The administrator can't leave, so the circle is not left without one.
    if (!circle || !circle->member(ekid))
        result = NoCircle;
    else if (circle->isAdministrator(ekid))
        result = NotAllowed;
    DevLog::write(QStringLiteral("circle leave ekid=%1 circle=%2 result=%3").arg(ekid).arg(circleId).arg(result));
    request.reply(DevCircleWire::start(kQuitCircle, ekid).u8(0).i32(circleId).u8(result).packet());
    if (result != Ok)
        return;
    // The leaver is taken out first, so the circle given to toMembers() holds only those who stay.
    circle->removeMember(ekid);
    ++circle->version;
    DevCircleWire::toMembers(request.server(), *circle,
        DevCircleWire::start(kQuitCircle, ekid).u8(1).i32(circleId).u8(Ok).packet(), request.session());
}

// [99][ekid][circle i32][request number i32][1][what][value t8] -> [99][ekid][circle][request
// number][result]
void DevCircleEditCommands::manageCircle(const DevRequest &request)
{
    const quint32 ekid = request.actingAccount(QStringLiteral("circle change"));
    if (ekid == 0)
        return;
    EkWireReader reader(request.payload(), 5);
    const qint32 circleId = reader.i32();
    // The client's own number for this request, sent back unchanged in the reply so that it can
    // match the two.
    const qint32 number = reader.i32();
    reader.u8();
    const quint8 what = reader.u8();
    const QString value = QString::fromUtf8(reader.text8());
    if (reader.failed()) {
        dropMalformed(QStringLiteral("circle change"));
        return;
    }
    DevCircle *circle = circleOf(request, circleId);
    Result result = administeredBy(circle, ekid);
    // Renaming is the one change served; any other value is Unknown, but only for the
    // administrator.
    if (result == Ok && what != kRename)
        result = Unknown;
    if (result == Ok) {
        // The new name is taken as it came, even when empty. No notice goes to the members from
        // here; the raised version marks the change.
        circle->name = value;
        ++circle->version;
    }
    DevLog::write(QStringLiteral("circle change ekid=%1 circle=%2 what=%3 result=%4")
                      .arg(ekid)
                      .arg(circleId)
                      .arg(what)
                      .arg(result));
    request.reply(DevCircleWire::start(kManageCircle, ekid).i32(circleId).i32(number).u8(result).packet());
}

// [112][ekid][0][circle i32][0] -> [112][ekid][0][circle][result]; the others get
// [112][ekid][1][circle][creator i32][circle name t8]
void DevCircleEditCommands::cancelCircle(const DevRequest &request)
{
    quint32 ekid = 0;
    qint32 circleId = 0;
    if (!readCircleRequest(request, QStringLiteral("circle dissolution"), ekid, circleId))
        return;
    DevCircle *circle = circleOf(request, circleId);
    const Result result = administeredBy(circle, ekid);
    DevLog::write(QStringLiteral("circle dissolve ekid=%1 circle=%2 result=%3").arg(ekid).arg(circleId).arg(result));
    request.reply(DevCircleWire::start(kCancelCircle, ekid).u8(0).i32(circleId).u8(result).packet());
    if (result != Ok)
        return;
    // The notice is built while the circle still exists, since it carries the creator and the
    // name.
    const QByteArray notice = DevCircleWire::start(kCancelCircle, ekid)
                                  .u8(1)
                                  .i32(circleId)
                                  .i32(qint32(circle->creator))
                                  .text8(circle->name.toUtf8())
                                  .packet();
    DevCircleWire::toMembers(request.server(), *circle, notice, request.session());
    // Removal comes last: circle points to the store's own entry, and toMembers() still needs it
    // to find the receivers.
    request.state().circles().remove(circleId);
}

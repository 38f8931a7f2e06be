/*
 * Answers requests about the notes of one account: one sub-command changes a single note, the
 * other lists those changed after a given time. The entry point settles the account and reads the
 * head, then passes the partly read body to a handler, which finishes reading it before it touches
 * the store. A new or edited note is stored only if its list entry fits one frame, so that a later
 * list can carry it. The store's stamps strictly increase, so a client can use the last time it
 * got as the start of its next list request.
 */
#include "devnotecommand.h"

#include "devlog.h"
#include "devofficestore.h"
#include "devofficewire.h"
#include "devrequest.h"
#include "devstate.h"

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

enum SubCommand : quint8 { Manage = 0, List = 1 };
// [122][ekid][1][lastdate][2 bytes], before the count
const int kListHeadSize = 16;
// A new note whose caption one of the account's notes has already.
const quint8 kSameName = 3;

bool captionTaken(const QList<DevNote> &notes, const QByteArray &caption)
{
    for (const DevNote &note : notes) {
        // A deleted note stays in the list but frees its caption. The bytes are compared, so
        // captions that differ in case count as different.
        if (note.editType != DevOfficeStore::Deleted && note.caption == caption)
            return true;
    }
    return false;
}

// [msgid i32][createdate][lastdate][edittype][msgtype][caption t8][content t32][extra t32]
QByteArray noteEntry(const DevNote &note)
{
    return EkWireWriter()
        .i32(note.id)
        .f64(note.created)
        .f64(note.changed)
        .u8(note.editType)
        .u8(note.type)
        .text8(note.caption)
        .text32(note.content)
        .text32(note.extra)
        .packet();
}

// [edittype][msgid i32][msgtype][caption t8][content t32][extra t32]
// -> [122][ekid][0][edittype][msgid][msgtype][result][lastdate]
void manage(const DevRequest &request, const DevAccount &actor, const DevOfficeHead &head, EkWireReader &body)
{
    DevNote change;
    change.editType = body.u8();
    change.id = body.i32();
    change.type = body.u8();
    change.caption = body.text8();
    change.content = body.text32();
    change.extra = body.text32();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    DevOfficeStore &store = request.state().office();
    QList<DevNote> &notes = store.notes(actor.orgId, actor.ekid);
    // A creation ignores the number sent. Otherwise null means that this account has no such note,
    // as the list searched holds its own notes alone.
    DevNote *note = change.editType == DevOfficeStore::Created ? nullptr : DevOfficeStore::find(notes, change.id);
    // What no branch below accepts keeps this result and time 0: an unknown number, an edit of a
    // deleted note or an edit type above 2.
    quint8 result = DevOfficeWire::kRefused;
    double changed = 0;
    if (change.editType == DevOfficeStore::Created && captionTaken(notes, change.caption)) {
        result = kSameName;
    } else if (change.editType == DevOfficeStore::Created
        || (note && change.editType == DevOfficeStore::Edited && note->editType != DevOfficeStore::Deleted)) {
        const double now = store.stamp();
        // The change is made on a copy, so an edit that turns out too large leaves the stored note
        // as it was. For an edit the copy also keeps the number and creation time.
        DevNote updated = note ? *note : change;
        updated.type = change.type;
        updated.caption = change.caption;
        updated.content = change.content;
        updated.extra = change.extra;
        updated.editType = change.editType;
        updated.changed = now;
        if (!note) {
            updated.id = store.nextId();
            updated.created = now;
        }
        if (DevOfficeWire::fitting(kListHeadSize, { noteEntry(updated) }) == 1) {
            if (note)
                *note = updated;
            else
                notes.append(updated);
            // The answer takes its number from change, so a new note's number has to be put there.
            // A refusal repeats the number the client sent.
            change.id = updated.id;
            changed = now;
            result = DevOfficeWire::kOk;
        }
    } else if (note && change.editType == DevOfficeStore::Deleted) {
        // A repeated deletion is answered like the first.
        store.markDeleted(*note);
        changed = note->changed;
        result = DevOfficeWire::kOk;
    }
    DevLog::write(QStringLiteral("note ekid=%1 edit=%2 msgid=%3 result=%4")
                      .arg(actor.ekid)
                      .arg(change.editType)
                      .arg(change.id)
                      .arg(result));
    request.reply(DevOfficeWire::start(head, actor.ekid)
                      .u8(change.editType)
                      .i32(change.id)
                      .u8(change.type)
                      .u8(result)
                      .f64(changed)
                      .packet());
}

// [lastdate] -> [122][ekid][1][newest change][0 u16][count u16][notes]
void list(const DevRequest &request, const DevAccount &actor, const DevOfficeHead &head, EkWireReader &body)
{
    const double after = body.f64();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    // These point into the store's own list, so no note may be added before the answer is built.
    QList<const DevNote *> all;
    for (const DevNote &note : request.state().office().notes(actor.orgId, actor.ekid))
        all.append(&note);
    const QList<const DevNote *> changed = DevOfficeWire::changedAfter(all, after, 0, 0);
    QList<QByteArray> entries;
    for (const DevNote *note : changed)
        entries.append(noteEntry(*note));
    // The head's date is the newest change listed: asking after it goes on from there.
    const int listed = DevOfficeWire::fitting(kListHeadSize, entries);
    // With changes at 10, 11 and 12 after 9 and room for two, the head says 11 and the next
    // request brings the third. With nothing listed the client gets its own date back.
    const double newest = listed > 0 ? changed.at(listed - 1)->changed : after;
    EkWireWriter answer = DevOfficeWire::start(head, actor.ekid);
    answer.f64(newest).u16(0);
    DevOfficeWire::appendEntries(answer, entries);
    DevLog::write(QStringLiteral("note list ekid=%1 count=%2").arg(actor.ekid).arg(listed));
    request.reply(answer.packet());
}

} // namespace

void DevNoteCommand::handle(const DevRequest &request)
{
    const DevAccount *actor = DevOfficeWire::actor(request);
    DevOfficeHead head;
    // Empty until readHead fills it and leaves it at the fields of the sub-command.
    EkWireReader body { QByteArray() };
    if (!actor || !DevOfficeWire::readHead(request, head, body))
        return;
    switch (head.subCommand) {
    case Manage:
        manage(request, *actor, head, body);
        break;
    case List:
        list(request, *actor, head, body);
        break;
    default:
        DevOfficeWire::dropUnknown(request, head);
        break;
    }
}

/*
 * Serves the work diaries and their comments out of the office store, which keeps one diary list
 * per organisation. handle() finds the acting account, reads the packet's head and passes the rest
 * of the body to the function for the subcommand. Each of these reads its fields in wire order and
 * calls DevOfficeWire::finished() before it looks at or changes the store, then builds one reply.
 * Entries are encoded by the same functions that measure whether a diary or comment is small
 * enough to be stored, so a change of layout affects both.
 */
#include "devdiarycommand.h"

#include "devlog.h"
#include "devofficestore.h"
#include "devofficewire.h"
#include "devrequest.h"
#include "devstate.h"

#include <QJsonDocument>
#include <QJsonObject>

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

// These values are the wire's subcommand numbers, so they must not be renumbered. Feed, Colleague
// and Own share list().
enum SubCommand : quint8 { Manage = 0, Feed = 1, Colleague = 2, Own = 3, Refer = 4, Details = 5 };
// [123][orgid][ekid][sub][2 bytes], before the count (the colleague list adds its phone)
const int kListHeadSize = 12;
// [123][orgid][ekid][5][diaryid], before the count
const int kDetailsHeadSize = 14;
// The largest length a two-byte prefix can carry, 65535 bytes.
const int kJson16Limit = 0xFFFF;
// The answer to a change or deletion of a diary a colleague has already read.
const quint8 kAlreadyRead = 3;

// Text that is no JSON object, or a "dailylogid" that is missing or not a string, gives an empty
// id, which findDiary() never matches.
QString logIdOf(const QByteArray &extra)
{
    return QJsonDocument::fromJson(extra).object().value(QStringLiteral("dailylogid")).toString();
}

QString phoneOf(const DevRequest &request, quint32 ekid)
{
    const DevAccount *account = request.state().findAccount(ekid);
    return account ? account->phone : QString();
}

// [diaryid][createdate][lastdate][edittype][msgtype][caption t8][content t32]
EkWireWriter &diaryStart(EkWireWriter &writer, const DevDiary &diary)
{
    // Returns the writer it was given so the caller can go on chaining. The feed, colleague and
    // own entries all begin with these fields.
    return writer.i32(diary.id)
        .f64(diary.created)
        .f64(diary.changed)
        .u8(diary.editType)
        .u8(diary.type)
        .text8(diary.caption)
        .text32(diary.content);
}

// [phone t8][diary start][extra t32]
QByteArray feedEntry(const DevDiary &diary, const QString &authorPhone)
{
    EkWireWriter writer;
    writer.text8Cut(authorPhone.toUtf8());
    return diaryStart(writer, diary).text32(diary.extra).packet();
}

// [diary start][selfrefer][refer t16][referdate][extra t32]: whether the viewer commented, and
// its latest comment.
QByteArray colleagueEntry(const DevDiary &diary, quint32 viewer)
{
    const DevDiaryComment *own = nullptr;
    // No break at a match: refer() appends comments in order, so the last match is the viewer's
    // latest.
    for (const DevDiaryComment &comment : diary.comments) {
        if (comment.ekid == viewer)
            own = &comment;
    }
    EkWireWriter writer;
    // A viewer without a comment still gets the flag, an empty text and a zero date, which keeps
    // the layout the same for every entry.
    diaryStart(writer, diary)
        .u8(own ? 1 : 0)
        .text16(own ? own->text : QByteArray())
        .f64(own ? own->date : 0.0)
        .text32(diary.extra);
    return writer.packet();
}

// [diary start][status 0][userlist t16][refercount u16][extra t32]
QByteArray ownEntry(const DevDiary &diary)
{
    EkWireWriter writer;
    // The comment count is capped before it is narrowed: 70000 comments are sent as 65535 instead
    // of wrapping to 4464.
    diaryStart(writer, diary)
        .u8(0)
        .text16(diary.users)
        .u16(quint16(qMin(diary.comments.size(), 0xFFFF)))
        .text32(diary.extra);
    return writer.packet();
}

// [phone t8][refer t16][referdate][extra t32]
QByteArray commentEntry(const DevDiaryComment &comment)
{
    return EkWireWriter()
        .text8Cut(comment.phone.toUtf8())
        .text16(comment.text)
        .f64(comment.date)
        .text32(comment.extra)
        .packet();
}

// The author's diary of that number, or (number 0 allowed) of that dailylogid; null when none.
DevDiary *findDiary(QList<DevDiary> &diaries, quint32 author, qint32 id, const QString &logId = QString())
{
    // Either key is enough, and the first match in list order wins. Number 0 and an empty
    // dailylogid are skipped as keys, so a request with neither finds nothing. Deleted diaries are
    // found too; callers must look at editType. The pointer leads into the list and must not be
    // used after an append.
    for (DevDiary &diary : diaries) {
        if (diary.author == author && ((id != 0 && diary.id == id) || (!logId.isEmpty() && diary.logId == logId)))
            return &diary;
    }
    return nullptr;
}

// The extra JSON of the answer, which has a two-byte length: as it came when it fits, else an
// object with its dailylogid alone.
QByteArray answerExtra(const QByteArray &extra)
{
    // The size is counted in bytes, as the length prefix is. The shortened object keeps the id by
    // which the client recognises its diary.
    if (extra.size() <= kJson16Limit)
        return extra;
    return QJsonDocument(QJsonObject { { QStringLiteral("dailylogid"), logIdOf(extra) } })
        .toJson(QJsonDocument::Compact);
}

bool listable(const DevDiary &diary, const QString &authorPhone)
{
    // The two forms differ in what they add: the feed entry the author's phone, the own entry the
    // user list. Each must fit by itself in a packet behind the list head.
    return DevOfficeWire::fitting(kListHeadSize, { feedEntry(diary, authorPhone) }) == 1
        && DevOfficeWire::fitting(kListHeadSize, { ownEntry(diary) }) == 1;
}

// Whether a colleague has commented on the diary, which the service counts as read.
bool readByColleague(const DevDiary &diary)
{
    // Comments the author wrote on the diary do not count.
    for (const DevDiaryComment &comment : diary.comments) {
        if (comment.ekid != diary.author)
            return true;
    }
    return false;
}

// Applies a change of the actor's diary; the result byte. change.id becomes the diary's number.
quint8 applyChange(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, DevDiary &change)
{
    if (!DevOfficeWire::sameOrganisation(head, actor) || change.editType > DevOfficeStore::Deleted)
        return DevOfficeWire::kRefused;
    DevOfficeStore &store = request.state().office();
    QList<DevDiary> &diaries = store.diaries(actor.orgId);
    DevDiary *stored = findDiary(diaries, actor.ekid, change.id, change.logId);
    // Edits and deletions stop once a colleague has commented. A creation sent again passes, so it
    // can still be answered with its number.
    if (stored && change.editType != DevOfficeStore::Created && readByColleague(*stored)) {
        // The request may have named the diary by dailylogid alone; manage() replies with the
        // number set here.
        change.id = stored->id;
        return kAlreadyRead;
    }
    if (change.editType == DevOfficeStore::Deleted) {
        if (!stored)
            return DevOfficeWire::kRefused;
        // A repeated deletion is answered like the first.
        store.markDeleted(*stored);
        // manage() builds its reply from change, so the stored number and creation date are copied
        // back into it.
        change.id = stored->id;
        change.created = stored->created;
        return DevOfficeWire::kOk;
    }
    // An edit needs an existing diary, and a deleted one is brought back neither by an edit nor by
    // a repeated creation with its dailylogid.
    if ((change.editType == DevOfficeStore::Edited && !stored)
        || (stored && stored->editType == DevOfficeStore::Deleted))
        return DevOfficeWire::kRefused;
    // The client's fields are taken over, but author and dates are set here and not taken from the
    // packet.
    DevDiary updated = change;
    updated.author = actor.ekid;
    updated.changed = store.stamp();
    if (stored) {
        // An edit, or a creation sent again: the first answer's number stands.
        updated.id = stored->id;
        // The record is replaced as a whole below, so without these copies the creation date and
        // the comments would be lost.
        updated.created = stored->created;
        updated.comments = stored->comments;
        // Stays Created only while nothing but creations arrived. After an edit, a late repeat of
        // the creation leaves it Edited.
        updated.editType = stored->editType == DevOfficeStore::Created && change.editType == DevOfficeStore::Created
            ? DevOfficeStore::Created
            : DevOfficeStore::Edited;
    } else {
        updated.id = store.nextId();
        updated.created = updated.changed;
    }
    // Checked before anything is written, so a diary that is too large leaves the stored one as it
    // was.
    if (!listable(updated, actor.phone))
        return DevOfficeWire::kRefused;
    // An append may move the list's elements; the stored pointer is not used after this.
    if (stored)
        *stored = updated;
    else
        diaries.append(updated);
    change.id = updated.id;
    change.created = updated.created;
    return DevOfficeWire::kOk;
}

// [edittype][diaryid][msgtype][caption t8][content t32][userlist t16][extra t32]
// -> [edittype][diaryid][msgtype][result][createdate][extra t16]
void manage(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    DevDiary change;
    change.editType = body.u8();
    change.id = body.i32();
    change.type = body.u8();
    change.caption = body.text8();
    change.content = body.text32();
    change.users = body.text16();
    change.extra = body.text32();
    // All fields are read by now; when the check fails, nothing is stored and no reply is sent
    // from here.
    if (!DevOfficeWire::finished(request, head, body))
        return;
    change.logId = logIdOf(change.extra);
    const quint8 result = applyChange(request, head, actor, change);
    DevLog::write(QStringLiteral("diary ekid=%1 edit=%2 diaryid=%3 result=%4")
                      .arg(actor.ekid)
                      .arg(change.editType)
                      .arg(change.id)
                      .arg(result));
    // The id is the stored diary's number if one was settled on, else what the client sent, so a
    // refused new creation returns its 0. The creation date is 0 unless the result is kOk.
    request.reply(DevOfficeWire::start(head, actor.ekid)
                      .u8(change.editType)
                      .i32(change.id)
                      .u8(change.type)
                      .u8(result)
                      .f64(result == DevOfficeWire::kOk ? change.created : 0.0)
                      .text16(answerExtra(change.extra))
                      .packet());
}

// Feed (1), colleague (2: [phone t8] first) and own (3) lists: [lastdate][page u16][count]
// -> [phone t8 for 2][0 u16][count u16][entries]
void list(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    // Only the colleague form starts with a phone; reading one for the others would shift the
    // fields that follow.
    const QByteArray phone = head.subCommand == Colleague ? body.text8() : QByteArray();
    const double after = body.f64();
    const quint16 page = body.u16();
    const quint8 count = body.u8();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    const DevAccount *colleague
        = head.subCommand == Colleague ? request.state().findAccountByPhone(QString::fromUtf8(phone)) : &actor;
    QList<const DevDiary *> listed;
    // Another organisation or an unknown phone is no error here: the list stays empty and the
    // reply is still sent. For Feed and Own the colleague is the actor itself.
    if (DevOfficeWire::sameOrganisation(head, actor) && colleague && colleague->orgId == actor.orgId) {
        for (const DevDiary &diary : request.state().office().diaries(actor.orgId)) {
            // Deleted diaries are not skipped, so their edit type tells the client of the
            // deletion.
            if (head.subCommand == Feed || diary.author == colleague->ekid)
                listed.append(&diary);
        }
    }
    QList<QByteArray> entries;
    for (const DevDiary *diary : DevOfficeWire::changedAfter(listed, after, page, count)) {
        if (head.subCommand == Feed)
            entries.append(feedEntry(*diary, phoneOf(request, diary->author)));
        else if (head.subCommand == Colleague)
            entries.append(colleagueEntry(*diary, actor.ekid));
        else
            entries.append(ownEntry(*diary));
    }
    EkWireWriter answer = DevOfficeWire::start(head, actor.ekid);
    if (head.subCommand == Colleague)
        answer.text8(phone);
    answer.u16(0);
    DevOfficeWire::appendEntries(answer, entries);
    DevLog::write(
        QStringLiteral("diary list ekid=%1 sub=%2 count=%3").arg(actor.ekid).arg(head.subCommand).arg(entries.size()));
    request.reply(answer.packet());
}

// [author's phone t8][diaryid][refer t16][extra t32] -> head account the author; [diaryid][result]
void refer(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const QString authorPhone = QString::fromUtf8(body.text8());
    const qint32 id = body.i32();
    DevDiaryComment comment;
    // The commenter's identity comes from the acting account, not from the packet.
    comment.ekid = actor.ekid;
    comment.phone = actor.phone;
    comment.text = body.text16();
    comment.extra = body.text32();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    const DevAccount *author = request.state().findAccountByPhone(authorPhone);
    DevDiary *diary = nullptr;
    // No dailylogid is passed, so a diary is found by its number only and 0 finds none.
    if (DevOfficeWire::sameOrganisation(head, actor) && author && author->orgId == actor.orgId)
        diary = findDiary(request.state().office().diaries(actor.orgId), author->ekid, id);
    quint8 result = DevOfficeWire::kRefused;
    // The comment is measured before it has its date; that is an eight-byte double, so the size
    // does not change when it is stamped.
    if (diary && diary->editType != DevOfficeStore::Deleted
        && DevOfficeWire::fitting(kDetailsHeadSize, { commentEntry(comment) }) == 1) {
        comment.date = request.state().office().stamp();
        diary->comments.append(comment);
        result = DevOfficeWire::kOk;
    }
    DevLog::write(QStringLiteral("diary comment ekid=%1 diaryid=%2 result=%3").arg(actor.ekid).arg(id).arg(result));
    // The head names the diary's author, or 0 when the phone belongs to no account.
    request.reply(DevOfficeWire::start(head, author ? author->ekid : 0).i32(id).u8(result).packet());
}

// Head account: the diary's author. [diaryid][extra t32] -> [diaryid u32][count u16][comments]
void details(const DevRequest &request, const DevOfficeHead &head, const DevAccount &actor, EkWireReader &body)
{
    const qint32 id = body.i32();
    // The extra text is not used, but it must be read for the body to count as finished.
    body.text32();
    if (!DevOfficeWire::finished(request, head, body))
        return;
    // The head's account only says whose diary is meant; the organisation check rests on the
    // actor.
    const DevAccount *author = request.state().findAccount(head.ekid);
    DevDiary *diary = nullptr;
    if (DevOfficeWire::sameOrganisation(head, actor) && author && author->orgId == actor.orgId)
        diary = findDiary(request.state().office().diaries(actor.orgId), author->ekid, id);
    QList<QByteArray> entries;
    // An unknown diary and one without comments get the same answer, a list with no entries.
    if (diary) {
        for (const DevDiaryComment &comment : diary->comments)
            entries.append(commentEntry(comment));
    }
    EkWireWriter answer = DevOfficeWire::start(head, head.ekid);
    answer.i32(id);
    DevOfficeWire::appendEntries(answer, entries);
    request.reply(answer.packet());
}

} // namespace

void DevDiaryCommand::handle(const DevRequest &request)
{
    const DevAccount *actor = DevOfficeWire::actor(request);
    DevOfficeHead head;
    // Starts on empty data; readHead() sets it to the fields behind the head.
    EkWireReader body { QByteArray() };
    if (!actor || !DevOfficeWire::readHead(request, head, body))
        return;
    switch (head.subCommand) {
    case Manage:
        manage(request, head, *actor, body);
        break;
    case Feed:
    case Colleague:
    case Own:
        list(request, head, *actor, body);
        break;
    case Refer:
        refer(request, head, *actor, body);
        break;
    case Details:
        details(request, head, *actor, body);
        break;
    default:
        DevOfficeWire::dropUnknown(request, head);
        break;
    }
}

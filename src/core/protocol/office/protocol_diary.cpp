/*
 * Translates between variant maps and the wire form of the diary command. Outgoing, a slot-like
 * method such as getDiaries() passes its map to the static builder of the same request, which
 * chains the fields and leaves the sending to OfficeRequest. Incoming, parse() picks the reply's
 * shape by its sub-command, lets the free functions read it field by field into a map, and emits
 * one signal when the whole reply was accepted. The readers share one OfficeReply whose position
 * moves on with each read, so their order has to follow the wire layout exactly.
 */
#include "protocol_diary.h"

#include "eklog.h"
#include "officereply.h"
#include "officerequest.h"
#include "sdkdatamanager.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_Diary");
const int kOrgOffset = 1;
// Command byte, organisation and account come first: 1 + 4 + 4 = 9.
const int kSubCommandOffset = 9;
// These values are the sub-command bytes on the wire, in requests and replies alike. parse()
// treats whatever lies above Details as unknown, so Details has to stay the highest.
enum SubCommand { Manage = 0, Feed = 1, Colleague = 2, Own = 3, Refer = 4, Details = 5 };

OfficeRequest request(SubCommand subCommand, const QVariant &variant, const char *method)
{
    return OfficeRequest(Protocol::Diary, quint8(subCommand), variant, kClass, QString::fromLatin1(method));
}

QByteArray listRequest(SubCommand subCommand, const QVariant &variant, const char *method)
{
    // The feed and the own list differ in the sub-command alone; their body is 8 + 2 + 1 = 11
    // bytes.
    return request(subCommand, variant, method).date("lastdate").uint16("page").byte("count").packet();
}

// The author named by a comment-list request: decimal text; 0 when it is none.
quint32 authorOf(const QVariant &value)
{
    // "42" gives 42; "12a" or an empty text leaves ok false, and 0 goes out as the account number.
    bool ok = false;
    const int ekid = value.toString().toInt(&ok, 10);
    return ok ? quint32(ekid) : 0;
}

bool readJson32(OfficeReply &reply, QVariantMap &map, const char *key)
{
    // The key is set only after a successful read, so a negative length leaves the map without it.
    QJsonObject json;
    if (!reply.json32(json))
        return false;
    map.insert(QString::fromLatin1(key), json);
    return true;
}

// [edittype][diaryid i32][msgtype][result][createdate][extra json16]
bool readManageResult(OfficeReply &reply, QVariantMap &map)
{
    if (!reply.byte("edittype", map))
        return false;
    // The number sits between two required bytes, so it has to be read here, before msgtype. On a
    // packet that ends early it reads padded with zeros, and the missing msgtype then refuses the
    // reply.
    map.insert(QStringLiteral("diaryid"), reply.int32());
    if (!reply.byte("msgtype", map) || !reply.byte("result", map))
        return false;
    map.insert(QStringLiteral("createdate"), reply.date());
    map.insert(QStringLiteral("extra"), reply.json16());
    return true;
}

// What every diary entry starts with: [diaryid i32][createdate][lastdate][edittype][msgtype]
// [caption t8][content t32].
bool readDiaryStart(OfficeReply &reply, QVariantMap &entry)
{
    // The three reads are separate statements because they cannot fail and must happen in this
    // order. The checked fields follow in one && chain, which stops at the first refusal.
    entry.insert(QStringLiteral("diaryid"), reply.int32());
    entry.insert(QStringLiteral("createdate"), reply.date());
    entry.insert(QStringLiteral("lastdate"), reply.date());
    return reply.byte("edittype", entry) && reply.byte("msgtype", entry) && reply.text8("caption", entry)
        && reply.text32("content", entry);
}

// Feed entry: [phone t8][diary start][extra json32]
bool readFeedEntry(OfficeReply &reply, QVariantMap &entry)
{
    // The phone precedes the common start in the feed alone; the other diary lists get theirs from
    // parse() as an added value.
    return reply.text8("phone", entry) && readDiaryStart(reply, entry) && readJson32(reply, entry, "extra");
}

// Colleague entry: [diary start][selfrefer][refer t16][referdate][extra json32]
bool readColleagueEntry(OfficeReply &reply, QVariantMap &entry)
{
    if (!readDiaryStart(reply, entry) || !reply.byte("selfrefer", entry))
        return false;
    entry.insert(QStringLiteral("refer"), reply.text16());
    entry.insert(QStringLiteral("referdate"), reply.date());
    return readJson32(reply, entry, "extra");
}

// Own entry: [diary start][status][userlist t16][refercount u16][extra json32]
bool readOwnEntry(OfficeReply &reply, QVariantMap &entry)
{
    if (!readDiaryStart(reply, entry) || !reply.byte("status", entry))
        return false;
    entry.insert(QStringLiteral("userlist"), reply.text16());
    entry.insert(QStringLiteral("refercount"), reply.uint16());
    return readJson32(reply, entry, "extra");
}

// Comment entry: [phone t8][refer t16][referdate][extra t32]
bool readComment(OfficeReply &reply, QVariantMap &entry)
{
    if (!reply.text8("phone", entry))
        return false;
    entry.insert(QStringLiteral("refer"), reply.text16());
    entry.insert(QStringLiteral("referdate"), reply.date());
    return reply.text32("extra", entry);
}

using EntryReader = bool (*)(OfficeReply &, QVariantMap &);

// count entries, each also given the added values.
bool readEntries(OfficeReply &reply, int count, EntryReader readEntry, const QVariantMap &added, QVariantList &entries)
{
    // A count of 0 succeeds with an empty list. A count larger than the entries present does not
    // loop on over padding: with 3 announced and 2 sent, the third entry misses a required byte,
    // and false is returned. Entries read before that stay in the list, so callers must drop it on
    // failure.
    for (int i = 0; i < count; ++i) {
        QVariantMap entry;
        if (!readEntry(reply, entry))
            return false;
        // Added values go in last and replace an entry's own value under the same key.
        for (auto it = added.constBegin(); it != added.constEnd(); ++it)
            entry.insert(it.key(), it.value());
        entries.append(entry);
    }
    return true;
}

// [count u16][entries]
bool readEntries(OfficeReply &reply, EntryReader readEntry, const QVariantMap &added, QVariantList &entries)
{
    // The count is taken from the reply while the arguments are evaluated, thus before the first
    // entry is read.
    return readEntries(reply, reply.uint16(), readEntry, added, entries);
}

} // namespace

Protocol_Diary::Protocol_Diary(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_Diary::manageDiariesRequest(const QVariant &variant)
{
    // The calls below fix the body layout, so a field can't be moved or left out without shifting
    // those after it. Only the caption is cut when too long; an oversized content or userlist
    // leaves an empty packet, which is not sent.
    return request(Manage, variant, "manageDiaries")
        .byte("edittype")
        .int32("diaryid")
        .byte("msgtype")
        .title8("caption")
        .text32("content")
        .text16("userlist")
        .json32("extra")
        .packet();
}

QByteArray Protocol_Diary::getDiariesRequest(const QVariant &variant)
{
    return listRequest(Feed, variant, "getDiaries");
}

QByteArray Protocol_Diary::getOtherDiariesRequest(const QVariant &variant)
{
    return request(Colleague, variant, "getOtherDiaries")
        .text8("phone")
        .date("lastdate")
        .uint16("page")
        .byte("count")
        .packet();
}

QByteArray Protocol_Diary::getOwnDiariesRequest(const QVariant &variant)
{
    return listRequest(Own, variant, "getOwnDiaries");
}

QByteArray Protocol_Diary::referDiaryRequest(const QVariant &variant)
{
    return request(Refer, variant, "referDiary")
        .text8("phone")
        .int32("diaryid")
        .text16("refer")
        .text32("extra")
        .packet();
}

QByteArray Protocol_Diary::referDetailsRequest(const QVariant &variant)
{
    // The account slot of the head carries the diary's author instead of the session's own number,
    // which is why the number is passed to packet() explicitly.
    return request(Details, variant, "referDetails")
        .int32("diaryid")
        .text32("extra")
        .packet(authorOf(variant.toMap().value(QStringLiteral("ekid"))));
}

void Protocol_Diary::manageDiaries(QVariant variant)
{
    OfficeRequest::send(manageDiariesRequest(variant));
}

void Protocol_Diary::getDiaries(QVariant variant)
{
    OfficeRequest::send(getDiariesRequest(variant));
}

void Protocol_Diary::getOtherDiaries(QVariant variant)
{
    OfficeRequest::send(getOtherDiariesRequest(variant));
}

void Protocol_Diary::getOwnDiaries(QVariant variant)
{
    OfficeRequest::send(getOwnDiariesRequest(variant));
}

void Protocol_Diary::referDiary(QVariant variant)
{
    OfficeRequest::send(referDiaryRequest(variant));
}

void Protocol_Diary::referDetails(QVariant variant)
{
    OfficeRequest::send(referDetailsRequest(variant));
}

bool Protocol_Diary::parse(QByteArray packet)
{
    int subCommand = 0;
    // The sub-command is read ahead of the other fields because it decides which layout follows. A
    // packet too short to hold it is refused here.
    if (!Protocol::parse(packet) || !OfficeReply::subCommand(packet, Diary, kSubCommandOffset, subCommand))
        return false;
    EkLog_Trace(kClass, QStringLiteral("%1::parse: sub-command %2").arg(kClass).arg(subCommand));
    // An unknown sub-command counts as handled: it is noted, the result is true, and no signal is
    // emitted.
    if (subCommand > Details)
        return OfficeReply::unhandled(packet, kSubCommandOffset);
    OfficeReply reply(packet, Diary, kOrgOffset);
    const quint32 organisation = reply.uint32();
    const quint32 account = reply.uint32();
    // Passes the sub-command byte read above; the reader now stands at offset 10, where the fields
    // of the sub-commands begin.
    reply.skip(1);
    QVariantMap map { { QStringLiteral("orgid"), qint32(organisation) } };
    QVariantList entries;
    switch (subCommand) {
    case Manage:
        if (!readManageResult(reply, map) || !reply.finished())
            return false;
        emit manageResult(map);
        return true;
    case Feed:
    case Own: {
        // These two bytes go into no map, but they must be passed for the entry count to be read
        // from the right place.
        reply.skip(2);
        QVariantMap added;
        // The own list carries no phone: the session's own, read now.
        if (subCommand == Own)
            added.insert(QStringLiteral("phone"), DataManager::getInstance()->user.get().getPhone());
        // The signal is emitted only after finished() agrees, so listeners never see the entries
        // of a reply refused halfway.
        if (!readEntries(reply, subCommand == Feed ? readFeedEntry : readOwnEntry, added, entries) || !reply.finished())
            return false;
        map.insert(QStringLiteral("diarylist"), entries);
        if (subCommand == Feed)
            emit recvDiaries(map);
        else
            emit recvOwnDiaries(map);
        return true;
    }
    case Colleague: {
        // The phone stands once in front of the list. It is copied into the entries as well as the
        // map, so a single entry still tells whose diary it is.
        QString phone;
        if (!reply.text8(phone))
            return false;
        reply.skip(2);
        if (!readEntries(reply, readColleagueEntry, { { QStringLiteral("phone"), phone } }, entries)
            || !reply.finished())
            return false;
        map.insert(QStringLiteral("phone"), phone);
        map.insert(QStringLiteral("diarylist"), entries);
        emit recvOtherDiaries(map);
        return true;
    }
    case Refer:
        map.insert(QStringLiteral("ekid"), qint32(account));
        if (!reply.numberedResult(QStringLiteral("diaryid"), map) || !reply.finished())
            return false;
        emit referResult(map);
        return true;
    // Only Details gets here, since higher values have returned above. The count is read
    // separately because it is also reported as refercount; on success it equals the length of
    // referlist.
    default: {
        const quint32 diaryId = reply.uint32();
        const int count = reply.uint16();
        if (!readEntries(reply, count, readComment, {}, entries) || !reply.finished())
            return false;
        // Replaces the signed orgid set above by the unsigned one: the bytes FF FF FF FF read as
        // -1 in the other replies and as 4294967295 in this one.
        map.insert(QStringLiteral("orgid"), organisation);
        map.insert(QStringLiteral("ekid"), account);
        map.insert(QStringLiteral("diaryid"), diaryId);
        map.insert(QStringLiteral("refercount"), count);
        map.insert(QStringLiteral("referlist"), entries);
        emit recvDetails(map);
        return true;
    }
    }
}

EKSDK_END_NAMESPACE

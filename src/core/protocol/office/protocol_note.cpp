/*
 * Sends changes to notes and requests for the note list, and turns the replies into signals. Both
 * requests use the short framing, so their fields follow the sub-command directly, without
 * organisation or body length. parse() reads the sub-command first, then starts an OfficeReply at
 * the first field and fills a map, which is emitted once the reply has been accepted as a whole.
 */
#include "protocol_note.h"

#include "eklog.h"
#include "officereply.h"
#include "officerequest.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_Note");
// Command byte and account come first: 1 + 4 = 5. The fields start one byte later, at 6.
const int kSubCommandOffset = 5;
const int kFieldsOffset = 6;
const int kManage = 0;
const int kList = 1;

// [edittype][msgid i32][msgtype][result][lastdate]
bool readManageResult(OfficeReply &reply, QVariantMap &map)
{
    int editType = 0;
    int msgType = 0;
    int result = 0;
    if (!reply.byte(editType))
        return false;
    // Read between the checked bytes because that is its place on the wire. The map is filled
    // further down, so a refusal over a missing byte leaves it untouched.
    const qint32 msgid = reply.int32();
    if (!reply.byte(msgType) || !reply.byte(result))
        return false;
    map.insert(QStringLiteral("edittype"), editType);
    map.insert(QStringLiteral("msgid"), msgid);
    map.insert(QStringLiteral("msgtype"), msgType);
    map.insert(QStringLiteral("result"), result);
    map.insert(QStringLiteral("lastdate"), reply.date());
    return true;
}

// [msgid i32][createdate][lastdate][edittype][msgtype][caption t8][content t32][extra t32]
bool readNote(OfficeReply &reply, QVariantMap &note)
{
    note.insert(QStringLiteral("msgid"), reply.int32());
    note.insert(QStringLiteral("createdate"), reply.date());
    note.insert(QStringLiteral("lastdate"), reply.date());
    int editType = 0;
    int msgType = 0;
    QString caption;
    QString content;
    QString extra;
    // The || chain reads in wire order and stops at the first refusal; the texts and bytes enter
    // the note only when all five reads succeeded.
    if (!reply.byte(editType) || !reply.byte(msgType) || !reply.text8(caption) || !reply.text32(content)
        || !reply.text32(extra))
        return false;
    note.insert(QStringLiteral("edittype"), editType);
    note.insert(QStringLiteral("msgtype"), msgType);
    note.insert(QStringLiteral("caption"), caption);
    note.insert(QStringLiteral("content"), content);
    note.insert(QStringLiteral("extra"), extra);
    return true;
}

// [lastdate][2 not read][count u16][notes]
bool readNoteList(OfficeReply &reply, QVariantMap &map)
{
    map.insert(QStringLiteral("lastdate"), reply.date());
    // Without passing these two bytes, they would be taken for the count that entries() reads
    // next.
    reply.skip(2);
    return reply.entries(QStringLiteral("notelist"), readNote, map);
}

} // namespace

Protocol_Note::Protocol_Note(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_Note::manageNotesRequest(const QVariant &variant)
{
    return OfficeRequest(Note, kManage, variant, kClass, QStringLiteral("manageNotes"))
        .byte("edittype")
        .int32("msgid")
        .byte("msgtype")
        .title8("caption")
        .text32("content")
        .text32("extra")
        .shortPacket();
}

QByteArray Protocol_Note::getNotesRequest(double lastdate)
{
    // The empty variant gives an empty map, which is enough here: the date is handed over as a
    // number and the short head needs no orgid.
    return OfficeRequest(Note, kList, QVariant(), kClass, QStringLiteral("getNotes")).date(lastdate).shortPacket();
}

void Protocol_Note::manageNotes(QVariant variant)
{
    OfficeRequest::send(manageNotesRequest(variant));
}

void Protocol_Note::getNotes(double lastdate)
{
    OfficeRequest::send(getNotesRequest(lastdate));
}

bool Protocol_Note::parse(QByteArray packet)
{
    int subCommand = 0;
    if (!Protocol::parse(packet) || !OfficeReply::subCommand(packet, Note, kSubCommandOffset, subCommand))
        return false;
    EkLog_Trace(kClass, QStringLiteral("%1::parse: sub-command %2").arg(kClass).arg(subCommand));
    // kList is the highest known value, so the else branch below can only mean the note list.
    if (subCommand > kList)
        return OfficeReply::unhandled(packet, kSubCommandOffset);
    // Starting behind the sub-command leaves the account number unread; it is not reported to
    // listeners.
    OfficeReply reply(packet, Note, kFieldsOffset);
    QVariantMap map;
    if (subCommand == kManage) {
        if (!readManageResult(reply, map) || !reply.finished())
            return false;
        emit manageResult(map);
    } else {
        // A list cut off inside a note is refused as soon as a required byte is missing, and none
        // of its notes are reported.
        if (!readNoteList(reply, map) || !reply.finished())
            return false;
        emit recvNotes(map);
    }
    return true;
}

EKSDK_END_NAMESPACE

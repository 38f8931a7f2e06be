/*
 * Turns variants into the request packets of command 125 and its reply packets into signals that
 * each carry one map. Every sending method hands its variant to the static builder of the matching
 * name and gives the packet to OfficeRequest::send. In the other direction parse finds the
 * sub-command, reads the fields through one OfficeReply that moves forward as it is read, and
 * emits a signal once the packet has been read to the end. The code here keeps nothing between
 * calls.
 */
#include "protocol_schedule.h"

#include "eklog.h"
#include "officereply.h"
#include "officerequest.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_Schedule");
// The command byte is at 0, the orgid at 1 to 4 and the account number at 5 to 8, which puts the
// sub-command at 9.
const int kOrgOffset = 1;
const int kSubCommandOffset = 9;
// A read mark goes out as 5 and is answered as 4. parse takes Read as the highest reply it knows,
// so a new reply value above it needs that test changed too.
enum SubCommand { Manage = 0, List = 1, Details = 2, Refer = 3, Read = 4, ReadRequest = 5 };

OfficeRequest request(SubCommand subCommand, const QVariant &variant, const char *method)
{
    return OfficeRequest(Protocol::Schedule, quint8(subCommand), variant, kClass, QString::fromLatin1(method));
}

// [msgid i32][createekid u32][caption t8][content t16][startdate][enddate][srclist t16]
// [userlist t16][editstatus][createdate][lastdate][edittype][important][warn1][warn2][warn3]
// [extra t32]
bool readSchedule(OfficeReply &reply, QVariantMap &entry)
{
    // Every read moves the same reply forward, so these statements must stay in wire order. The
    // map sorts by key and does not keep that order.
    entry.insert(QStringLiteral("msgid"), reply.int32());
    entry.insert(QStringLiteral("createekid"), reply.uint32());
    if (!reply.text8("caption", entry))
        return false;
    entry.insert(QStringLiteral("content"), reply.text16());
    entry.insert(QStringLiteral("startdate"), reply.date());
    entry.insert(QStringLiteral("enddate"), reply.date());
    entry.insert(QStringLiteral("srclist"), reply.text16());
    entry.insert(QStringLiteral("userlist"), reply.text16());
    if (!reply.byte("editstatus", entry))
        return false;
    entry.insert(QStringLiteral("createdate"), reply.date());
    entry.insert(QStringLiteral("lastdate"), reply.date());
    // One byte for each key, in wire order; a byte that cannot be read gives up the entry.
    for (const char *key : { "edittype", "important", "warn1", "warn2", "warn3" }) {
        if (!reply.byte(key, entry))
            return false;
    }
    return reply.text32("extra", entry);
}

// [2 not read][count u16][schedules]
bool readScheduleList(OfficeReply &reply, QVariantMap &map)
{
    // The body starts at offset 10, so the count is read at 12; without the skip the two unread
    // bytes would be taken for it.
    reply.skip(2);
    return reply.entries(QStringLiteral("schelist"), readSchedule, map);
}

} // namespace

Protocol_Schedule::Protocol_Schedule(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_Schedule::manageSchedulesRequest(const QVariant &variant)
{
    // The caption is written with title16 but comes back in a list through text8, so the request
    // and reply layouts must be changed separately.
    return request(Manage, variant, "manageSchedules")
        .byte("edittype")
        .int32("msgid")
        .title16("caption")
        .text16("content")
        .date("startdate")
        .date("enddate")
        .text16("srclist")
        .text16("userlist")
        .byte("important")
        .byte("warn1")
        .byte("warn2")
        .byte("warn3")
        .text32("extra")
        .packet();
}

QByteArray Protocol_Schedule::getSchedulesRequest(const QVariant &variant)
{
    // The count has a single byte, so a page can ask for 255 schedules at most.
    return request(List, variant, "getSchedules").date("lastdate").uint16("page").byte("count").packet();
}

QByteArray Protocol_Schedule::referDetailsRequest(const QVariant &variant)
{
    return request(Details, variant, "referDetails").int32("msgid").date("lastdate").text32("extra").packet();
}

QByteArray Protocol_Schedule::referScheduleRequest(const QVariant &variant)
{
    return request(Refer, variant, "referSchedule")
        .int32("msgid")
        .text8("userid")
        .text16("refer")
        .byte("completionrate")
        .byte("isstatus")
        .byte("isdiary")
        .text32("extra")
        .packet();
}

QByteArray Protocol_Schedule::readScheduleRequest(const QVariant &variant)
{
    return request(ReadRequest, variant, "readSchedule").int32("msgid").text8("userid").packet();
}

void Protocol_Schedule::manageSchedules(QVariant variant)
{
    OfficeRequest::send(manageSchedulesRequest(variant));
}

void Protocol_Schedule::getSchedules(QVariant variant)
{
    OfficeRequest::send(getSchedulesRequest(variant));
}

void Protocol_Schedule::referDetails(QVariant variant)
{
    OfficeRequest::send(referDetailsRequest(variant));
}

void Protocol_Schedule::referSchedule(QVariant variant)
{
    OfficeRequest::send(referScheduleRequest(variant));
}

void Protocol_Schedule::readSchedule(QVariant variant)
{
    OfficeRequest::send(readScheduleRequest(variant));
}

bool Protocol_Schedule::parse(QByteArray packet)
{
    int subCommand = 0;
    if (!Protocol::parse(packet) || !OfficeReply::subCommand(packet, Schedule, kSubCommandOffset, subCommand))
        return false;
    EkLog_Trace(kClass, QStringLiteral("%1::parse: sub-command %2").arg(kClass).arg(subCommand));
    // Replies above 4 leave before any field is read, a 5 among them, although 5 is valid in a
    // request.
    if (subCommand > Read)
        return OfficeReply::unhandled(packet, kSubCommandOffset);
    // The orgid takes bytes 1 to 4 and the skip passes 5 to 9, so every case below starts reading
    // at offset 10.
    OfficeReply reply(packet, Schedule, kOrgOffset);
    QVariantMap map { { QStringLiteral("orgid"), reply.int32() } };
    // The account number and the sub-command.
    reply.skip(5);
    // Each case emits only after its fields were read and finished() agreed. On failure the partly
    // filled map is dropped and no signal goes out.
    switch (subCommand) {
    case Manage:
        if (!reply.editResult(QStringLiteral("msgid"), map) || !reply.finished())
            return false;
        emit manageResult(map);
        break;
    case List:
        if (!readScheduleList(reply, map) || !reply.finished())
            return false;
        emit recvSchedules(map);
        break;
    case Details:
        if (!reply.progressReports(QStringLiteral("msgid"), map) || !reply.finished())
            return false;
        emit recvDetails(map);
        break;
    case Refer:
        if (!reply.numberedResult(QStringLiteral("msgid"), map) || !reply.finished())
            return false;
        emit referResult(map);
        break;
    // Only Read gets here: higher values have left above and 0 to 3 have their own cases.
    default:
        if (!reply.numberedResult(QStringLiteral("msgid"), map) || !reply.finished())
            return false;
        emit readResult(map);
        break;
    }
    return true;
}

EKSDK_END_NAMESPACE

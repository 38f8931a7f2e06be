/*
 * Carries project plans and the progress reports on them between variant maps and the wire. The
 * static builders write the request bodies field by field, and the methods beside them send the
 * result. parse() reads the head, chooses a reader by the sub-command and emits the matching
 * signal after the reply is finished. Results, numbered results and progress reports use the
 * shapes OfficeReply offers, with planid as the key, while the plan list is read here.
 */
#include "protocol_projectplan.h"

#include "eklog.h"
#include "officereply.h"
#include "officerequest.h"

#include <QVariantList>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_ProjectPlan");
const int kOrgOffset = 1;
// Organisation and account lie between the command byte and the sub-command: 1 + 4 + 4 = 9.
const int kSubCommandOffset = 9;
// The numbers go onto the wire as they stand. Read has to remain the highest, because parse()
// rejects values above it as unknown.
enum SubCommand { Manage = 0, OwnPlans = 1, OtherPlans = 2, Details = 3, Refer = 4, Read = 5 };

OfficeRequest request(SubCommand subCommand, const QVariant &variant, const char *method)
{
    return OfficeRequest(Protocol::ProjectPlan, quint8(subCommand), variant, kClass, QString::fromLatin1(method));
}

QByteArray listRequest(SubCommand subCommand, const QVariant &variant, const char *method)
{
    // Own and other plans share this body; the sub-command in the head tells them apart.
    return request(subCommand, variant, method).date("lastdate").uint16("page").byte("count").packet();
}

// [edittype][planid i32][plantype][createekid u32][caption t8][content t16][startdate][enddate]
// [srclist t16][userlist t16][referlist t16][completionrate][editstatus][createdate][lastdate]
// [referstatus][extra t32]
bool readPlan(OfficeReply &reply, QVariantMap &entry)
{
    // The fields have no tags, so one read out of place would shift all that follow. Byte reads
    // are checked at once, since a missing byte refuses the reply; dates, numbers and two-byte
    // texts cannot refuse and are inserted directly.
    if (!reply.byte("edittype", entry))
        return false;
    entry.insert(QStringLiteral("planid"), reply.int32());
    if (!reply.byte("plantype", entry))
        return false;
    entry.insert(QStringLiteral("createekid"), reply.uint32());
    if (!reply.text8("caption", entry))
        return false;
    entry.insert(QStringLiteral("content"), reply.text16());
    entry.insert(QStringLiteral("startdate"), reply.date());
    entry.insert(QStringLiteral("enddate"), reply.date());
    // The three lists are kept as the texts received; nothing here splits them into items.
    entry.insert(QStringLiteral("srclist"), reply.text16());
    entry.insert(QStringLiteral("userlist"), reply.text16());
    entry.insert(QStringLiteral("referlist"), reply.text16());
    if (!reply.byte("completionrate", entry) || !reply.byte("editstatus", entry))
        return false;
    entry.insert(QStringLiteral("createdate"), reply.date());
    entry.insert(QStringLiteral("lastdate"), reply.date());
    return reply.byte("referstatus", entry) && reply.text32("extra", entry);
}

// [2 not read][count u16][plans]
bool readPlanList(OfficeReply &reply, QVariantMap &map)
{
    reply.skip(2);
    // readPlan is the free function above, which reads one plan. The class has a member of the
    // same name that sends a request.
    return reply.entries(QStringLiteral("planlist"), readPlan, map);
}

} // namespace

Protocol_ProjectPlan::Protocol_ProjectPlan(QObject *parent)
    : QObject(parent)
{
}

QByteArray Protocol_ProjectPlan::managePlansRequest(const QVariant &variant)
{
    // An overlong caption is cut, whereas content and the three lists refuse the request above
    // 65535 bytes of UTF-8. Completion rate and edit status appear in plan replies but are not
    // part of this body.
    return request(Manage, variant, "managePlans")
        .byte("edittype")
        .int32("planid")
        .byte("plantype")
        .title8("caption")
        .text16("content")
        .date("startdate")
        .date("enddate")
        .text16("srclist")
        .text16("userlist")
        .text16("referlist")
        .text32("extra")
        .packet();
}

QByteArray Protocol_ProjectPlan::getPlansRequest(const QVariant &variant)
{
    return listRequest(OwnPlans, variant, "getPlans");
}

QByteArray Protocol_ProjectPlan::getOtherPlansRequest(const QVariant &variant)
{
    return listRequest(OtherPlans, variant, "getOtherPlans");
}

QByteArray Protocol_ProjectPlan::referDetailsRequest(const QVariant &variant)
{
    // Besides the plan number this sends a date, unlike the progress and read requests below,
    // which send a userid in second place.
    return request(Details, variant, "referDetails").int32("planid").date("lastdate").text32("extra").packet();
}

QByteArray Protocol_ProjectPlan::referPlanRequest(const QVariant &variant)
{
    // The three single bytes are written between two texts with lengths, so their order decides
    // which value lands in which field; values outside 0 to 255 keep their low 8 bits.
    return request(Refer, variant, "referPlan")
        .int32("planid")
        .text8("userid")
        .text16("refer")
        .byte("completionrate")
        .byte("isstatus")
        .byte("isdiary")
        .text32("extra")
        .packet();
}

QByteArray Protocol_ProjectPlan::readPlanRequest(const QVariant &variant)
{
    return request(Read, variant, "readPlan").int32("planid").text8("userid").text32("extra").packet();
}

void Protocol_ProjectPlan::managePlans(QVariant variant)
{
    OfficeRequest::send(managePlansRequest(variant));
}

void Protocol_ProjectPlan::getPlans(QVariant variant)
{
    OfficeRequest::send(getPlansRequest(variant));
}

void Protocol_ProjectPlan::getOtherPlans(QVariant variant)
{
    OfficeRequest::send(getOtherPlansRequest(variant));
}

void Protocol_ProjectPlan::referDetails(QVariant variant)
{
    OfficeRequest::send(referDetailsRequest(variant));
}

void Protocol_ProjectPlan::referPlan(QVariant variant)
{
    OfficeRequest::send(referPlanRequest(variant));
}

void Protocol_ProjectPlan::readPlan(QVariant variant)
{
    OfficeRequest::send(readPlanRequest(variant));
}

bool Protocol_ProjectPlan::parse(QByteArray packet)
{
    int subCommand = 0;
    // Checked before a reader is created, as the sub-command decides the layout of the rest.
    if (!Protocol::parse(packet) || !OfficeReply::subCommand(packet, ProjectPlan, kSubCommandOffset, subCommand))
        return false;
    EkLog_Trace(kClass, QStringLiteral("%1::parse: sub-command %2").arg(kClass).arg(subCommand));
    // Noted and then reported as handled, without a signal.
    if (subCommand > Read)
        return OfficeReply::unhandled(packet, kSubCommandOffset);
    OfficeReply reply(packet, ProjectPlan, kOrgOffset);
    // Reading orgid inside the initialiser moves the reader from offset 1 to 5, so this has to
    // come before the skip. The skip of 4 + 1 bytes then leads to offset 10, the first field of
    // the sub-commands.
    QVariantMap map { { QStringLiteral("orgid"), reply.int32() } };
    // The account number and the sub-command.
    reply.skip(5);
    switch (subCommand) {
    case Manage:
        // finished() runs only when the fields were read; if either step fails, the map is dropped
        // and no signal goes out.
        if (!reply.editResult(QStringLiteral("planid"), map) || !reply.finished())
            return false;
        emit manageResult(map);
        break;
    case OwnPlans:
    // Both lists have the same layout, so they are read alike and differ only in the signal that
    // reports them.
    case OtherPlans:
        if (!readPlanList(reply, map) || !reply.finished())
            return false;
        if (subCommand == OwnPlans)
            emit recvPlans(map);
        else
            emit recvOtherPlans(map);
        break;
    case Details:
        // Fills in planid, refercount and referlist next to the orgid already in the map.
        if (!reply.progressReports(QStringLiteral("planid"), map) || !reply.finished())
            return false;
        emit recvDetails(map);
        break;
    // Refer and Read remain here, since higher values returned earlier. Both replies consist of
    // the plan number and a result byte; a new sub-command with another layout needs its own case.
    default:
        if (!reply.numberedResult(QStringLiteral("planid"), map) || !reply.finished())
            return false;
        if (subCommand == Refer)
            emit referResult(map);
        else
            emit readResult(map);
        break;
    }
    return true;
}

EKSDK_END_NAMESPACE

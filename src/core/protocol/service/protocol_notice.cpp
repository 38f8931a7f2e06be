/*
 * Builds the request packets for saving and fetching a notice and turns incoming packets of the
 * same command into signals. Both builders share start() for the head, then append their own tail;
 * the public senders pass the finished packet to ServiceRequest::send. On the way in, parse()
 * moves one ServiceReply through the packet, so reads must stay in wire order, fills a QVariantMap
 * and hands it to emitFor(). A packet whose tested reads fail emits nothing.
 */
#include "protocol_notice.h"

#include "ekpacketcheck.h"
#include "ekutils.h"
#include "servicejson.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QDateTime>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {

const QString kClass = QStringLiteral("Protocol_Notice");

// [138][orgid or circleid i32][own account u32][kind]
EkWireWriter start(const QVariantMap &values, int organisationKind, const QString &method)
{
    // The caller names the kind that stands for the organisation in its operation; a type that
    // differs takes the number from circleid. With saveRequest passing 0, type 0 reads orgid and
    // type 3 reads circleid; fetchRequest passes 2, so 2 and 5 divide the same way.
    const quint8 kind = ServiceRequest::byteOf(values.value(QStringLiteral("type")));
    const QString scopeKey = kind == organisationKind ? QStringLiteral("orgid") : QStringLiteral("circleid");
    EkWireWriter writer(kClass, method);
    writer.u8(Protocol::Notice)
        .i32(ServiceRequest::int32Of(values.value(scopeKey)))
        .u32(ServiceRequest::ownEkid())
        .u8(kind);
    return writer;
}

bool readJson(ServiceReply &reply, QVariantMap &map)
{
    QByteArray json;
    if (!reply.block16(json))
        return false;
    map.insert(QStringLiteral("json"), ServiceJson::parse(json));
    return true;
}

bool readResult(ServiceReply &reply, QVariantMap &map)
{
    int result = 0;
    if (!reply.byte(result))
        return false;
    map.insert(QStringLiteral("result"), result);
    return true;
}

} // namespace

Protocol_Notice::Protocol_Notice(QObject *parent)
    : QObject(parent)
{
}

// [head][packid i32][notice json16]
QByteArray Protocol_Notice::saveRequest(const QVariant &variant)
{
    const QVariantMap values = variant.toMap();
    EkWireWriter writer = start(values, SaveOrgNotice, QStringLiteral("sendNotice"));
    writer.i32(ServiceRequest::int32Of(values.value(QStringLiteral("packid"))))
        .text16(ServiceJson::textOf(values.value(QStringLiteral("notice"))));
    return writer.packet();
}

// [head][datetime double][0 u16]
QByteArray Protocol_Notice::fetchRequest(const QVariant &variant)
{
    const QVariantMap values = variant.toMap();
    EkWireWriter writer = start(values, OrgNotice, QStringLiteral("getNotice"));
    writer.f64(values.value(QStringLiteral("datetime")).toDouble()).u16(0);
    return writer.packet();
}

void Protocol_Notice::sendNotice(QVariant variant)
{
    ServiceRequest::send(saveRequest(variant));
}

void Protocol_Notice::getNotice(QVariant variant)
{
    ServiceRequest::send(fetchRequest(variant));
}

// [138][scope u32][ekid u32][kind][by kind: packid, result, createdate | 4 bytes, json16 |
// json16, result]
bool Protocol_Notice::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, Notice);
    const uint scope = uint(reply.int32());
    const uint ekid = uint(reply.int32());
    int kind = 0;
    if (!reply.byte(kind))
        return false;
    // Kinds above 5 have no layout here. The packet is noted as refused at the kind byte just
    // read, and true is returned without a signal.
    if (kind > CircleNotice) {
        EkPacketCheck::noteOrLog(EkPacketCheck::Refused, packet, reply.pos() - 1);
        return true;
    }
    QVariantMap map;
    map.insert(QStringLiteral("ekid"), ekid);
    // The unsigned cast above matters here: a number with the top bit set prints as a positive
    // one, so -1 on the wire becomes 4294967295.
    map.insert(kind <= OrgNotice ? QStringLiteral("orgid") : QStringLiteral("circleid"), QString::number(scope));
    bool read = true;
    switch (kind) {
    case SaveOrgNotice:
    case SaveCircleNotice:
        map.insert(QStringLiteral("packid"), reply.int32());
        read = readResult(reply, map);
        if (read)
            map.insert(QStringLiteral("createdate"), EkUtils::doubleToDateTime(reply.float64())
                                                         .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        break;
    case OtherOrgNotice:
    case OtherCircleNotice:
        reply.skip(4);
        read = readJson(reply, map);
        break;
    default:
        // Kinds 2 and 5 are what is left here. The JSON comes before the result on the wire, and
        // && skips the result when the block fails.
        read = readJson(reply, map) && readResult(reply, map);
        break;
    }
    if (!read)
        return false;
    emitFor(kind, map);
    return true;
}

void Protocol_Notice::emitFor(int kind, const QVariant &map)
{
    switch (kind) {
    case SaveOrgNotice: emit sendOrgNoticeResult(map); break;
    case OtherOrgNotice: emit recvOrgOtherNotice(map); break;
    case OrgNotice: emit recvOrgNotice(map); break;
    case SaveCircleNotice: emit sendNoticeResult(map); break;
    case OtherCircleNotice: emit recvOtherNotice(map); break;
    // Reached with kind 5, since parse() has already turned away larger values.
    default: emit recvNotice(map); break;
    }
}

EKSDK_END_NAMESPACE

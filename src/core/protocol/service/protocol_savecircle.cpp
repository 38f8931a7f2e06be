/*
 * Creates the request for a new circle, sends it and reports the answer through saveResult. The
 * fields go into a block of their own, whose length depends on the type, and the type byte is
 * written ahead of that block. parse() reads a single layout and emits once the type and result
 * bytes have been read.
 */
#include "protocol_savecircle.h"

#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_saveCircle");
const quint8 kCircleOfOrganisation = 1;
} // namespace

Protocol_saveCircle::Protocol_saveCircle(QObject *parent)
    : QObject(parent)
{
}

// [91][ekid][type][block32: name t8, roomtype, property, orgid i32 when type is 1]
QByteArray Protocol_saveCircle::saveCircleRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    // Taken once and used twice: it decides whether orgid is written and it is the byte sent, so
    // the two cannot disagree.
    const quint8 kind = ServiceRequest::byteOf(values.value(QStringLiteral("type")));
    EkWireWriter fields = ServiceRequest::fields(kClass, QStringLiteral("saveCircle"));
    fields.text8(ServiceRequest::textOf(values.value(QStringLiteral("name"))))
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("roomtype"))))
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("property"))));
    // With type 1 the block ends in four extra bytes; for other types an orgid in the map is
    // ignored.
    if (kind == kCircleOfOrganisation)
        fields.i32(ServiceRequest::int32Of(values.value(QStringLiteral("orgid"))));
    return ServiceRequest::start(SaveCircle, kClass, QStringLiteral("saveCircle")).u8(kind).block32(fields).packet();
}

void Protocol_saveCircle::saveCircle(QVariant map)
{
    ServiceRequest::send(saveCircleRequest(map));
}

// [91][4 not read][type][result][circleid i32][version i32]
bool Protocol_saveCircle::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, SaveCircle);
    reply.skip(4);
    int kind = 0;
    int result = 0;
    if (!reply.byte(kind) || !reply.byte(result))
        return false;
    QVariantMap map;
    map.insert(QStringLiteral("type"), kind);
    map.insert(QStringLiteral("result"), result);
    map.insert(QStringLiteral("circleid"), reply.int32());
    map.insert(QStringLiteral("version"), reply.int32());
    emit saveResult(map);
    return true;
}

EKSDK_END_NAMESPACE

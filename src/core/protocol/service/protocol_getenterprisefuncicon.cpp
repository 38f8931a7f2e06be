/*
 * Fetches one icon picture together with its JSON description. Request and reply both begin with a
 * head that FuncListPacket writes and reads, and the code here adds only the fields behind it.
 * parse collects everything in one map and emits it once, for refused requests too.
 */
#include "protocol_getenterprisefuncicon.h"

#include "ektransferpath.h"
#include "funclistpacket.h"
#include "servicejson.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_getEnterpriseFuncIcon");
} // namespace

Protocol_getEnterpriseFuncIcon::Protocol_getEnterpriseFuncIcon(QObject *parent)
    : QObject(parent)
{
}

// [head][jpgname latin32]
QByteArray Protocol_getEnterpriseFuncIcon::iconRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    EkWireWriter writer
        = FuncListPacket::start(GetEnterpriseFuncIcon, values, kClass, QStringLiteral("getEnterpriseFuncIcon"));
    writer.text32(values.value(QStringLiteral("jpgname")).toString().toLatin1());
    return writer.packet();
}

void Protocol_getEnterpriseFuncIcon::getEnterpriseFuncIcon(QVariant map)
{
    ServiceRequest::send(iconRequest(map));
}

// [head][result][jpgname t16][jpg bytes32][pictype][json json16]
bool Protocol_getEnterpriseFuncIcon::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, GetEnterpriseFuncIcon);
    QVariantMap map;
    if (!FuncListPacket::readHead(reply, map))
        return false;
    // Without success the picture fields are not read and the map goes out with the head alone, so
    // receivers must expect "jpg" and the other keys to be absent.
    if (FuncListPacket::succeeded(map)) {
        QByteArray name;
        QByteArray picture;
        int pictureType = 0;
        QByteArray json;
        // The reads run from left to right and stop at the first failure, so their order must stay
        // that of the wire. Nothing is put into the map until all four have succeeded.
        if (!reply.block16(name) || !reply.block32(picture) || !reply.byte(pictureType) || !reply.block16(json))
            return false;
        map.insert(QStringLiteral("jpgname"), EkTransferPath::entryName(ServiceReply::textOf(name)));
        map.insert(QStringLiteral("jpg"), picture);
        map.insert(QStringLiteral("pictype"), pictureType);
        map.insert(QStringLiteral("json"), ServiceJson::parse(json));
    }
    emit recvEnterpriseFuncIcon(map);
    return true;
}

EKSDK_END_NAMESPACE

/*
 * Asks for the stored home-page selection and passes it on as parsed JSON with its edit time.
 * FuncListPacket supplies the head in both directions; the request adds one time, the reply a time
 * and a JSON block. Success and refusal end in the same signal.
 */
#include "protocol_gethomepagefunclist.h"

#include "funclistpacket.h"
#include "servicejson.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_getHomepageFuncList");
} // namespace

Protocol_getHomepageFuncList::Protocol_getHomepageFuncList(QObject *parent)
    : QObject(parent)
{
}

// [head][datetime double]
QByteArray Protocol_getHomepageFuncList::selectionRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    EkWireWriter writer
        = FuncListPacket::start(GetHomepageFuncList, values, kClass, QStringLiteral("getHomepageFuncList"));
    // A map without "datetime" sends 0.0, because an invalid QVariant converts to zero.
    writer.f64(values.value(QStringLiteral("datetime")).toDouble());
    return writer.packet();
}

void Protocol_getHomepageFuncList::getHomepageFuncList(QVariant map)
{
    ServiceRequest::send(selectionRequest(map));
}

// [head][result][editdate double][function json16]
bool Protocol_getHomepageFuncList::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, GetHomepageFuncList);
    QVariantMap map;
    if (!FuncListPacket::readHead(reply, map))
        return false;
    if (FuncListPacket::succeeded(map)) {
        // The time has to be taken before the block, since it stands in front of the two-byte JSON
        // length. After a refusal neither key is in the map.
        map.insert(QStringLiteral("editdate"), reply.float64());
        QByteArray json;
        if (!reply.block16(json))
            return false;
        map.insert(QStringLiteral("function"), ServiceJson::parse(json));
    }
    emit recvHomepageFuncList(map);
    return true;
}

EKSDK_END_NAMESPACE

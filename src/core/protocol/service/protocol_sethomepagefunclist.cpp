/*
 * Builds and sends the request for command 135 and turns the service's answer into a signal.
 * FuncListPacket handles the leading fields in both directions, so what is left here is the
 * function text going out and the finished map coming back.
 */
#include "protocol_sethomepagefunclist.h"

#include "funclistpacket.h"
#include "servicereply.h"
#include "servicerequest.h"

#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kClass = QStringLiteral("Protocol_setHomepageFuncList");
} // namespace

Protocol_setHomepageFuncList::Protocol_setHomepageFuncList(QObject *parent)
    : QObject(parent)
{
}

// [head][function latin16]
QByteArray Protocol_setHomepageFuncList::selectionRequest(const QVariant &map)
{
    const QVariantMap values = map.toMap();
    EkWireWriter writer
        = FuncListPacket::start(SetHomepageFuncList, values, kClass, QStringLiteral("setHomepageFuncList"));
    // Latin-1 gives one byte per character, so the byte count equals the text's length.
    writer.text16(values.value(QStringLiteral("function")).toString().toLatin1());
    return writer.packet();
}

void Protocol_setHomepageFuncList::setHomepageFuncList(QVariant map)
{
    // An empty packet, which a refused field leaves, stops in send().
    ServiceRequest::send(selectionRequest(map));
}

// [head][result]
bool Protocol_setHomepageFuncList::parse(QByteArray packet)
{
    if (!Protocol::parse(packet))
        return false;
    ServiceReply reply(packet, SetHomepageFuncList);
    QVariantMap map;
    if (!FuncListPacket::readHead(reply, map))
        return false;
    emit setHomepageFuncListResult(map);
    return true;
}

EKSDK_END_NAMESPACE

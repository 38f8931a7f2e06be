/*
 * Writes and reads the common head of the application-list packets, so that a request adds its own
 * fields after start() and a reply is read on from where readHead() stopped.
 */
#include "funclistpacket.h"

#include "enterprisepacket.h"
#include "servicereply.h"
#include "servicerequest.h"

EKSDK_BEGIN_NAMESPACE

EkWireWriter FuncListPacket::start(Protocol::ProtocolDefine command, const QVariantMap &values,
                                   const QString &className, const QString &method)
{
    EkWireWriter writer(className, method);
    writer.u8(command)
        .i32(EnterprisePacket::orgId())
        .i32(qint32(ServiceRequest::ownEkid()))
        .u8(ServiceRequest::byteOf(values.value(QStringLiteral("type"))));
    return writer;
}

bool FuncListPacket::readHead(ServiceReply &reply, QVariantMap &map)
{
    map.insert(QStringLiteral("orgid"), reply.int32());
    map.insert(QStringLiteral("ekid"), reply.int32());
    int kind = 0;
    int result = 0;
    if (!reply.byte(kind) || !reply.byte(result))
        return false;
    map.insert(QStringLiteral("type"), kind);
    map.insert(QStringLiteral("result"), result);
    return true;
}

// Call it only after readHead() returned true: a map without "result" converts to 0 and would
// count as success.
bool FuncListPacket::succeeded(const QVariantMap &map)
{
    return map.value(QStringLiteral("result")).toInt() == 0;
}

EKSDK_END_NAMESPACE

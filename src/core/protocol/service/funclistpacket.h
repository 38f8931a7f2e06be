#pragma once

#include "ekwirewriter.h"
#include "protocol.h"

#include <QString>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

class ServiceReply;

// The head that every packet of the application-list commands (133 to 136) starts with:
// [command][session orgid i32][own account i32][kind], and [result] in replies.
class EKSDK_PRIVATE_EXPORT FuncListPacket
{
public:
    // A writer holding the request head with the map's "type" as the kind.
    static EkWireWriter start(Protocol::ProtocolDefine command, const QVariantMap &values, const QString &className,
                              const QString &method);
    // Reads "orgid", "ekid", "type" and "result" into the map; false when the packet has no kind
    // or no result byte.
    static bool readHead(ServiceReply &reply, QVariantMap &map);
    // The result of a head read by readHead().
    static bool succeeded(const QVariantMap &map);
};

EKSDK_END_NAMESPACE

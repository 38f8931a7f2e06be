#pragma once

#include "ekwirewriter.h"
#include "protocol.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// What the requests of the service commands (circles, their messages, join requests ...) share:
// the general form [command][own account u32][fields], the way a request map's values become
// fields, and the hand-over to the TCP sub connection. A missing map key gives 0 or an empty text;
// a text too long for its length field refuses the whole request (one log line naming the class,
// the operation and the size, never the text).
class EKSDK_PRIVATE_EXPORT ServiceRequest
{
public:
    // A writer that holds [command][own account]; its refusals are logged as className::method.
    static EkWireWriter start(Protocol::ProtocolDefine command, const QString &className, const QString &method);
    // A writer for the fields of a block32, with the same names in its log line.
    static EkWireWriter fields(const QString &className, const QString &method);

    // The own account number from the session data; 0 before the first log-in.
    static quint32 ownEkid();

    // The low 8 bits of the value as a number.
    static quint8 byteOf(const QVariant &value);
    // The value as a signed 32-bit number; a decimal text counts, a number above the signed range
    // keeps its bits, anything else is 0.
    static qint32 int32Of(const QVariant &value);
    // The UTF-8 bytes of the value as text.
    static QByteArray textOf(const QVariant &value);
    // A QUuid, or a text that holds one; the null uuid otherwise.
    static QUuid uuidOf(const QVariant &value);
    // Queues the packet on the current TCP socket; nothing when the writer refused a field.
    static bool send(const QByteArray &packet);
};

EKSDK_END_NAMESPACE

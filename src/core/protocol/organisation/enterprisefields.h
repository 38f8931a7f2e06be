#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

// Request fields taken from a caller's map: a missing key gives 0 or the empty text.
class EKSDK_PRIVATE_EXPORT EnterpriseFields
{
public:
    // A number or decimal text as 32 bits; one above the signed range keeps its bits.
    static qint32 number(const QVariantMap &map, const QString &key);
    // The low 8 bits of number().
    static quint8 byte(const QVariantMap &map, const QString &key);
    // The value as text, in UTF-8.
    static QByteArray text(const QVariantMap &map, const QString &key);
    // Queues a built request on the TCP connection; false for a refused (null) one. An awaited
    // request (the user waits for its answer) leaves without waiting for the next send tick.
    static bool send(const QByteArray &packet);
    static bool sendAwaited(const QByteArray &packet);
};

EKSDK_END_NAMESPACE

#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// The JSON parts of the service commands: a request map's value sent as an object in the
// indented layout, and a received document read back as an object.
class EKSDK_PRIVATE_EXPORT ServiceJson
{
public:
    // A QJsonObject, a map or a JSON text holding an object; anything else gives the empty object.
    static QJsonObject objectOf(const QVariant &value);
    // objectOf() in the indented layout.
    static QByteArray textOf(const QVariant &value);
    // A JSON object; anything else (or nothing) gives the empty object.
    static QJsonObject parse(const QByteArray &text);
};

EKSDK_END_NAMESPACE

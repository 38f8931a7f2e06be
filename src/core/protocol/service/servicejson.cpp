/*
 * Turns QVariant values into JSON objects for the service commands, and leaves the text layout and
 * the reading of received text to EnterprisePacket.
 */
#include "servicejson.h"

#include "enterprisepacket.h"

#include <QJsonDocument>

EKSDK_BEGIN_NAMESPACE

QJsonObject ServiceJson::objectOf(const QVariant &value)
{
    // The stored type decides the route: toMap() on a text gives an empty map, so JSON text has to
    // be parsed first.
    const int type = value.userType();
    if (type == QMetaType::QJsonObject)
        return value.toJsonObject();
    if (type == QMetaType::QJsonDocument)
        return value.toJsonDocument().object();
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
        return QJsonDocument::fromJson(value.toByteArray()).object();
    return QJsonObject::fromVariantMap(value.toMap());
}

QByteArray ServiceJson::textOf(const QVariant &value)
{
    return EnterprisePacket::jsonText(objectOf(value));
}

QJsonObject ServiceJson::parse(const QByteArray &text)
{
    return EnterprisePacket::jsonObject(text);
}

EKSDK_END_NAMESPACE

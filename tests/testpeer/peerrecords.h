#pragma once

#include "ekcontact.h"
#include "ekmetatypes.h"
#include "peerconverters.h"

#include <QJsonValue>

#include <functional>

class PeerDispatcher;

// The library's value records as JSON objects, and its session objects (the session facade and
// the handlers of the session commands) registered by name.
namespace PeerRecords {

// A record under the qualified name and under the name that signal signatures inside the
// library's namespace carry.
template <typename T>
void registerRecord(PeerConverters &converters, const char *name, std::function<QJsonValue(const T &)> toJson,
    std::function<T(const QJsonValue &)> fromJson = {})
{
    ekRegisterMetaType<T>(name);
    converters.registerRecord<T>(std::move(toJson), std::move(fromJson));
}

// An enumeration of the library as its number; a JSON value that is no integer of the range is refused.
template <typename T>
void registerEnum(PeerConverters &converters, const char *name, int lowest, int highest)
{
    ekRegisterMetaType<T>(name);
    converters.registerConverter(
        qMetaTypeId<T>(), [](const void *value) { return QJsonValue(int(*static_cast<const T *>(value))); },
        [lowest, highest](const QJsonValue &json, void *value) {
            const int number = json.toInt(lowest - 1);
            if (!json.isDouble() || number < lowest || number > highest || json.toDouble() != number)
                return false;
            *static_cast<T *>(value) = T(number);
            return true;
        });
}

// {"ekid","phone","status"}; for the records that carry contacts.
QJsonValue contactToJson(const EKSDK_NAMESPACE::EkContact &contact);
EKSDK_NAMESPACE::EkContact contactFromJson(const QJsonValue &json);

// EkContact {"ekid","phone","status"}, EkGetLoginServerArgs {"address","port"},
// EkLoginResultArgs {"result","contact","relogin","json" (base64)}, LoginType as its number.
void registerConverters(PeerConverters &converters);

// "EkGlobal" and the other facades under their class names ("EkEnterprise", "EkMessage", ...),
// and each handler under its class name ("Protocol_message", "Protocol_heart", ...).
void registerObjects(PeerDispatcher &dispatcher);

} // namespace PeerRecords

#pragma once

class PeerConverters;
class PeerDispatcher;

// The library's value records as JSON objects, and its session objects (the session facade and
// the handlers of the session commands) registered by name.
namespace PeerRecords {

// EkContact {"ekid","phone","status"}, EkGetLoginServerArgs {"address","port"},
// EkLoginResultArgs {"result","contact","relogin","json" (base64)}, LoginType as its number.
void registerConverters(PeerConverters &converters);

// "EkGlobal", and each handler under its class name ("Protocol_message", "Protocol_heart", ...).
void registerObjects(PeerDispatcher &dispatcher);

} // namespace PeerRecords

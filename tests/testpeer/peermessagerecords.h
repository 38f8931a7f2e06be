#pragma once

class PeerConverters;

// The chat records as JSON objects.
namespace PeerMessageRecords {

// EkMessageArgs {"contact","uuid","msgid","type","msg","sendDate","status","extraList","uuidList",
// "extraMap","toEkid","sign","tag"}, EkMessageStatusArgs {"status","contact","uuid","time"},
// EkCircleMessageArgs {"circleid","msgid","uuid","msg","type","status","senderEkid","time",
// "extraList"}. Dates as ISO 8601 texts with their offset; a missing member reads as the
// record's default.
void registerConverters(PeerConverters &converters);

} // namespace PeerMessageRecords

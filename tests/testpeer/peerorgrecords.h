#pragma once

class PeerConverters;
class PeerDispatcher;

// What the organisation requests need beyond the facade's own calls and signals.
namespace PeerOrgRecords {

// QList<int> (the platforms of sigOnlinePlatform) as a JSON array of numbers.
void registerConverters(PeerConverters &converters);
// "PeerPictures": pictures with their bytes as a base64 argument.
void registerObjects(PeerDispatcher &dispatcher);

} // namespace PeerOrgRecords

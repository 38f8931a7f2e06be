#pragma once

#include <QByteArray>

// Saves every payload the peer's library unpacks when EKVO_PACKET_DUMP names a folder: one file
// per distinct payload under <folder>/cmd-<command byte>/ or, for a file-server action message,
// <folder>/file-<action>/, and its frame (as it came: framing is deterministic) under
// <folder>/frames/ by the same kind. scripts/fuzz-seeds picks the fuzz targets' seeds from such
// runs of the integration tests.
class PeerPacketDump
{
public:
    static void startFromEnvironment();

private:
    static void save(const QByteArray &payload);
};

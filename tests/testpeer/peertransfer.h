#pragma once

class PeerConverters;
class PeerDispatcher;

// File transfer in the test peer: the transfer facade by name, its record as JSON, the session
// data a transfer reads, and files made and measured in the peer's HOME.
namespace PeerTransfer {

// EkFileTransItem as the object of its fields (no password, no folder entries).
void registerConverters(PeerConverters &converters);

// "EkFileTrans".
void registerObjects(PeerDispatcher &dispatcher);

// DataManager.setFileServer [host, port] (where no server announces one),
// DataManager.fileSession [] -> {"orgId","ekid","fileServerHost","fileServerPort","loginState"};
// peer.writeFile [path, size, seed] -> {"path","size","md5"} (deterministic bytes, folders made),
// peer.makeDir [path] -> {"path"}, peer.fileInfo [path] -> {"path","exists","dir","size","md5"},
// peer.tree [path] -> [{"path" (relative, "/"),"dir","size","md5"}...] sorted, hidden entries too.
// A relative path is taken from HOME.
void registerFunctions(PeerDispatcher &dispatcher);

} // namespace PeerTransfer

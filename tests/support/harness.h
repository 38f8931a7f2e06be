#pragma once

#include "devserverprocess.h"
#include "peerprocess.h"

#include <memory>
#include <vector>

// One stand-in service and its test peers for an integration test. Keep it on the stack of the
// test function (or stop it in cleanup()): when the test has failed, the stand-in's and every
// peer's log are printed before the processes are stopped.
class Harness
{
public:
    Harness();
    ~Harness();
    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;

    // The stand-in and peerCount peers with their own HOMEs; false (see errorText) on failure.
    bool start(int peerCount, const QStringList &serverArguments = {}, const PeerOptions &peerOptions = PeerOptions());
    // Peer options for scenarios that wait for no timer of a peer: real timings, so that a loaded
    // machine cannot hold a peer up past three heartbeats (half a second at the usual scale) and
    // send it into a re-login that takes its session away for a moment.
    static PeerOptions realTimings();
    // One more peer; its log-in port is the stand-in's unless options name one. Null on failure.
    PeerProcess *addPeer(PeerOptions options = PeerOptions());

    DevServerProcess &server() { return m_server; }
    PeerProcess &peer(int index) { return *m_peers.at(size_t(index)); }
    int peerCount() const { return int(m_peers.size()); }

    QString errorText() const { return m_error; }
    void dumpLogs() const;
    // Stops the peers, then the stand-in; true when every one ended by itself with exit code 0.
    bool stop();

private:
    DevServerProcess m_server;
    std::vector<std::unique_ptr<PeerProcess>> m_peers;
    QString m_error;
};

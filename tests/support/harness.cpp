/*
 * Runs one server process and its peers for a test: the server starts first because a peer takes
 * its login port by default, and stop() ends the peers while the server still runs.
 */
#include "harness.h"

#include <QtTest>

Harness::Harness() = default;

Harness::~Harness()
{
    if (QTest::currentTestFailed())
        dumpLogs();
    stop();
}

PeerOptions Harness::realTimings()
{
    PeerOptions options;
    options.timingScale = 1;
    return options;
}

bool Harness::start(int peerCount, const QStringList &serverArguments, const PeerOptions &peerOptions)
{
    if (!m_server.start(serverArguments)) {
        m_error = m_server.errorText();
        return false;
    }
    for (int i = 0; i < peerCount; ++i) {
        if (!addPeer(peerOptions))
            return false;
    }
    return true;
}

PeerProcess *Harness::addPeer(PeerOptions options)
{
    if (options.loginPort == 0)
        options.loginPort = m_server.loginPort();
    auto peer = std::make_unique<PeerProcess>(QStringLiteral("peer %1").arg(m_peers.size() + 1));
    const bool started = peer->start(options);
    // Kept even when its start failed, so that errorText() can be read below and dumpLogs() and
    // stop() still reach it.
    m_peers.push_back(std::move(peer));
    if (!started) {
        m_error = m_peers.back()->errorText();
        return nullptr;
    }
    return m_peers.back().get();
}

void Harness::dumpLogs() const
{
    m_server.dumpLog();
    for (const auto &peer : m_peers)
        peer->dumpLog();
}

bool Harness::stop()
{
    bool clean = true;
    // peer->stop() stands left of && so that it runs even after an earlier peer made clean false.
    for (const auto &peer : m_peers)
        clean = peer->stop() && clean;
    return m_server.stop() && clean;
}

/*
 * Runs a blocking connect on its own thread and reports the outcome by signal. The setters store
 * plain members that run reads without a lock, so they must be called before start; only the abort
 * flag may change while the thread runs.
 */
#include "cp2ptcpsocket.h"

#include "cp2psocket.h"
#include "ektimings.h"

EKSDK_BEGIN_NAMESPACE

namespace {
const int kConnectTries = 3;
} // namespace

CP2PTcpSocket::CP2PTcpSocket() = default;

CP2PTcpSocket::~CP2PTcpSocket()
{
    // The flag must be raised before waiting, so that run ends early and the thread has finished
    // when its members go.
    abort();
    wait();
}

void CP2PTcpSocket::bind(QString address, unsigned short port)
{
    m_localAddress = std::move(address);
    m_localPort = port;
    m_bind = true;
}

void CP2PTcpSocket::setSockopt()
{
    m_reuse = true;
}

void CP2PTcpSocket::setServerAddress(QString address, unsigned short port)
{
    m_peerAddress = std::move(address);
    m_peerPort = port;
}

void CP2PTcpSocket::abort()
{
    m_abort.store(true);
}

void CP2PTcpSocket::run()
{
    if (m_peerAddress.isEmpty() || m_peerPort == 0)
        return;
    CP2PSocket socket(kConnectTries);
    if (m_reuse)
        socket.setSockopt();
    if (m_bind)
        socket.bind(m_localAddress, m_localPort);
    const int waitMs = EkTimings::ms(EkTimings::DirectLinkConnectWait);
    // takeSocket keeps the local object from closing the descriptor being handed over. If the
    // abort comes just after a success, the descriptor stays with that object and is closed on
    // return.
    if (socket.connect(m_peerAddress, m_peerPort, waitMs, &m_abort) && !m_abort.load())
        emit signal_connectSuccess(socket.takeSocket());
    else
        emit signal_connectFail();
}

EKSDK_END_NAMESPACE

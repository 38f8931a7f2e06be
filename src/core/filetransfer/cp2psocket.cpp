/*
 * Opens outgoing TCP connections with a time limit and an abort flag, and creates listening
 * sockets that can share the local port. bind and setSockopt only store settings, so they must
 * come before connect, which has prepare apply them to a new descriptor on each try. The object
 * owns the descriptor until takeSocket hands it over.
 */
#include "cp2psocket.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

EKSDK_BEGIN_NAMESPACE

namespace {
// Longest single wait in poll, and so roughly the longest time a raised abort flag goes unnoticed.
const int kPollSliceMs = 50;

bool toAddress(const QString &text, unsigned short port, sockaddr_in *address)
{
    *address = sockaddr_in {};
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    if (text.isEmpty()) {
        address->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // inet_pton takes dotted addresses only; a host name makes this false, as no lookup is done.
    return inet_pton(AF_INET, text.toLatin1().constData(), &address->sin_addr) == 1;
}

bool aborted(const std::atomic<bool> *abort)
{
    // A null flag means the attempt cannot be aborted.
    return abort && abort->load();
}
} // namespace

CP2PSocket::CP2PSocket(int tries)
    : m_tries(tries)
{
}

CP2PSocket::~CP2PSocket()
{
    close();
}

bool CP2PSocket::bind(QString address, unsigned short port)
{
    m_bind = true;
    m_localAddress = std::move(address);
    m_localPort = port;
    return true;
}

void CP2PSocket::setSockopt()
{
    m_reuse = true;
}

void CP2PSocket::enableAddressReuse(qintptr descriptor)
{
    if (descriptor < 0)
        return;
    const int on = 1;
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#ifdef SO_REUSEPORT
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
#endif
}

qintptr CP2PSocket::listeningSocket(unsigned short port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    // The reuse options must be set before bind, or they would not help to share a port already in
    // use.
    enableAddressReuse(descriptor);
    sockaddr_in address;
    toAddress(QString(), port, &address);
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(descriptor, 8) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

bool CP2PSocket::prepare()
{
    // Drops the descriptor of an earlier try, so that none leaks when m_socket is overwritten.
    close();
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return false;
    if (m_reuse)
        enableAddressReuse(m_socket);
    sockaddr_in local;
    if (m_bind && toAddress(m_localAddress, m_localPort, &local))
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&local), sizeof local);
    return true;
}

bool CP2PSocket::connectOnce(const QString &address, unsigned short port, int waitMs, const std::atomic<bool> *abort)
{
    sockaddr_in peer;
    if (!toAddress(address, port, &peer) || !prepare())
        return false;
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    if (::connect(m_socket, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0)
        return true;
    // EINPROGRESS is the normal answer of a non-blocking connect; other errors end this try.
    if (errno != EINPROGRESS)
        return false;
    QElapsedTimer clock;
    clock.start();
    // The time is checked between slices, so the wait can overrun: with waitMs 120, polls start at
    // about 0, 50 and 100 ms and the loop ends near 150.
    while (!aborted(abort) && clock.elapsed() < waitMs) {
        pollfd watch { m_socket, POLLOUT, 0 };
        const int ready = ::poll(&watch, 1, kPollSliceMs);
        // A poll interrupted by a signal is no failure; the loop goes round again.
        if (ready < 0 && errno != EINTR)
            return false;
        // Being writable only means that the connect has finished; SO_ERROR tells whether it
        // succeeded.
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length);
            return error == 0;
        }
    }
    return false;
}

bool CP2PSocket::connect(QString address, unsigned short port, int waitMs, const std::atomic<bool> *abort)
{
    // Each try gets the full waitMs, so three tries can take about three times as long. The flag
    // is checked again before each one.
    for (int attempt = 0; attempt < m_tries && !aborted(abort); ++attempt) {
        if (connectOnce(address, port, waitMs, abort))
            return true;
        close();
    }
    return false;
}

void CP2PSocket::close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

int CP2PSocket::takeSocket()
{
    // Clearing the member keeps the destructor from closing a descriptor that now belongs to the
    // caller, who receives it still in non-blocking mode.
    const int socket = m_socket;
    m_socket = -1;
    return socket;
}

EKSDK_END_NAMESPACE

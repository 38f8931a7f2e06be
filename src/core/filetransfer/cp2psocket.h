#pragma once

#include "eksdk_global.h"

#include <QString>

#include <atomic>

EKSDK_BEGIN_NAMESPACE

// One outgoing IPv4 stream socket of a direct-link attempt, driven with POSIX calls on a
// connector thread. Every attempt uses a fresh descriptor with the same options and local
// address; each attempt is bounded and ends early when the abort flag is raised.
class EKSDK_PRIVATE_EXPORT CP2PSocket
{
public:
    explicit CP2PSocket(int tries);
    // Closes a descriptor that was not handed over.
    ~CP2PSocket();
    CP2PSocket(const CP2PSocket &) = delete;
    CP2PSocket &operator=(const CP2PSocket &) = delete;

    // Binds every attempt to the dotted address (any address when empty) and the port; a failed
    // bind lets the connect go ahead from a port the system picks.
    bool bind(QString address, unsigned short port);
    // Address and port reuse on every attempt.
    void setSockopt();
    // Up to the tries; true at the first success.
    bool connect(QString address, unsigned short port, int waitMs, const std::atomic<bool> *abort);
    void close();

    int getScoket() const { return m_socket; }
    // The connected descriptor, now the caller's; -1 when there is none.
    int takeSocket();

    // SO_REUSEADDR, and SO_REUSEPORT where the system has it, on any descriptor.
    static void enableAddressReuse(qintptr descriptor);
    // A listening IPv4 socket on every local address at the port, with address reuse; -1 on
    // failure.
    static qintptr listeningSocket(unsigned short port);

private:
    bool prepare();
    bool connectOnce(const QString &address, unsigned short port, int waitMs, const std::atomic<bool> *abort);

    int m_socket = -1;
    int m_tries;
    bool m_reuse = false;
    bool m_bind = false;
    QString m_localAddress;
    unsigned short m_localPort = 0;
};

EKSDK_END_NAMESPACE

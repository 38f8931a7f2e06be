#pragma once

#include "eksdk_global.h"

EKSDK_BEGIN_NAMESPACE

class CSocket;

// Where the packet that is being handed to the core on this thread came from. The TCP socket
// thread marks the packets of its sub connection while it hands them on; packets of the main
// connection, datagrams and direct calls of Core::onReceive carry no mark.
class EKSDK_PRIVATE_EXPORT EkPacketOrigin
{
public:
    // Marks what is handed on during its lifetime as coming from that socket object's sub
    // connection; the previous mark comes back at its end.
    class Scope
    {
    public:
        explicit Scope(const CSocket *subConnectionOf);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        const CSocket *m_previous;
    };

    // The socket object whose sub connection delivered the packet being handed on; null when
    // the packet came another way.
    static const CSocket *subConnectionOf();
};

EKSDK_END_NAMESPACE

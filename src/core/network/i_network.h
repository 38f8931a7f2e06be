#pragma once

#include "eksdk_global.h"

#include <QAbstractSocket>
#include <QByteArray>

EKSDK_BEGIN_NAMESPACE

// What a socket object reports to: every received packet, and its socket errors.
class EKSDK_PRIVATE_EXPORT I_Network
{
public:
    virtual ~I_Network() = default;
    virtual void onReceive(QByteArray packet) = 0;
    virtual void onError(QAbstractSocket::SocketError error) = 0;
};

EKSDK_END_NAMESPACE

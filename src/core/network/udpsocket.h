#pragma once

#include "eksdk_global.h"

#include <QUdpSocket>

EKSDK_BEGIN_NAMESPACE

// The datagram socket of CUdpSocket; goes when its socket object is retired.
class UdpSocket : public QUdpSocket
{
    Q_OBJECT
public:
    using QUdpSocket::QUdpSocket;

public slots:
    void slot_onDeleted();
};

EKSDK_END_NAMESPACE

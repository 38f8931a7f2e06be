#pragma once

#include "eksdk_global.h"

#include <QTcpSocket>

EKSDK_BEGIN_NAMESPACE

// One connection of the TCP pair; goes when its socket object is retired.
class TcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    using QTcpSocket::QTcpSocket;

public slots:
    void slot_onDeleted();
};

EKSDK_END_NAMESPACE

#include "csocket.h"

#include "ekpackager.h"
#include "eksendpacer.h"

#include <QAbstractSocket>
#include <QMetaType>

EKSDK_BEGIN_NAMESPACE

CSocket::CSocket(I_Network *network)
    : m_network(network)
    , m_packager(new EkPackager)
{
    // The error and state slots run queued on the creating thread.
    qRegisterMetaType<QAbstractSocket::SocketError>("SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("SocketState");
    qRegisterMetaType<QAbstractSocket::SocketError>();
    qRegisterMetaType<QAbstractSocket::SocketState>();
}

CSocket::~CSocket()
{
    delete m_packager;
}

EkSendPacer *CSocket::_newPacer(std::function<void()> tick, std::function<EkSendPacer *()> take)
{
    auto *pacer = new EkSendPacer(std::move(tick));
    connect(this, &CSocket::deleted, pacer, [take] {
        if (EkSendPacer *retired = take())
            retired->retire();
    });
    return pacer;
}

EKSDK_END_NAMESPACE

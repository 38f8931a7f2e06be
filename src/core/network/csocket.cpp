/*
 * Holds what the sockets share: received payloads pass through _handOn() to the network until the
 * session ends, and the send pacer is reached through one mutex-guarded pointer.
 */
#include "csocket.h"

#include "ekpackager.h"
#include "eklog.h"
#include "eksendpacer.h"
#include "i_network.h"
#include "sdkcore.h"

#include <QAbstractSocket>
#include <QMetaType>
#include <QMutexLocker>

#include <utility>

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

EkSendPacer *CSocket::_newPacer(std::function<void()> tick)
{
    auto *pacer = new EkSendPacer(std::move(tick));
    // With the pacer as context, this runs on the pacer's own thread; if the pointer was already
    // taken, it gets null and retires nothing.
    connect(this, &CSocket::deleted, pacer, [this] {
        if (EkSendPacer *retired = _takePacer())
            retired->retire();
    });
    return pacer;
}

void CSocket::_handOn(const QByteArray &payload)
{
    if (m_sessionEnded) {
        Core::noteAnswerOfAnEndedSession();
        EkLog_Debug(QStringLiteral("eksdk"),
            QStringLiteral("CSocket: packet %1 of an ended session dropped").arg(payload.isEmpty() ? -1 : int(quint8(payload.at(0)))));
        return;
    }
    m_network->onReceive(payload);
}

EkSendPacer *CSocket::_takePacer()
{
    QMutexLocker locker(&m_queueMutex);
    // Swapping in null under the lock gives the pacer to one caller only, so retirement and the
    // end of CTcpSocket::run() cannot both free it.
    return std::exchange(m_pacer, nullptr);
}

EKSDK_END_NAMESPACE

#include "cudpsocket.h"

#include "eklog.h"
#include "ekpackager.h"
#include "eksendpacer.h"
#include "i_network.h"
#include "protocol.h"
#include "sdkdatamanager.h"
#include "udpsocket.h"

#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QSignalBlocker>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("CUdpSocket");
// Beyond the largest UDP payload.
constexpr qint64 kLargestDatagram = 65536;
} // namespace

CUdpSocket::CUdpSocket(I_Network *network)
    : CSocket(network)
{
    run();
}

CUdpSocket::~CUdpSocket()
{
    // Normally gone already after deleted(); both live on this object's thread.
    delete _takePacer();
    delete m_socket;
}

void CUdpSocket::run()
{
    EkLog_Trace(kModule, QStringLiteral("run"));
    m_socket = new UdpSocket;
    connect(m_socket, &QIODevice::readyRead, this, &CUdpSocket::slot_onReceive, Qt::DirectConnection);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &CUdpSocket::slot_onError);
    connect(this, &CSocket::deleted, m_socket, &UdpSocket::slot_onDeleted);
    m_socket->bind(0);

    auto *pacer = _newPacer([this] { _tick(); });
    QMutexLocker locker(&m_queueMutex);
    m_pacer = pacer;
}

void CUdpSocket::_tick()
{
    slot_onSend();
    QMutexLocker locker(&m_queueMutex);
    if (m_pacer)
        m_pacer->tickDone(!m_queue.isEmpty() && m_socket);
}

void CUdpSocket::sendData(const QByteArray &packet, const QString &host, quint16 port)
{
    if (packet.isEmpty())
        return;
    QMutexLocker locker(&m_queueMutex);
    m_queue.append(UdpBuff{packet, host, port});
    if (m_pacer)
        m_pacer->wake();
}

void CUdpSocket::close()
{
    if (m_socket) {
        m_socket->close();
        m_socket->deleteLater();
    }
    m_socket.clear();
}

int CUdpSocket::queueSize() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_queue.size();
}

bool CUdpSocket::sendTickDue() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_pacer && !m_pacer->idle();
}

quint16 CUdpSocket::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void CUdpSocket::slot_onSend()
{
    UdpBuff buff;
    {
        QMutexLocker locker(&m_queueMutex);
        if (m_queue.isEmpty())
            return;
        buff = m_queue.takeFirst();
    }
    const QByteArray &packet = buff.packet;
    QString line = QStringLiteral("send %1").arg(quint8(packet.at(0)));
    if (quint8(packet.at(0)) == Protocol::Enterprise && packet.size() > 5)
        line += QStringLiteral(" subtype%1").arg(quint8(packet.at(5)));
    else if (quint8(packet.at(0)) == Protocol::Audio && packet.size() > 9)
        line += QStringLiteral(" %1").arg(quint8(packet.at(9)));
    EkLog_Trace(kModule, line);

    if (!m_socket)
        return;
    const QByteArray frame = m_packager->pack(packet);
    DataManager *data = DataManager::getInstance();
    const bool ownDestination = !buff.host.isEmpty();
    // A numeric address only: no name look-up on this thread.
    const QHostAddress address(ownDestination ? buff.host : data->subServerHost.get());
    const quint16 port = ownDestination ? buff.port : quint16(data->subServerPort);
    if (frame.isNull() || address.isNull())
        return; // lost: no destination known yet, or too large to frame
    m_socket->writeDatagram(frame, address, port);
}

void CUdpSocket::slot_onReceive()
{
    EkLog_Trace(kModule, QStringLiteral("slot_onReceive"));
    bool tookAny = false;
    while (m_socket && m_socket->hasPendingDatagrams()) {
        // Takes every datagram off the socket, also an empty or unreadable one.
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        tookAny = true;
        _takeDatagram(datagram);
    }
    if (!tookAny && m_socket)
        _listenAgain();
}

// Qt's unbuffered socket watches for datagrams again only after a read. A readiness that finds
// nothing (a local event loop run by an earlier handler has taken the datagram) would leave it deaf
// for good; a read of a given size re-arms it, and takes a datagram that has come meanwhile.
void CUdpSocket::_listenAgain()
{
    QNetworkDatagram late;
    {
        // Reading nothing reports an unknown socket error.
        const QSignalBlocker quiet(m_socket.data());
        late = m_socket->receiveDatagram(kLargestDatagram);
    }
    if (late.isValid())
        _takeDatagram(late);
}

void CUdpSocket::_takeDatagram(const QNetworkDatagram &datagram)
{
    if (datagram.data().isEmpty() || !_fromSubServer(datagram.senderAddress(), quint16(datagram.senderPort())))
        return;
    _unpackDatagram(datagram.data());
}

// Each datagram on its own: what is left of a truncated frame goes with it.
void CUdpSocket::_unpackDatagram(const QByteArray &datagram)
{
    EkPackager packager;
    packager.appendData(datagram);
    while (packager.recvLength() > 0) {
        const QByteArray payload = packager.unpack();
        if (payload.isNull())
            break;
        if (!payload.isEmpty())
            _handOn(payload);
    }
}

bool CUdpSocket::_fromSubServer(const QHostAddress &sender, quint16 senderPort)
{
    DataManager *data = DataManager::getInstance();
    const QHostAddress subServer(data->subServerHost.get());
    return !subServer.isNull() && senderPort == data->subServerPort
           && sender.isEqual(subServer, QHostAddress::TolerantConversion);
}

void CUdpSocket::slot_onError(QAbstractSocket::SocketError error)
{
    EkLog_Error(kModule, QStringLiteral("udpSocket Error:") + (m_socket ? m_socket->errorString() : QString()));
    m_network->onError(error);
}

EKSDK_END_NAMESPACE

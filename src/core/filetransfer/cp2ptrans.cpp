/*
 * Seeks a direct connection to a peer by listening on the local port while also connecting out,
 * first to the intranet address and, if that fails, to the extranet one. Addresses must be set
 * before startP2PConnect. Whichever way succeeds first fills m_connectedSocket and emits
 * signal_P2PConnected; later sockets are closed. The mutex guards that choice, and
 * getConnectedSocket gives access to the winner.
 */
#include "cp2ptrans.h"

#include "cp2psocket.h"
#include "cp2ptcpsocket.h"
#include "eklog.h"
#include "ektimings.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

EKSDK_BEGIN_NAMESPACE

namespace {
const QString kModule = QStringLiteral("eksdk");

bool sameHost(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}
} // namespace

CP2PTrans::CP2PTrans(QObject *parent)
    : QObject(parent)
    , m_intranet(new CP2PTcpSocket)
    , m_extranet(new CP2PTcpSocket)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &CP2PTrans::slot_newSocketConnected);
    // The signals are emitted on the connector threads; queuing them makes the slots run on this
    // object's thread, where the QTcpSocket is created.
    connect(m_intranet, &CP2PTcpSocket::signal_connectSuccess, this, &CP2PTrans::slot_setSocket2QTcpSocket,
        Qt::QueuedConnection);
    connect(
        m_intranet, &CP2PTcpSocket::signal_connectFail, this, &CP2PTrans::slot_connectExtranet, Qt::QueuedConnection);
    connect(m_extranet, &CP2PTcpSocket::signal_connectSuccess, this, &CP2PTrans::slot_setSocket2QTcpSocket,
        Qt::QueuedConnection);
    connect(m_extranet, &CP2PTcpSocket::signal_connectFail, this, &CP2PTrans::slot_connectFail, Qt::QueuedConnection);
}

CP2PTrans::~CP2PTrans()
{
    m_server->close();
    // Disconnecting first keeps late results from reaching a half-destroyed object. Each delete
    // then aborts its thread and waits for it to end.
    disconnect(m_intranet, nullptr, this, nullptr);
    disconnect(m_extranet, nullptr, this, nullptr);
    delete m_intranet;
    delete m_extranet;
    // A parent on the socket means that someone else has taken it over; without one it still
    // belongs here.
    if (m_connectedSocket && !m_connectedSocket->parent())
        delete m_connectedSocket;
}

void CP2PTrans::setlocalAddress(QString address, unsigned short port)
{
    m_localAddress = std::move(address);
    m_localPort = port;
}

void CP2PTrans::setServerAddressIntranet(QString address, unsigned short port)
{
    m_intranetAddress = std::move(address);
    m_intranetPort = port;
}

void CP2PTrans::setServerAddressExtranet(QString address, unsigned short port)
{
    m_extranetAddress = std::move(address);
    m_extranetPort = port;
}

void CP2PTrans::setAsynchronous(int milliseconds)
{
    // Delays only the outgoing attempts; listening begins at once in startP2PConnect.
    m_startDelay = milliseconds;
}

bool CP2PTrans::isListening() const
{
    return m_server->isListening();
}

void CP2PTrans::startP2PConnect()
{
    if (!m_server->isListening()) {
        // The socket is made by hand so that the reuse options are set before its bind, since the
        // outgoing attempts bind to the same local port.
        const qintptr descriptor = CP2PSocket::listeningSocket(m_localPort);
        if (descriptor < 0 || !m_server->setSocketDescriptor(descriptor)) {
            // When the server does not accept the descriptor, it is still ours to close. Failing
            // to listen is only logged, and the outgoing attempts go ahead.
            if (descriptor >= 0)
                ::close(int(descriptor));
            EkLog_Warning(
                kModule, QStringLiteral("CP2PTrans::startP2PConnect: cannot listen on port %1").arg(m_localPort));
        }
    }
    m_intranet->setServerAddress(m_intranetAddress, m_intranetPort);
    m_intranet->setSockopt();
    m_intranet->bind(m_localAddress, m_localPort);
    if (m_startDelay > 0)
        QTimer::singleShot(EkTimings::ms(m_startDelay), this, &CP2PTrans::startIntranet);
    else
        startIntranet();
}

void CP2PTrans::startIntranet()
{
    QMutexLocker locker(&m_mutex);
    // A delayed start may fire after a peer has already connected, and then no attempt is needed.
    // A thread that is still running is left alone.
    if (!m_connectedSocket && !m_intranet->isRunning())
        m_intranet->start(QThread::InheritPriority);
}

QTcpSocket *CP2PTrans::getConnectedSocket()
{
    // Null until a connection has won. A receiver that keeps the socket must give it a parent, or
    // the destructor here deletes it.
    QMutexLocker locker(&m_mutex);
    return m_connectedSocket;
}

void CP2PTrans::deleted()
{
    // Only raises the flags and returns without waiting; the destructor does the waiting. The
    // listening server is not touched.
    m_intranet->abort();
    m_extranet->abort();
}

bool CP2PTrans::isAnnouncedPeer(const QHostAddress &address) const
{
    // An empty text gives a null address, which is skipped, so an address that was not set matches
    // no peer.
    const QHostAddress intranet(m_intranetAddress);
    const QHostAddress extranet(m_extranetAddress);
    return (!intranet.isNull() && sameHost(address, intranet)) || (!extranet.isNull() && sameHost(address, extranet));
}

void CP2PTrans::slot_connectExtranet()
{
    QMutexLocker locker(&m_mutex);
    // The intranet failure may arrive after an incoming connection has won, so the second attempt
    // starts only while there is no socket and the extranet address is complete.
    if (m_connectedSocket || m_extranetAddress.isEmpty() || m_extranetPort == 0)
        return;
    m_extranet->setServerAddress(m_extranetAddress, m_extranetPort);
    m_extranet->setSockopt();
    m_extranet->bind(m_localAddress, m_localPort);
    m_extranet->start(QThread::InheritPriority);
}

void CP2PTrans::slot_connectFail()
{
    // Both addresses failed: the transfer stays on the server relay.
}

void CP2PTrans::slot_setSocket2QTcpSocket(int socket)
{
    QMutexLocker locker(&m_mutex);
    // The incoming side won in the meantime. This descriptor was handed over by the connector, so
    // it has to be closed here.
    if (m_connectedSocket) {
        ::close(socket);
        return;
    }
    auto *connected = new QTcpSocket;
    // On failure the QTcpSocket has not taken the descriptor, so deleting the object is not enough
    // and the descriptor is closed separately.
    if (!connected->setSocketDescriptor(socket, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        delete connected;
        ::close(socket);
        return;
    }
    m_connectedSocket = connected;
    emit signal_P2PConnected();
}

void CP2PTrans::slot_newSocketConnected()
{
    QMutexLocker locker(&m_mutex);
    // Handles every waiting connection in turn. With two announced peers pending, the first is
    // adopted; the second finds the place taken, is aborted, and listening ends.
    while (QTcpSocket *incoming = m_server->nextPendingConnection()) {
        if (m_connectedSocket) {
            incoming->abort();
            delete incoming;
            m_server->close();
            return;
        }
        // The port is open to any host, so only the two announced addresses are let through; a
        // refused one does not stop the loop from trying the next.
        if (!isAnnouncedPeer(incoming->peerAddress())) {
            EkLog_Warning(kModule,
                QStringLiteral("CP2PTrans::slot_newSocketConnected: refused a connection from %1")
                    .arg(incoming->peerAddress().toString()));
            incoming->abort();
            delete incoming;
            continue;
        }
        // The server is the parent of sockets it returns. Detaching this one lets it outlive the
        // server and marks it as not yet taken over, which the destructor checks.
        incoming->setParent(nullptr);
        m_connectedSocket = incoming;
        emit signal_P2PConnected();
    }
}

EKSDK_END_NAMESPACE

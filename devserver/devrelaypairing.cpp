/*
 * Opens a loopback port, takes the first two sockets that connect to it and copies what arrives on
 * one to the other. The event loop drives it after listen(): accept() fills m_sides, pass() moves
 * bytes once both are there, and a disconnect or the expiry timer leads to finish(), which emits
 * finished() once. Sides are not removed from m_sides, so joined() stays true after one has left.
 */
#include "devrelaypairing.h"

#include "devlog.h"
#include "ektimings.h"

#include <QTcpSocket>

using EKSDK_NAMESPACE::EkTimings;

namespace {
// A port nobody joins within this long is given up.
const int kPairingWaitMs = 60000;
} // namespace

DevRelayPairing::DevRelayPairing(QObject *parent)
    : QObject(parent)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &DevRelayPairing::accept);
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        if (!joined())
            finish();
    });
}

DevRelayPairing::~DevRelayPairing()
{
    for (const QPointer<QTcpSocket> &side : qAsConst(m_sides))
        delete side.data();
}

bool DevRelayPairing::listen()
{
    if (!m_listener.listen(QHostAddress::LocalHost, 0))
        return false;
    m_expiry.start(EkTimings::ms(kPairingWaitMs));
    return true;
}

void DevRelayPairing::accept()
{
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        // More than two can be queued before the listener closes.
        if (joined()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        m_sides.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { pass(socket); });
        connect(socket, &QTcpSocket::disconnected, this, &DevRelayPairing::finish);
    }
    if (joined()) {
        m_listener.close();
        DevLog::write(QStringLiteral("relay port=%1 joined").arg(port()));
        // What the first side sent before the second came goes over now.
        pass(m_sides.at(0));
        pass(m_sides.at(1));
    }
}

void DevRelayPairing::pass(QTcpSocket *from)
{
    if (!joined())
        return; // waits in the socket until the other side comes
    QTcpSocket *to = m_sides.at(0) == from ? m_sides.at(1) : m_sides.at(0);
    if (to)
        to->write(from->readAll());
}

void DevRelayPairing::finish()
{
    // disconnectFromHost() below can emit disconnected at once and so call this again; the flag,
    // set before it, keeps finished() to one emission.
    if (m_finished)
        return;
    m_finished = true;
    m_listener.close();
    for (const QPointer<QTcpSocket> &side : qAsConst(m_sides)) {
        if (side)
            side->disconnectFromHost();
    }
    emit finished(this);
}

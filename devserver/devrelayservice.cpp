/*
 * Accepts a connection, opens a DevRelayPairing for it, writes the pairing's port and hangs up;
 * the asking socket carries nothing further. Pairings stay in m_pairings until their finished()
 * signal takes them out, and the destructor deletes those left.
 */
#include "devrelayservice.h"

#include "devlog.h"
#include "devrelaypairing.h"

#include <QTcpSocket>

DevRelayService::DevRelayService(quint16 port, QObject *parent)
    : QObject(parent)
    , m_requestedPort(port)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &DevRelayService::answer);
}

DevRelayService::~DevRelayService()
{
    qDeleteAll(m_pairings);
}

bool DevRelayService::listen(QString *error)
{
    if (m_listener.listen(QHostAddress::LocalHost, m_requestedPort))
        return true;
    *error = QStringLiteral("relay port %1: %2").arg(m_requestedPort).arg(m_listener.errorString());
    return false;
}

void DevRelayService::answer()
{
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto *pairing = new DevRelayPairing(this);
        if (!pairing->listen()) {
            DevLog::write(QStringLiteral("relay: no port free, connection closed"));
            delete pairing;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_pairings.append(pairing);
        // finished() is emitted from inside the pairing's own finish(), so the pairing is deleted
        // later, after that call has returned.
        connect(pairing, &DevRelayPairing::finished, this, [this](DevRelayPairing *done) {
            m_pairings.removeOne(done);
            done->deleteLater();
        });
        DevLog::write(QStringLiteral("relay asked, port=%1").arg(pairing->port()));
        socket->write(QByteArray::number(pairing->port()) + '\0');
        // Closes only after the bytes just written have gone out.
        socket->disconnectFromHost();
    }
}

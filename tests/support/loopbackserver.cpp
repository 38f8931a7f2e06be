/*
 * Accepts framed packets over TCP and UDP on one loopback port, unframes them and hands them to
 * tests. Both paths end alike: the payload is appended to its list, then signalled, then given to
 * the answerer, if one is set. Work is driven by socket signals, so packets arrive only while an
 * event loop runs.
 */
#include "loopbackserver.h"

#include "ekpackager.h"

#include <QNetworkDatagram>

using EKSDK_NAMESPACE::EkPackager;

LoopbackServer::LoopbackServer(bool withUdp, QObject *parent)
    : QObject(parent)
{
    // The sub-server has one port number for TCP and UDP; retry until both are free.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Port 0 lets the system pick a free TCP port; if UDP cannot bind the same number, the
        // listener is closed so the next attempt can listen again.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            continue;
        if (!withUdp || m_udp.bind(QHostAddress::LocalHost, m_server.serverPort()))
            break;
        m_server.close();
    }
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::_onNewConnection);
    if (withUdp)
        connect(&m_udp, &QUdpSocket::readyRead, this, &LoopbackServer::_onDatagrams);
}

LoopbackServer::~LoopbackServer() = default;

quint16 LoopbackServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() returns 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray LoopbackServer::frame(const QByteArray &payload)
{
    EkPackager packager;
    return packager.pack(payload);
}

void LoopbackServer::writeFrame(QTcpSocket *connection, const QByteArray &payload)
{
    connection->write(frame(payload));
}

void LoopbackServer::sendDatagram(const QByteArray &bytes, quint16 toPort)
{
    m_udp.writeDatagram(bytes, QHostAddress::LocalHost, toPort ? toPort : lastUdpSenderPort);
}

QList<int> LoopbackServer::tcpCommands() const
{
    QList<int> commands;
    // The receive loops store no empty payload, so at(0) is valid; quint8 keeps a byte such as
    // 0xC8 as 200, not -56.
    for (const QByteArray &packet : tcpPackets)
        commands.append(quint8(packet.at(0)));
    return commands;
}

QList<int> LoopbackServer::udpCommands() const
{
    QList<int> commands;
    for (const QByteArray &packet : udpPackets)
        commands.append(quint8(packet.at(0)));
    return commands;
}

void LoopbackServer::closeConnections()
{
    // QTcpServer parents its accepted sockets to itself, so they are found as its children.
    for (QTcpSocket *connection : m_server.findChildren<QTcpSocket *>())
        connection->disconnectFromHost();
}

void LoopbackServer::_onNewConnection()
{
    while (QTcpSocket *connection = m_server.nextPendingConnection()) {
        ++connectionCount;
        // Each connection has its own packager, so a frame split over several reads never mixes
        // with another connection's bytes.
        auto *packager = new EkPackager(connection);
        connect(connection, &QTcpSocket::readyRead, this,
                [this, connection, packager] { _onTcpData(connection, packager); });
        connect(connection, &QTcpSocket::disconnected, this, [this, connection] {
            ++disconnectionCount;
            connection->deleteLater();
        });
    }
}

void LoopbackServer::_onTcpData(QTcpSocket *connection, EkPackager *packager)
{
    packager->appendData(connection->readAll());
    while (packager->recvLength() > 0) {
        const QByteArray payload = packager->unpack();
        // Null ends the loop until more data comes, while an empty payload is only skipped.
        if (payload.isNull())
            break;
        if (payload.isEmpty())
            continue;
        tcpPackets.append(payload);
        emit tcpPacket(payload);
        if (m_answerer)
            m_answerer(*this, payload, connection);
    }
}

void LoopbackServer::_onDatagrams()
{
    while (m_udp.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp.receiveDatagram();
        // Stored before the answerer runs, so its sendDatagram() without a port reaches this
        // sender.
        lastUdpSenderPort = quint16(datagram.senderPort());
        // A new packager per datagram: leftover bytes never run into the next one.
        EkPackager packager;
        packager.appendData(datagram.data());
        const QByteArray payload = packager.unpack();
        if (payload.isEmpty())
            continue;
        udpPackets.append(payload);
        emit udpPacket(payload);
        if (m_answerer)
            m_answerer(*this, payload, nullptr);
    }
}
